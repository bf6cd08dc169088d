/*
 * Returns a fixed version text, exported with default symbol visibility.
 */
#include "guardheap/guardheap.h"

namespace zv_guardheap {
__attribute__((visibility("default"))) const char* libraryVersion() { return "0.1.0"; }
}  // namespace zv_guardheap
