// Umbrella header of libframesentry: include this to use the whole library.
#ifndef FRAMESENTRY_FRAMESENTRY_H
#define FRAMESENTRY_FRAMESENTRY_H

#include "framesentry/frame_sentry_client.h"
#include "framesentry/frame_sentry_command.h"
#include "framesentry/frame_sentry_pattern.h"
#include "framesentry/frame_sentry_server.h"
#include "framesentry/frame_sentry_verifier.h"
#include "framesentry/frame_sentry_watchdog.h"
#include "framesentry/fsn.h"

namespace zv_framesentry {
// Version of the library as "major.minor.patch".
const char* libraryVersion();
}  // namespace zv_framesentry

#endif  // FRAMESENTRY_FRAMESENTRY_H
