// CZvFunctionMethodTrigger: a method without parameters. Every command must
// come with an empty payload (after the sender handle of the acknowledged
// forms); Result and ResultAck carry nothing but the sender handle.
//
// Belongs to the thread of its device's MOST client.
#ifndef FBKIT_FBLOCK_FUNCTION_METHOD_TRIGGER_H
#define FBKIT_FBLOCK_FUNCTION_METHOD_TRIGGER_H

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_method_unclassified.h"

// The unclassified rules with every list left empty give exactly the
// trigger's answers (an extra byte is a length error), so the trigger
// only refuses parameters.
class ZV_FBKIT_API CZvFunctionMethodTrigger : public CZvFunctionMethodUnclassified {
 public:
  explicit CZvFunctionMethodTrigger(uint16_t functionID,
                                    uint32_t availableOPTypes = kAllMethodOPTypes)
      : CZvFunctionMethodUnclassified(functionID, availableOPTypes) {}

 protected:
  void InitializeSession(tSession&) final {}
};

#endif  // FBKIT_FBLOCK_FUNCTION_METHOD_TRIGGER_H
