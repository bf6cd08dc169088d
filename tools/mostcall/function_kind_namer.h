// What mostcall knows about the kind of the functions it talks to without a
// description: a subscribed function is a property (only properties
// notify), and an OPType given by name says whether its function is a
// property (Set, Get, ...) or a method (Start, Abort, ...). The printer
// then names OPTypes 0 to 2 and 12 of those functions as their kind does.
// A namer that knows more (a description) can be put behind it: it answers
// names and parameters, and the kind where it knows one. Not changed after
// it is made: any thread may ask it.
#ifndef TOOLS_MOSTCALL_FUNCTION_KIND_NAMER_H
#define TOOLS_MOSTCALL_FUNCTION_KIND_NAMER_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/common/most_decoder.h"

class CFunctionKindNamer : public IZvMostNamer {
 public:
  CFunctionKindNamer(std::vector<uint16_t> fktIDs, EZvFunctionKind kind,
                     const IZvMostNamer* inner = nullptr)
      : mFktIDs(std::move(fktIDs)), mKind(kind), mInner(inner) {}
  const char* fblockName(uint8_t fblockID) const override {
    return mInner != nullptr ? mInner->fblockName(fblockID) : nullptr;
  }
  const char* functionName(uint8_t fblockID, uint16_t functionID) const override {
    return mInner != nullptr ? mInner->functionName(fblockID, functionID) : nullptr;
  }
  EZvFunctionKind functionKind(uint8_t fblockID, uint16_t functionID) const override {
    const EZvFunctionKind known =
        mInner != nullptr ? mInner->functionKind(fblockID, functionID) : EZvFunctionKind::kUnknown;
    if (known != EZvFunctionKind::kUnknown) return known;
    const bool listed = std::find(mFktIDs.begin(), mFktIDs.end(), functionID) != mFktIDs.end();
    return listed ? mKind : EZvFunctionKind::kUnknown;
  }
  const IZvMostNamer* inner() const { return mInner; }
  bool decodeParameters(const SZvMostMessage& message,
                        std::vector<SZvDecodedField>& fields) const override {
    return mInner == nullptr || mInner->decodeParameters(message, fields);
  }

 private:
  std::vector<uint16_t> mFktIDs;
  EZvFunctionKind mKind;
  const IZvMostNamer* mInner;
};

#endif  // TOOLS_MOSTCALL_FUNCTION_KIND_NAMER_H
