/*
 * Builds and parses the request and response events of the DSYSMOSTServer interface in two forms.
 * The event-stream form is a header of four 32-bit words (kind, update ID, sequence, registration)
 * followed by the parameters. The wire form is the parameter block alone, with the header values
 * supplied by the caller. Deserializers first check the header against the request kind or
 * isIdValidForResultKind, then let the request or response object parse its parameters, and return
 * null on any failure, so a caller never sees a half-read event. The wire-form constructors record
 * parse success in mValid, which the wire-form deserializers check before handing the event out.
 */
#include "fbkit/client/dsysmost_events.h"

#include "fbkit/client/internal/dsysmost_event_codec.h"

using namespace ZvDSYSMOSTEventStream;

const CZvClassID CDSYSMOSTServerRequestEvent::sClassID("CDSYSMOSTServerRequestEvent");
const CZvClassID CDSYSMOSTServerResponseEvent::sClassID("CDSYSMOSTServerResponseEvent");

// Copies the request into the event's own optional and points mRequest at that copy; this works
// because mOwnRequest is declared, and so initialised, before mRequest.
CDSYSMOSTServerRequestEvent::CDSYSMOSTServerRequestEvent(uint32_t kind,
                                                         const CDSYSMOSTServerRequest& request,
                                                         uint32_t sequence, uint32_t registration)
    : CZvServiceRequestEvent(kind, request.getId(), sequence, registration),
      mOwnRequest(request),
      mRequest(&*mOwnRequest) {}

// Default-constructs the owned request in place, then parses id's parameters into it; a parse
// failure still yields a built event, but with mValid false.
CDSYSMOSTServerRequestEvent::CDSYSMOSTServerRequestEvent(uint32_t kind, uint32_t id,
                                                         uint32_t sequence, uint32_t registration,
                                                         CZvQRVIStream& stream)
    : CZvServiceRequestEvent(kind, id, sequence, registration),
      mOwnRequest(std::in_place),
      mRequest(&*mOwnRequest) {
  mValid = mOwnRequest->readQRV(id, stream);
}

// Leaves mOwnRequest empty so the event owns no request; getRequest reads through to the caller's
// storage, which this parse overwrites.
CDSYSMOSTServerRequestEvent::CDSYSMOSTServerRequestEvent(uint32_t kind, uint32_t id,
                                                         uint32_t sequence, uint32_t registration,
                                                         CZvQRVIStream& stream,
                                                         CDSYSMOSTServerRequest& storage)
    : CZvServiceRequestEvent(kind, id, sequence, registration), mRequest(&storage) {
  mValid = storage.readQRV(id, stream);
}

// Answers for its own class ID and defers every other ID to the base, so casts to base classes
// keep working.
void* CDSYSMOSTServerRequestEvent::castToPtr(const CZvClassID& id) {
  return id == sClassID ? this : CZvServiceRequestEvent::castToPtr(id);
}

// The flag is unused, and true is returned unconditionally after the header and parameters are
// written.
bool CDSYSMOSTServerRequestEvent::writeToStream(IZvOStream& stream, bool) const {
  writeU32(stream, getKind());
  writeU32(stream, getUpdateID());
  writeU32(stream, getSequenceNumber());
  writeU32(stream, getRegistrationNumber());
  mRequest->writeToStream(stream);
  return true;
}

CDSYSMOSTServerResponseEvent::CDSYSMOSTServerResponseEvent(CZvProxyBase* proxy, uint32_t resultKind,
                                                           uint32_t id)
    : CZvServiceResponseEvent(proxy, resultKind, id), mResponse(id) {}

CDSYSMOSTServerResponseEvent::CDSYSMOSTServerResponseEvent(CZvProxyBase* proxy, uint32_t resultKind,
                                                           uint32_t id, CZvQRVIStream& stream)
    : CZvServiceResponseEvent(proxy, resultKind, id), mResponse(id) {
  // Only kinds that carry a value have parameters; for the others the block must be empty, so any
  // trailing bytes mark the event invalid.
  if (kindCarriesValue(resultKind)) {
    mValid = mResponse.readQRV(id, stream);
  } else {
    mValid = stream.atEnd();
  }
}

// The two invalid-result kinds and the failed and busy kinds all answer false, so their events
// consist of a header only.
bool CDSYSMOSTServerResponseEvent::kindCarriesValue(uint32_t resultKind) {
  return resultKind == ZvServices::RESULT_RESPONSE || resultKind == ZvServices::RESULT_UPDATE;
}

// Builds the copy from the header values, then copies the response, validity and the two numbers
// the constructor does not take; the caller owns the heap-allocated copy.
CDSYSMOSTServerResponseEvent* CDSYSMOSTServerResponseEvent::clone(CZvProxyBase* proxy) const {
  auto* copy = new CDSYSMOSTServerResponseEvent(proxy, getResultKind(), getUpdateID());
  copy->mResponse = mResponse;
  copy->mValid = mValid;
  copy->setSequenceNumber(getSequenceNumber());
  copy->setRegistrationNumber(getRegistrationNumber());
  return copy;
}

void* CDSYSMOSTServerResponseEvent::castToPtr(const CZvClassID& id) {
  return id == sClassID ? this : CZvServiceResponseEvent::castToPtr(id);
}

