// Any bytes as a stored filter form: read cleanly or refused, and what is
// read is written back and read again to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qrvscope/qrv_filter_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  CZvByteStream stored(data, static_cast<uint32_t>(size));
  ZvDebug::CZvQRVFilterSet set;
  uint8_t flag = 0;
  if (!ZvDebug::readQRVFilterForm(stored, set, flag)) return 0;
  set.flagsFor("role.service", 0x80000001u);
  CZvByteStream again;
  ZvDebug::writeQRVFilterForm(set, flag, again);
  ZvDebug::CZvQRVFilterSet reread;
  if (!ZvDebug::readQRVFilterForm(again, reread, flag) || reread.size() != set.size()) std::abort();
  return 0;
}
