/*
 * Makes controller-side events: each send copies the data into a new heap event and posts it,
 * either to every listener or to one target consumer. Dispatch hands the event only to consumers
 * that are IZvLogDevInfoConsumers. A consumer's destructor removes it from its client's admin.
 */
#include "fbkit/controller/log_dev_info_event.h"

#include "fbkit/client/most_client_port.h"
#include "fbkit/controller/log_dev_admin.h"

const CZvClassID CZvLogDevInfoEvent::sClassID("CZvLogDevInfoEvent");

CZvLogDevInfoEvent* CZvLogDevInfoEvent::createEvent(const CZvLogDevInfoData& data) {
  return new CZvLogDevInfoEvent(data);
}

CZvLogDevInfoEvent* CZvLogDevInfoEvent::createEvent() {
  return new CZvLogDevInfoEvent(CZvLogDevInfoData());
}

void CZvLogDevInfoEvent::sendEvent(const CZvLogDevInfoData& data) { createEvent(data)->send(); }

void CZvLogDevInfoEvent::sendEvent() { createEvent()->send(); }

void CZvLogDevInfoEvent::sendTo(IZvLogDevInfoConsumer* consumer, const CZvLogDevInfoData& data) {
  // A null consumer gets no event, and none is created.
  if (consumer == nullptr) return;
  CZvLogDevInfoEvent* event = createEvent(data);
  event->setTarget(consumer);
  event->send();
}

bool CZvLogDevInfoEvent::addListener(IZvLogDevInfoConsumer& consumer) {
  return CZvEvent::addListener(sClassID, &consumer);
}

bool CZvLogDevInfoEvent::removeListener(const IZvLogDevInfoConsumer& consumer) {
  return CZvEvent::removeListener(sClassID, &consumer);
}

void* CZvLogDevInfoEvent::castToPtr(const CZvClassID& id) {
  // Any other class ID is left to the base class's cast.
  return id == sClassID ? this : CZvLogDevInfo::castToPtr(id);
}

void CZvLogDevInfoEvent::dispatchSelf(CZvEventDispatcher& dispatcher) {
  CZvLogDevInfo::dispatchSelf(dispatcher);
  deliverEvent(dispatcher, sClassID, [this](IZvEventConsumer& consumer) {
    // Consumers of other kinds registered under this class ID are skipped.
    if (auto* target = dynamic_cast<IZvLogDevInfoConsumer*>(&consumer)) {
      target->processEvent(*this);
    }
  });
}

IZvLogDevInfoConsumer::~IZvLogDevInfoConsumer() {
  // A dying consumer must not bring a client into being just to leave it.
  IZvMOSTClientPort* client = mAdapter.peekMOSTClientImpl();
  CZvLogDevAdmin* admin = client != nullptr ? client->findLogDevAdmin() : nullptr;
  if (admin != nullptr) admin->deleteObserver(this);
}