bool CDSYSMOSTServerResponseEvent::writeToStream(IZvOStream& stream, bool) const {
  writeU32(stream, getResultKind());
  writeU32(stream, getUpdateID());
  writeU32(stream, getSequenceNumber());
  writeU32(stream, getRegistrationNumber());
  // Mirrors the reader: parameters are written only for value-carrying kinds, so a
  // RESULT_UPDATE_INVALID event is exactly the 16-byte header.
  if (kindCarriesValue(getResultKind())) mResponse.writeToStream(stream);
  return true;
}

void CDSYSMOSTServerResponseEvent::writeQRVToStream(CZvQRVOStream& stream) const {
  if (kindCarriesValue(getResultKind())) mResponse.writeQRV(stream);
}

namespace DSYSMOSTServer {

// Each result kind accepts one family of IDs: responses for both response kinds, attributes or the
// version ID for both update kinds, and requests for failed and busy; an unknown kind rejects
// every ID.
bool isIdValidForResultKind(uint32_t resultKind, uint32_t id) {
  switch (resultKind) {
    case ZvServices::RESULT_RESPONSE:
    case ZvServices::RESULT_RESPONSE_INVALID:
      return isResponseId(id);
    case ZvServices::RESULT_UPDATE:
    case ZvServices::RESULT_UPDATE_INVALID:
      return isAttributeId(id) || id == ZvServices::kVersionId;
    case ZvServices::RESULT_REQUEST_FAILED:
    case ZvServices::RESULT_REQUEST_BUSY:
      return isRequestId(id);
    default:
      return false;
  }
}

bool serializeRequestEvent(IZvOStream& stream, const CDSYSMOSTServerRequestEvent& event) {
  return event.writeToStream(stream, true);
}

bool serializeResponseEvent(IZvOStream& stream, const CDSYSMOSTServerResponseEvent& event) {
  return event.writeToStream(stream, true);
}

CDSYSMOSTServerRequestEvent* deserializeRequestEvent(IZvIStream& stream) {
  uint32_t kind = 0, id = 0, sequence = 0, registration = 0;
  // The whole header is read before validation; a short stream, a kind other than KIND_REQUEST or
  // a non-request ID yields null without allocating.
  if (!readU32(stream, kind) || !readU32(stream, id) || !readU32(stream, sequence) ||
      !readU32(stream, registration) || kind != ZvServices::KIND_REQUEST || !isRequestId(id)) {
    return nullptr;
  }
  // Parsed into a local first, so a malformed block costs no event allocation; the constructor
  // then copies the request into the event.
  CDSYSMOSTServerRequest request;
  if (!request.readFromStream(id, stream)) return nullptr;
  return new CDSYSMOSTServerRequestEvent(kind, request, sequence, registration);
}

CDSYSMOSTServerResponseEvent* deserializeResponseEvent(IZvIStream& stream, CZvProxyBase* proxy) {
  uint32_t kind = 0, id = 0, sequence = 0, registration = 0;
  // Any pair that isIdValidForResultKind accepts passes, for example RESULT_REQUEST_BUSY with a
  // request ID, and such kinds read no parameters.
  if (!readU32(stream, kind) || !readU32(stream, id) || !readU32(stream, sequence) ||
      !readU32(stream, registration) || !isIdValidForResultKind(kind, id)) {
    return nullptr;
  }
  // Allocated before the parse because the response is read into the event's own member; on
  // failure the event is deleted here before null is returned.
  auto* event = new CDSYSMOSTServerResponseEvent(proxy, kind, id);
  if (CDSYSMOSTServerResponseEvent::kindCarriesValue(kind) &&
      !event->getResponse().readFromStream(id, stream)) {
    delete event;
    return nullptr;
  }
  // Sequence and registration are not constructor arguments of the response event, so they are set
  // only after a successful parse.
  event->setSequenceNumber(sequence);
  event->setRegistrationNumber(registration);
  return event;
}

void serializeRequestEventQRV(CZvQRVOStream& stream, const CDSYSMOSTServerRequestEvent& event) {
  event.writeQRVToStream(stream);
}

void serializeResponseEventQRV(CZvQRVOStream& stream, const CDSYSMOSTServerResponseEvent& event) {
  event.writeQRVToStream(stream);
}

CDSYSMOSTServerRequestEvent* deserializeRequestEventQRV(uint32_t kind, uint32_t id,
                                                        uint32_t sequence, uint32_t registration,
                                                        CZvQRVIStream& stream) {
  // Applies the same checks as the event-stream reader to caller-supplied header values; the
  // constructor parses, and its result is read back through isValid.
  if (kind != ZvServices::KIND_REQUEST || !isRequestId(id)) return nullptr;
  auto* event = new CDSYSMOSTServerRequestEvent(kind, id, sequence, registration, stream);
  if (!event->isValid()) {
    delete event;
    return nullptr;
  }
  return event;
}

CDSYSMOSTServerResponseEvent* deserializeResponseEventQRV(CZvProxyBase* proxy, uint32_t kind,
                                                          uint32_t id, CZvQRVIStream& stream) {
  // Validates before allocating; the constructor then either parses the value or requires an empty
  // block, depending on the kind.
  if (!isIdValidForResultKind(kind, id)) return nullptr;
  auto* event = new CDSYSMOSTServerResponseEvent(proxy, kind, id, stream);
  if (!event->isValid()) {
    delete event;
    return nullptr;
  }
  return event;
}

}  // namespace DSYSMOSTServer
