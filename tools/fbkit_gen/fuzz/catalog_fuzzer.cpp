// Any message of a described FBlock, as the monitor and mostcall print it
// by name: byte 0 the function (an index into the description, or any FktID
// when past its end), byte 1 the OPType, the rest the payload. The catalog
// prints something or nothing, and never reads past the payload.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/fbkit_gen/fuzz/all_types_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CZvFBlockCatalog& catalog = ZvAllTypesCatalog();
  if (size < 2) return 0;
  const SZvFBlockDescription* d = catalog.find(0x5A);
  const uint16_t fktID =
      data[0] < d->functions.size() ? d->functions[data[0]].fktID : static_cast<uint16_t>(data[0]);
  const std::string line =
      catalog.describe(0x5A, fktID, data[1] & 0x0F, data + 2, static_cast<uint32_t>(size - 2));
  if (line.compare(0, 7, "Gadget.") != 0) __builtin_trap();
  return 0;
}
