// Any bytes as a description file: the reader accepts or refuses them with
// a line and a message, and never crashes or runs out of stack.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/fbkit_gen/fblock_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SZvFBlockDescription description;
  SZvDescError error;
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!ZvReadFBlockDescription(text, "fuzz.xml", description, error)) {
    if (error.message.empty()) __builtin_trap();
    return 0;
  }
  // An accepted description keeps the promises the generator relies on.
  for (const SZvDescFunction& f : description.functions) {
    if (description.find(f.fktID) != &f || description.find(f.name) != &f) __builtin_trap();
    for (const SZvDescParam& p : f.params) {
      if (p.min > p.max) __builtin_trap();
    }
  }
  return 0;
}
