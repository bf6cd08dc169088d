// Whether any trace filter of the process may match a message. The
// middleware asks for every message it sends or receives; while no filter
// is set, this one load answers, without a call into the filters.
#ifndef QRVSCOPE_QRV_TRACE_SWITCH_H
#define QRVSCOPE_QRV_TRACE_SWITCH_H

#include <atomic>

namespace ZvDebug {

// False only while the filters are loaded and none is set: then
// getQRVTraceFlags() answers 0 for every message. True until the first
// question loads them (a process's first message may be what loads them).
extern std::atomic<bool> gQRVFiltersMayMatch;

inline bool mayQRVFiltersMatch() { return gQRVFiltersMayMatch.load(std::memory_order_acquire); }

}  // namespace ZvDebug

#endif  // QRVSCOPE_QRV_TRACE_SWITCH_H
