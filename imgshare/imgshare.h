// Umbrella header of libimgshare: a window of one process shown in another
// as an EGL image, through shared memory and queued signals.
#ifndef IMGSHARE_IMGSHARE_H
#define IMGSHARE_IMGSHARE_H

#include "imgshare/comm_mutex.h"
#include "imgshare/remote_egl_image.h"
#include "imgshare/remote_egl_image_source.h"
#include "imgshare/remote_image_meta_data.h"
#include "imgshare/shared_mem.h"

namespace zv_imgshare {
// Version of the library as "major.minor.patch".
const char* libraryVersion();
}  // namespace zv_imgshare

#endif  // IMGSHARE_IMGSHARE_H
