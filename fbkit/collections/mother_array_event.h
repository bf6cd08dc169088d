// CZvMotherArrayEventData: what a mother array provider asks of its data
// provider (a window's Status, a Set to carry out, an insert or delete, a
// move, a search, tags to check). CZvMotherArrayEvent carries one copy of it
// within the process to a single IZvMotherArrayEventConsumer, on that
// consumer's thread.
#ifndef FBKIT_COLLECTIONS_MOTHER_ARRAY_EVENT_H
#define FBKIT_COLLECTIONS_MOTHER_ARRAY_EVENT_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_event.h"

class ZV_FBKIT_API CZvMotherArrayEventData {
 public:
  enum Reason : uint32_t {
    // A window's Status is wanted (tag and posY say which part).
    REASON_AW_GET = 0,
    // send(Status) found the Set (SetGet) session whose tags were changed.
    REASON_AW_SET = 1,
    REASON_AW_SETGET = 2,
    // An accepted insert (delete) session is to be carried out.
    REASON_DYNARRAY_INS = 3,
    REASON_DYNARRAY_DEL = 4,
    REASON_AW_MOVE = 5,
    REASON_AW_SEARCH = 6,
    // The tags of a window Set are to be checked; data holds them.
    REASON_CHECK_TAGS = 7,
  };
  // "No session" / "no result wanted".
  static constexpr uint64_t kNoSession = ~uint64_t{0};

  CZvMotherArrayEventData() = default;
  explicit CZvMotherArrayEventData(Reason r) : reason(r) {}

  Reason reason = REASON_AW_GET;
  uint64_t session = kNoSession;
  uint16_t windowFktID = 0;
  // Quantity of an insert or delete, Number of a move.
  uint16_t number = 0;
  // The window's starting tag; the insertion or deletion tag for reasons 3 and 4.
  uint16_t startTag = 0;
  uint16_t windowSize = 0;
  uint16_t tag = 0;
  uint8_t posY = 0;
  // The moving mode.
  uint32_t mode = 0;
  // Search text as a streamed string, or a list of 16-bit tags, high byte first.
  CZvByteStream data;
};

class IZvMotherArrayEventConsumer;

class ZV_FBKIT_API CZvMotherArrayEvent : public CZvInternalEvent {
 public:
  static const CZvClassID sClassID;

  explicit CZvMotherArrayEvent(const CZvMotherArrayEventData& data) : mData(data) {}
  const CZvMotherArrayEventData& getData() const { return mData; }
  // Sends a new event with a copy of data to consumer alone; nothing for null.
  static void sendTo(IZvMotherArrayEventConsumer* consumer, const CZvMotherArrayEventData& data);

  void* castToPtr(const CZvClassID& id) override;
  void dispatchSelf(CZvEventDispatcher& dispatcher) override;
  const CZvClassID& getClassID() const override { return sClassID; }

 private:
  CZvMotherArrayEventData mData;
};

// Receives CZvMotherArrayEvents on the thread that constructed it.
class ZV_FBKIT_API IZvMotherArrayEventConsumer : public IZvEventConsumer {
 public:
  virtual void processEvent(const CZvMotherArrayEvent& event) = 0;
};

#endif  // FBKIT_COLLECTIONS_MOTHER_ARRAY_EVENT_H
