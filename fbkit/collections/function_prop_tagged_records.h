// CZvFunctionPropTaggedRecords: what the FBlock-side collections of tagged
// records (maps and dynamic arrays) share as properties: the automatic
// Status of the whole collection, one record (Tag) or one element (Tag and
// PosY), which answers a Get or a new listener without the application,
// and how an accepted Set or SetGet reaches the application. Where the
// collections differ in the automatic Status, they say so in a
// tAutoStatusForm instead of writing it again.
//
// A collection belongs to the thread of its device's MOST client, like
// every function.
#ifndef FBKIT_COLLECTIONS_FUNCTION_PROP_TAGGED_RECORDS_H
#define FBKIT_COLLECTIONS_FUNCTION_PROP_TAGGED_RECORDS_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/fblock/function_property.h"

class CZvTraceScopeDef;

class ZV_FBKIT_API CZvFunctionPropTaggedRecords : public CZvFunctionProperty {
 public:
  using CZvFunctionProperty::CZvFunctionProperty;

 protected:
  // How one collection's automatic Status differs from another's.
  struct tAutoStatusForm {
    // Where the automatic Status traces.
    const CZvTraceScopeDef& trace;
    // Where a collection without FBlock is reported (line, file), as each
    // collection has always reported it.
    int assertLine;
    const char* assertFile;
    // In manual error mode a Get of a tag no line has records Error 0x20;
    // its info is the tag's position alone (maps), or the position and the
    // tag (dynamic arrays).
    bool recordedInfoNamesTag;
  };

  // The start of every automatic Status of (tag, posY) to routingAddress:
  // false when it may not go out, after what answers instead (the initial
  // error, REASON_ERROR_AUTOSTATUS before the first Status of a Get, an
  // Error for a tag no line has), with *answer what sendAutoStatusMessage
  // returns. dataValid: the collection has sent a Status; tagKnown: tag is
  // 0 or a line has it.
  bool mayPostAutoStatus(const tAutoStatusForm& form, uint32_t routingAddress, bool isGet,
                         uint16_t tag, uint8_t posY, bool dataValid, bool tagKnown, bool* answer);
  // The end: payload as the Status to routingAddress alone.
  void postAutoStatus(uint32_t routingAddress, const CZvByteStream& payload);

  // Whether the collection takes opType; if not, the sender has been told.
  bool takesOpType(uint8_t opType, uint32_t routingAddress);

  // A Set or SetGet being read, by its addressing form (the whole
  // collection, one record, one element).
  struct tSetCommand {
    uint8_t opType;
    const CZvByteStream& payload;
    uint32_t routingAddress;
  };
  // The event of an accepted Set or SetGet to the application: posX the
  // line, posY the element (-1: all of them); its answer goes to the
  // command's sender.
  void reportSet(const tSetCommand& command, int32_t posX, int32_t posY);
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_PROP_TAGGED_RECORDS_H
