// What mostcall knows about the kind of the functions it talks to without a
// description: a subscribed function is a property (only properties
// notify), and an OPType given by name says whether its function is a
// property (Set, Get, ...) or a method (Start, Abort, ...). The printer
// then names OPTypes 0 to 2 and 12 of those functions as their kind does.
#ifndef TOOLS_MOSTCALL_FUNCTION_KIND_NAMER_H
#define TOOLS_MOSTCALL_FUNCTION_KIND_NAMER_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/common/most_decoder.h"

class CFunctionKindNamer : public IZvMostNamer {
 public:
  CFunctionKindNamer(std::vector<uint16_t> fktIDs, EZvFunctionKind kind)
      : mFktIDs(std::move(fktIDs)), mKind(kind) {}
  const char* fblockName(uint8_t) const override { return nullptr; }
  const char* functionName(uint8_t, uint16_t) const override { return nullptr; }
  EZvFunctionKind functionKind(uint8_t, uint16_t functionID) const override {
    const bool known = std::find(mFktIDs.begin(), mFktIDs.end(), functionID) != mFktIDs.end();
    return known ? mKind : EZvFunctionKind::kUnknown;
  }
  bool decodeParameters(const SZvMostMessage&, std::vector<SZvDecodedField>&) const override { return true; }

 private:
  std::vector<uint16_t> mFktIDs;
  EZvFunctionKind mKind;
};

#endif  // TOOLS_MOSTCALL_FUNCTION_KIND_NAMER_H
