// Umbrella header of libqrvscope: include this to use the whole library.
#ifndef QRVSCOPE_QRVSCOPE_H
#define QRVSCOPE_QRVSCOPE_H

#include "qrvscope/multicore_console.h"
#include "qrvscope/multicore_record.h"
#include "qrvscope/multicore_writer.h"
#include "qrvscope/qrv_filter_values.h"
#include "qrvscope/qrv_statistics_counter.h"
#include "qrvscope/qrv_trace_commands.h"
#include "qrvscope/qrv_trace_flags.h"

namespace zv_qrvscope {
// Version of the library as "major.minor.patch".
const char* libraryVersion();
}  // namespace zv_qrvscope

#endif  // QRVSCOPE_QRVSCOPE_H
