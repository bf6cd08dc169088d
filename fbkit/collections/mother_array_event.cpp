/*
 * Carries CZvMotherArrayEventData to one consumer: sendTo wraps a copy in a new event targeted at
 * the consumer, and dispatchSelf passes it to processEvent of any dispatched consumer that is an
 * IZvMotherArrayEventConsumer.
 */
#include "fbkit/collections/mother_array_event.h"

const CZvClassID CZvMotherArrayEvent::sClassID("CZvMotherArrayEvent");

void CZvMotherArrayEvent::sendTo(IZvMotherArrayEventConsumer* consumer,
                                 const CZvMotherArrayEventData& data) {
  if (consumer == nullptr) return;
  auto* event = new CZvMotherArrayEvent(data);
  event->setTarget(consumer);
  event->send();
}

void* CZvMotherArrayEvent::castToPtr(const CZvClassID& id) {
  return id == sClassID ? this : CZvInternalEvent::castToPtr(id);
}

void CZvMotherArrayEvent::dispatchSelf(CZvEventDispatcher& dispatcher) {
  CZvInternalEvent::dispatchSelf(dispatcher);
  deliverEvent(dispatcher, sClassID, [this](IZvEventConsumer& consumer) {
    if (auto* target = dynamic_cast<IZvMotherArrayEventConsumer*>(&consumer))
      target->processEvent(*this);
  });
}
