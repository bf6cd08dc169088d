// A capture library that lacks most of the API: only context creation and
// destruction are there.
#include "platform/capture/capture.h"

extern "C" {
capture_context_t capture_create_context(uint32_t) {
  static int context;
  return reinterpret_cast<capture_context_t>(&context);
}
void capture_destroy_context(capture_context_t) {}
}
