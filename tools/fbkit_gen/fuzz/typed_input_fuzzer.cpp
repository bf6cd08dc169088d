// A command typed by name, as mostcall takes it from its command line: byte
// 0 picks the function (an index into the description), byte 1 the OPType
// name, the rest are the words, one a line. The catalog refuses the words or
// builds a payload, and what it builds the decoder reads whole: nothing
// missing, nothing left over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/fbkit_gen/fuzz/all_types_catalog.h"

namespace {

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CZvFBlockCatalog& catalog = ZvAllTypesCatalog();
  // The acknowledged forms are left out: their payload goes after a sender
  // handle the tool adds.
  static const char* const kOpTypes[] = {"Set",       "Get",   "SetGet",      "Increment",
                                         "Decrement", "Start", "StartResult", "Abort"};
  if (size < 2) return 0;
  const SZvFBlockDescription* d = catalog.find(0x5A);
  const SZvDescFunction& f = d->functions[data[0] % d->functions.size()];
  const char* opType = kOpTypes[data[1] % (sizeof kOpTypes / sizeof kOpTypes[0])];
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 2; i < size; ++i) {
    if (data[i] != '\n') {
      word += static_cast<char>(data[i]);
      continue;
    }
    words.push_back(word);
    word.clear();
  }
  if (size > 2) words.push_back(word);
  CZvFBlockCatalog::SCommand command;
  std::string error;
  if (!catalog.encode("Gadget.1", f.name, opType, words, command, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  const std::string line =
      catalog.describe(0x5A, command.fktID, command.opType, command.payload.data(),
                       static_cast<uint32_t>(command.payload.size()));
  if (line.compare(0, 7, "Gadget.") != 0 || endsWith(line, "(shorter than the description)") ||
      endsWith(line, "more than described)") || endsWith(line, "outside the description)"))
    __builtin_trap();
  return 0;
}
