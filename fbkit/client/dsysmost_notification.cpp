/*
 * Keeps a per-thread stack of the responses being delivered, so that the proxy's getters find the
 * response of the notification being handled, and dispatches CDSYSMOSTServerNotificationEvent to
 * its consumers. dispatchSelf pushes an SDelivery for the length of the delivery and pops it
 * afterwards, so nested deliveries see the innermost response first.
 */
#include "platform/basalt/zv_thread_slot.h"
#include "fbkit/client/dsysmost_notification.h"

const CZvClassID CDSYSMOSTServerNotificationEvent::sClassID("CDSYSMOSTServerNotificationEvent");

namespace {

// The responses being delivered on this thread, innermost first.
struct SDelivery {
  const CDSYSMOSTServerProxy* proxy;
  const CDSYSMOSTServerResponse* response;
  SDelivery* outer;
};
// Head of a linked stack of SDelivery objects living in the frames of active dispatchSelf calls;
// null when nothing is being delivered on this thread.
thread_local SDelivery* tCurrent ZV_HOT_TLS = nullptr;

}  // namespace

const CDSYSMOSTServerResponse* ZvDSYSMOSTDelivery::currentResponse(
    const CDSYSMOSTServerProxy* proxy) {
  // Walks from the innermost delivery outward, so with nested deliveries for the same proxy the
  // newest response wins.
  for (SDelivery* d = tCurrent; d != nullptr; d = d->outer) {
    if (d->proxy == proxy) return d->response;
  }
  return nullptr;
}

void ZvDSYSMOSTDelivery::releaseCurrent(const CDSYSMOSTServerProxy* proxy) {
  for (SDelivery* d = tCurrent; d != nullptr; d = d->outer) {
    // Clears every entry for the proxy, not only the innermost one, so outer handlers also get
    // null afterwards.
    if (d->proxy == proxy) d->response = nullptr;
  }
}

CDSYSMOSTServerNotificationEvent* CDSYSMOSTServerNotificationEvent::createEvent(
    const CDSYSMOSTServerNotification& n) {
  return new CDSYSMOSTServerNotificationEvent(n);
}

void CDSYSMOSTServerNotificationEvent::sendEvent(const CDSYSMOSTServerNotification& n) {
  createEvent(n)->send();
}

void* IDSYSMOSTServerNotificationConsumer::consumerFor(const CZvClassID& eventClass) {
  return eventClass == CDSYSMOSTServerNotificationEvent::sClassID
             ? static_cast<IDSYSMOSTServerNotificationConsumer*>(this)
             : IZvEventConsumer::consumerFor(eventClass);
}

bool CDSYSMOSTServerNotificationEvent::addListener(IDSYSMOSTServerNotificationConsumer& consumer) {
  return CZvEvent::addListener(sClassID, &consumer);
}

bool CDSYSMOSTServerNotificationEvent::removeListener(
    const IDSYSMOSTServerNotificationConsumer& consumer) {
  return CZvEvent::removeListener(sClassID, &consumer);
}

void CDSYSMOSTServerNotificationEvent::set(
    const CDSYSMOSTServerNotification& n, std::shared_ptr<const CDSYSMOSTServerResponse> response) {
  mNotification = n;
  mResponse = std::move(response);
}

void* CDSYSMOSTServerNotificationEvent::castToPtr(const CZvClassID& id) {
  return id == sClassID ? this : CDSYSMOSTServerNotificationData::castToPtr(id);
}

void CDSYSMOSTServerNotificationEvent::dispatchSelf(CZvEventDispatcher& dispatcher) {
  CDSYSMOSTServerNotificationData::dispatchSelf(dispatcher);
  // delivery lives in this frame, so tCurrent must be restored to delivery.outer before returning,
  // or the stack would point at a dead object.
  SDelivery delivery{mNotification.proxy, mResponse.get(), tCurrent};
  tCurrent = &delivery;
  deliverEvent(dispatcher, sClassID, [this](IZvEventConsumer& consumer) {
    // Registered through this interface (the usual way) it answers for
    // itself; otherwise a sibling base may still be one.
    auto* target =
        static_cast<IDSYSMOSTServerNotificationConsumer*>(consumer.consumerFor(sClassID));
    // A consumer that answers to neither lookup is skipped without a call.
    if (target == nullptr) target = dynamic_cast<IDSYSMOSTServerNotificationConsumer*>(&consumer);
    if (target != nullptr) target->processEvent(*this);
  });
  tCurrent = delivery.outer;
}
