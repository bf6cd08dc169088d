/*
 * Implements the MOST message event: building it from data or from a stream, sending it,
 * registering listeners, type lookup through castToPtr, and dispatch to MOST message consumers.
 * The stream form is the base event part followed by the message data.
 */
#include "fbkit/client/most_message.h"

#include "platform/loom/kernel_trace.h"

const CZvClassID CZvMOSTMessage::sClassID("CZvMOSTMessage");

// mValid records whether both parts were read; deserializeMOSTEvent deletes a message that is not
// valid.
CZvMOSTMessage::CZvMOSTMessage(IZvIStream& stream) { mValid = readFromStream(stream); }

CZvMOSTMessage* CZvMOSTMessage::createEvent(const CZvMOSTMessageData& data) {
  return new CZvMOSTMessage(data);
}

CZvMOSTMessage* CZvMOSTMessage::createEvent() { return new CZvMOSTMessage(); }

void CZvMOSTMessage::sendEvent(const CZvMOSTMessageData& data) { createEvent(data)->send(); }

void CZvMOSTMessage::sendEvent() { createEvent()->send(); }

bool CZvMOSTMessage::addListener(IZvMOSTMessageConsumer& consumer) {
  return CZvEvent::addListener(sClassID, &consumer);
}

bool CZvMOSTMessage::removeListener(const IZvMOSTMessageConsumer& consumer) {
  return CZvEvent::removeListener(sClassID, &consumer);
}

void* CZvMOSTMessage::castToPtr(const CZvClassID& id) {
  return id == sClassID ? this : CZvComponentEvent::castToPtr(id);
}

void CZvMOSTMessage::dispatchSelf(CZvEventDispatcher& dispatcher) {
  CZvComponentEvent::dispatchSelf(dispatcher);
  // Only consumers that are IZvMOSTMessageConsumer get processEvent; other listeners of this class
  // ID are skipped.
  deliverEvent(dispatcher, sClassID, [this](IZvEventConsumer& consumer) {
    if (auto* target = dynamic_cast<IZvMOSTMessageConsumer*>(&consumer))
      target->processEvent(*this);
  });
}

bool CZvMOSTMessage::writeToStream(IZvOStream& stream, bool flag) const {
  return CZvComponentEvent::writeToStream(stream, flag) && mData.writeToStream(stream);
}

bool CZvMOSTMessage::readFromStream(IZvIStream& stream) {
  // Uses the same order as writeToStream. Because of the &&, the data is not read when the base
  // part fails.
  return CZvComponentEvent::readFromStream(stream) && mData.readFromStream(stream);
}

void ZvKernelTrace::traceMOSTEvent(uint16_t code) {
  ZvKernelTrace::addFrameworkUserEvent(6, &code, sizeof code);
}
