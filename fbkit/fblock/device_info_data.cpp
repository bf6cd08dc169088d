/*
 * Creates CZvDeviceInfoEvent objects and sends them either to every listener registered under the
 * class ID or to one target consumer. On delivery, each consumer that is an IZvDeviceInfoConsumer
 * gets the event through processEvent. A consumer's destructor removes it from the device admin of
 * its adapter's client, but only when that client already exists.
 */
#include "fbkit/fblock/device_info_data.h"

#include "fbkit/client/most_client_port.h"
#include "fbkit/fblock/device_admin.h"

// The class ID under which listeners register, and by which castToPtr and delivery recognise this
// event class.
const CZvClassID CZvDeviceInfoEvent::sClassID("CZvDeviceInfoEvent");

CZvDeviceInfoEvent* CZvDeviceInfoEvent::createEvent(const CZvDeviceInfoData& data) {
  return new CZvDeviceInfoEvent(data);
}

CZvDeviceInfoEvent* CZvDeviceInfoEvent::createEvent() {
  return new CZvDeviceInfoEvent(CZvDeviceInfoData());
}

void CZvDeviceInfoEvent::sendEvent(const CZvDeviceInfoData& data) { createEvent(data)->send(); }

void CZvDeviceInfoEvent::sendEvent() { createEvent()->send(); }

void CZvDeviceInfoEvent::sendTo(IZvDeviceInfoConsumer* consumer, const CZvDeviceInfoData& data) {
  // A null consumer sends nothing, and no event is created.
  if (consumer == nullptr) return;
  CZvDeviceInfoEvent* event = createEvent(data);
  event->setTarget(consumer);
  event->send();
}

bool CZvDeviceInfoEvent::addListener(IZvDeviceInfoConsumer& consumer) {
  return CZvEvent::addListener(sClassID, &consumer);
}

bool CZvDeviceInfoEvent::removeListener(const IZvDeviceInfoConsumer& consumer) {
  return CZvEvent::removeListener(sClassID, &consumer);
}

void* CZvDeviceInfoEvent::castToPtr(const CZvClassID& id) {
  // Any other ID is passed to the base class, so the event still casts to its base types.
  return id == sClassID ? this : CZvDeviceInfo::castToPtr(id);
}

void CZvDeviceInfoEvent::dispatchSelf(CZvEventDispatcher& dispatcher) {
  // The base class dispatches first, and then consumers listening on this class get the event; the
  // dynamic_cast skips consumers of other interfaces.
  CZvDeviceInfo::dispatchSelf(dispatcher);
  deliverEvent(dispatcher, sClassID, [this](IZvEventConsumer& consumer) {
    if (auto* target = dynamic_cast<IZvDeviceInfoConsumer*>(&consumer)) {
      target->processEvent(*this);
    }
  });
}

void CZvMOSTAdapter::deleteObserver(IZvDeviceInfoConsumer* consumer) const {
  // A dying consumer must not bring a client (and its server connection)
  // into being just to leave it: without one there is nothing to leave.
  IZvMOSTClientPort* client = peekMOSTClientImpl();
  if (client != nullptr) client->getDeviceAdmin().deleteObserver(consumer);
}

// Runs for every consumer, so it is taken out of its client's observers before its members are
// gone.
IZvDeviceInfoConsumer::~IZvDeviceInfoConsumer() { mAdapter.deleteObserver(this); }
