// Decodes the input as a request event or a response event in the event
// stream form; what decodes must survive a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/basalt/zv_byte_stream.h"

#include "fbkit/client/dsysmost_events.h"

// The same bytes are decoded twice: first as a request event, then from a fresh stream as a
// response event. Either, both or neither may decode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // CZvByteStream takes a uint32_t size, so inputs too large for it are skipped rather than
  // truncated.
  if (size > UINT32_MAX) return 0;
  CZvByteStream requestIn(data, static_cast<uint32_t>(size));
  if (CDSYSMOSTServerRequestEvent* event = DSYSMOSTServer::deserializeRequestEvent(requestIn)) {
    CZvByteStream out;
    DSYSMOSTServer::serializeRequestEvent(out, *event);
    // The re-encoded bytes are decoded again and compared with the first result. A lost or misread
    // field then shows up as an abort, which the fuzzer reports.
    CZvByteStream again(out.getData(), out.getSize());
    CDSYSMOSTServerRequestEvent* back = DSYSMOSTServer::deserializeRequestEvent(again);
    if (back == nullptr || !(back->getRequest() == event->getRequest())) abort();
    delete back;
    delete event;
  }
  // This is a new stream over the same input, because requestIn has already been read past by the
  // request attempt.
  CZvByteStream responseIn(data, static_cast<uint32_t>(size));
  if (CDSYSMOSTServerResponseEvent* event =
          DSYSMOSTServer::deserializeResponseEvent(responseIn, nullptr)) {
    CZvByteStream out;
    DSYSMOSTServer::serializeResponseEvent(out, *event);
    CZvByteStream again(out.getData(), out.getSize());
    CDSYSMOSTServerResponseEvent* back = DSYSMOSTServer::deserializeResponseEvent(again, nullptr);
    if (back == nullptr || !(back->getResponse() == event->getResponse())) abort();
    delete back;
    delete event;
  }
  return 0;
}
