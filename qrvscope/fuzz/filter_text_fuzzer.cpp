// Any bytes as the lines of a text filter file (cut at line ends and at the
// line limit), then a query against what they added.
#include <cstddef>
#include <cstdint>

#include "qrvscope/qrv_filter_form.h"

namespace {
CZvTraceScopeDef gErrors("qrvscope_fuzz", "errors");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZvDebug::CZvQRVFilterSet set;
  ZvDebug::CZvQRVFilterTextParser parser(set, gErrors);
  const char* text = reinterpret_cast<const char*>(data);
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || text[i] == '\n') {
      size_t length = i - start;
      if (length > ZvDebug::QRV_TEXT_LINE_MAX) length = ZvDebug::QRV_TEXT_LINE_MAX;
      parser.parseLine(text + start, length);
      start = i + 1;
    }
  }
  set.flagsFor("a.b", 5);
  set.flagsFor("nodot", 0xC0000000u);
  return 0;
}
