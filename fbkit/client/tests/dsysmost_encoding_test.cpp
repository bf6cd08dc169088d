/*
 * Checks that DSYSMOST requests, responses and attributes encode byte for byte as expected in two
 * forms, the QRV wire form and the event stream form, and read back equal to the object they came
 * from. Table-driven cases pair a builder with the exact bytes expected in each form. The same
 * tables then drive truncation checks, where shorter prefixes must fail to read. Further tests
 * feed hand-made garbled blocks, check the update-ID catalogue lookups, check the event framing
 * around a request or response, and check that a message header's bytes don't depend on the offset
 * at which it starts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fbkit/client/dsysmost_events.h"
#include "fbkit/client/dsysmost_request.h"
#include "fbkit/client/dsysmost_response.h"
#include "fbkit/client/internal/dsysmost_wire_codec.h"
#include "fbkit/client/tests/dsysmost_test_util.h"

using namespace DSYSMOSTServer;
using namespace DSYSMOSTTypes;
using zv_test::bytes;

namespace {

// build makes a fresh request on each call, so the table can stay const and each test starts from
// an untouched object. wire and event hold the bytes expected from writeQRV and writeToStream.
struct RequestCase {
  const char* name;
  std::function<CDSYSMOSTServerRequest()> build;
  std::vector<uint8_t> wire;
  std::vector<uint8_t> event;
};

// Builds a request for the given ID and lets the lambda fill only the parameter fields that the ID
// uses.
CDSYSMOSTServerRequest request(uint32_t id,
                               const std::function<void(CDSYSMOSTServerRequest&)>& fill) {
  CDSYSMOSTServerRequest r(id);
  fill(r);
  return r;
}

// The function-local static builds the table once, on first use, and shares it between the
// round-trip test and the truncation test.
const std::vector<RequestCase>& requestCases() {
  static const std::vector<RequestCase> cases = {
      {"requestProcessMessage",
       [] {
         // Both forms start with client ID 5 as four little-endian bytes. Only the wire form puts
         // three zero bytes between the opType byte and the routing address, which is why it is 38
         // bytes long against 35 for the event form.
         return request(requestProcessMessageId, [](CDSYSMOSTServerRequest& r) {
           r.processMessage.clientID = 5;
           r.processMessage.msg = zv_test::sampleMessage();
         });
       },
       bytes({5,    0,    0,    0,    0,    0,    0,    0,    1,    0,
              0,    0,    2,    0,    0,    0,                       // client, type, variant
              0x01, 0x01, 0x00, 0x01, 0x22, 0x01, 0xC2, 0x00, 0x0C,  // header up to opType
              0,    0,    0,                                         // pad before routing
              0x00, 0x01, 0x05, 0x00, 2,    0,    0,    0,    0xAA, 0xBB}),
       bytes({5,    0,    0,    0,    0,    0,    0,    0,    1,    0,    0,    0,
              2,    0,    0,    0,    0x01, 0x01, 0x00, 0x01, 0x22, 0x01, 0xC2, 0x00,
              0x0C, 0x00, 0x01, 0x05, 0x00, 2,    0,    0,    0,    0xAA, 0xBB})},
      {"requestRegisterDevices with no keys",
       [] {
         // With no keys, each form holds just client ID 1 and a 32-bit count of 0: 8 bytes in
         // both.
         return request(requestRegisterDevicesId,
                        [](CDSYSMOSTServerRequest& r) { r.keys.clientID = 1; });
       },
       bytes({1, 0, 0, 0, 0, 0, 0, 0}), bytes({1, 0, 0, 0, 0, 0, 0, 0})},
      {"requestUnregisterDevCtrls",
       [] {
         // Each key follows the 32-bit count as a 16-bit little-endian value, so 0x2201 is written
         // as 01 22.
         return request(requestUnregisterDevCtrlsId, [](CDSYSMOSTServerRequest& r) {
           r.keys.clientID = 2;
           r.keys.fblockKeys = {0x2201, 0x4000};
         });
       },
       bytes({2, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x22, 0x00, 0x40}),
       bytes({2, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x22, 0x00, 0x40})},
      {"requestRegisterExtDevices",
       [] {
         // Strings differ between the forms. The wire form gives "ab" a length of 3 that includes
         // the terminator, writes "ab\0" and a zero byte, and puts two zero bytes after each key
         // so that each 32-bit length starts at offset 12 or 24. The event form writes length 2
         // with no terminator and no gaps. An empty name is a zero length with no bytes in both
         // forms.
         return request(requestRegisterExtDevicesId, [](CDSYSMOSTServerRequest& r) {
           r.extDevices.clientID = 1;
           r.extDevices.devices = {{0x2201, "ab"}, {0x2202, ""}};
         });
       },
       bytes({1, 0, 0,   0,   2, 0, 0,    0,    0x01, 0x22, 0, 0, 3, 0,
              0, 0, 'a', 'b', 0, 0, 0x02, 0x22, 0,    0,    0, 0, 0, 0}),
       bytes({1, 0, 0, 0, 2, 0, 0, 0, 0x01, 0x22, 2, 0, 0, 0, 'a', 'b', 0x02, 0x22, 0, 0, 0, 0})},
      {"requestChangeInstID",
       [] {
         // Client 7, key 0x2201 and instance 3 take 7 bytes in the wire form; the event form adds
         // one trailing zero byte.
         return request(requestChangeInstIDId, [](CDSYSMOSTServerRequest& r) {
           r.changeInstID = {7, 0x2201, 3};
         });
       },
       bytes({7, 0, 0, 0, 0x01, 0x22, 3}), bytes({7, 0, 0, 0, 0x01, 0x22, 3, 0})},
      {"requestCleanUp",
       [] {
         // The clean-up request carries only the 32-bit client ID.
         return request(requestCleanUpId, [](CDSYSMOSTServerRequest& r) { r.client.clientID = 9; });
       },
       bytes({9, 0, 0, 0}), bytes({9, 0, 0, 0})},
      {"registerMOSTSubnet",
       [] {
         // The subnet ID is 16 bits, so 0x0102 is just 02 01.
         return request(registerMOSTSubnetId,
                        [](CDSYSMOSTServerRequest& r) { r.subnet.subnetID = 0x0102; });
       },
       bytes({0x02, 0x01}), bytes({0x02, 0x01})},
      {"requestSetCommunicationCtrl",
       [] {
         // The mode is written as 32 bits, and COMM_CTRL_STOP encodes as 1.
         return request(requestSetCommunicationCtrlId, [](CDSYSMOSTServerRequest& r) {
           r.communicationCtrl.mode = COMM_CTRL_STOP;
         });
       },
       bytes({1, 0, 0, 0}), bytes({1, 0, 0, 0})},
      {"requestProcessMessageVector with an empty variant",
       [] {
         // A default message with only opType set: after client 3 and count 1, opType 1 sits at
         // offset 24 in both forms. The wire form then adds three zero bytes before the 32-bit
         // routing address and the zero payload size, giving 36 bytes against 33.
         return request(requestProcessMessageVectorId, [](CDSYSMOSTServerRequest& r) {
           MessageType m;
           m.header.opType = 1;
           r.messageVector.clientID = 3;
           r.messageVector.msgs = {m};
         });
       },
       bytes({3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
       bytes({3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
              0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"registerMOSTClientExt",
       [] {
         // The wire form counts and writes the terminator (length 3 and "ab\0"); the event form
         // writes length 2 and "ab" only.
         return request(registerMOSTClientExtId,
                        [](CDSYSMOSTServerRequest& r) { r.clientExt.name = "ab"; });
       },
       bytes({3, 0, 0, 0, 'a', 'b', 0}), bytes({2, 0, 0, 0, 'a', 'b'})},
      {"registerMOSTClientExt with an empty name",
       [] { return request(registerMOSTClientExtId, [](CDSYSMOSTServerRequest&) {}); },
       bytes({0, 0, 0, 0}), bytes({0, 0, 0, 0})},
      {"unregisterMOSTClient carries nothing",
       [] { return request(unregisterMOSTClientId, [](CDSYSMOSTServerRequest&) {}); }, bytes({}),
       bytes({})},
  };
  return cases;
}

// Each case is read back from the table's bytes, not from what was just written, so a reader is
// checked independently of its writer.
TEST(DSYSMOSTEncoding, RequestsInBothFormsAreByteExactAndReadBack) {
  for (const RequestCase& c : requestCases()) {
    CDSYSMOSTServerRequest original = c.build();
    CZvQRVOStream wire;
    original.writeQRV(wire);
    EXPECT_EQ(wire.bytes(), c.wire) << c.name;
    zv_test::VectorOStream event;
    original.writeToStream(event);
    EXPECT_EQ(event.mBytes, c.event) << c.name;

    CDSYSMOSTServerRequest fromWire;
    CZvQRVIStream in(c.wire.data(), static_cast<uint32_t>(c.wire.size()));
    // The ID is passed in by the caller because the block itself carries only parameters.
    EXPECT_TRUE(fromWire.readQRV(original.getId(), in)) << c.name;
    EXPECT_TRUE(fromWire == original) << c.name;
    CDSYSMOSTServerRequest fromEvent;
    zv_test::VectorIStream eventIn(c.event);
    EXPECT_TRUE(fromEvent.readFromStream(original.getId(), eventIn)) << c.name;
    // Nothing here rejects bytes left over in the event form (the padded check below is
    // wire-only), so the test checks separately that the read consumed exactly the case's bytes.
    EXPECT_TRUE(eventIn.atEnd()) << c.name;
    EXPECT_TRUE(fromEvent == original) << c.name;
  }
}

// Every strict prefix of either form must fail to read, and so must the wire block with one extra
// zero byte; readQRV therefore has to consume the block exactly.
TEST(DSYSMOSTEncoding, TruncatedOrPaddedRequestsAreRejected) {
  for (const RequestCase& c : requestCases()) {
    uint32_t id = c.build().getId();
    for (size_t cut = 0; cut < c.wire.size(); ++cut) {
      // Copying the prefix into its own vector bounds the stream at cut, so the reader can't see
      // past it.
      std::vector<uint8_t> block(c.wire.begin(), c.wire.begin() + static_cast<std::ptrdiff_t>(cut));
      CZvQRVIStream in(block.data(), static_cast<uint32_t>(block.size()));
      CDSYSMOSTServerRequest r;
      EXPECT_FALSE(r.readQRV(id, in)) << c.name << " cut at " << cut;
    }
    for (size_t cut = 0; cut < c.event.size(); ++cut) {
      zv_test::VectorIStream in(std::vector<uint8_t>(
          c.event.begin(), c.event.begin() + static_cast<std::ptrdiff_t>(cut)));
      CDSYSMOSTServerRequest r;
      EXPECT_FALSE(r.readFromStream(id, in)) << c.name << " event form cut at " << cut;
    }
    std::vector<uint8_t> longer = c.wire;
    longer.push_back(0);
    CZvQRVIStream in(longer.data(), static_cast<uint32_t>(longer.size()));
    CDSYSMOSTServerRequest r;
    EXPECT_FALSE(r.readQRV(id, in)) << c.name << " with a byte left over";
  }
}

// Each block below must fail to read. 18 is not a known ID (CatalogueIdentifiers checks that it
// maps to -1). A response ID is not a request. A count of 0xFFFFFFFF or 2 exceeds the bytes left.
// The wire form requires a terminator on a name. A payload size of 0xFF runs past the end of the
// block.
TEST(DSYSMOSTEncoding, GarbledWireBlocksAreRejected) {
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<uint8_t> block;
  } cases[] = {
      {"unknown request ID", 18, bytes({})},
      {"response ID as a request", responseMOSTClientId, bytes({1, 0, 0, 0, 0, 1})},
      {"variant kind 3", requestProcessMessageId,
       bytes({5, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0})},
      {"key count larger than the bytes left", requestRegisterDevicesId,
       bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2})},
      {"message count larger than the bytes left", requestProcessMessageVectorId,
       bytes({1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0})},
      {"name without terminator", registerMOSTClientExtId, bytes({2, 0, 0, 0, 'a', 'b'})},
      {"payload size beyond the block", requestProcessMessageId,
       bytes({5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0, 0, 0,
              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0})},
  };
  for (const Case& c : cases) {
    CZvQRVIStream in(c.block.data(), static_cast<uint32_t>(c.block.size()));
    CDSYSMOSTServerRequest r;
    EXPECT_FALSE(r.readQRV(c.id, in)) << c.what;
  }
  // The event form refuses a negative count and an unknown variant kind.
  zv_test::VectorIStream negative(bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  CDSYSMOSTServerRequest r;
  // The 0xFFFFFFFF that the wire form treats as an oversized count is read here as a negative
  // count.
  EXPECT_FALSE(r.readFromStream(requestRegisterDevicesId, negative));
}

// Same shape as RequestCase, for responses, information and attributes.
struct ResponseCase {
  const char* name;
  std::function<CDSYSMOSTServerResponse()> build;
  std::vector<uint8_t> wire;
  std::vector<uint8_t> event;
};

CDSYSMOSTServerResponse response(uint32_t id,
                                 const std::function<void(CDSYSMOSTServerResponse&)>& fill) {
  CDSYSMOSTServerResponse r(id);
  fill(r);
  return r;
}

// Each case must encode byte-exactly in both forms and read back equal, and every shorter wire
// prefix must fail to read; event prefixes and padded blocks are not checked for responses.
TEST(DSYSMOSTEncoding, ResponsesAndAttributesInBothForms) {
  const ResponseCase cases[] = {
      {"responseMOSTClient",
       [] {
         return response(responseMOSTClientId, [](CDSYSMOSTServerResponse& r) {
           // Client 3 and 0x0100 take 6 bytes in the wire form; the event form adds two zero
           // bytes.
           r.mostClient = {3, 0x0100};
         });
       },
       bytes({3, 0, 0, 0, 0x00, 0x01}), bytes({3, 0, 0, 0, 0x00, 0x01, 0, 0})},
      {"informationProcessMessage",
       [] {
         return response(informationProcessMessageId, [](CDSYSMOSTServerResponse& r) {
           r.processMessage.msg = zv_test::sampleMessage();
           // A response carries no client ID, so the block starts with the message itself; as with
           // requests, only the wire form has the three zero bytes before the routing address (34
           // bytes against 31).
           r.processMessage.msg.transmissionVariant.setTransmissionInfo(SEGMENT_LAST);
         });
       },
       bytes({0,    0,    0,    0,    2,    0,    0,    0,    21,   0,   0, 0,
              0x01, 0x01, 0x00, 0x01, 0x22, 0x01, 0xC2, 0x00, 0x0C, 0,   0, 0,
              0x00, 0x01, 0x05, 0x00, 2,    0,    0,    0,    0xAA, 0xBB}),
       bytes({0,    0,    0,    0,    2,    0,    0,    0,    21,   0, 0, 0, 0x01, 0x01, 0x00, 0x01,
              0x22, 0x01, 0xC2, 0x00, 0x0C, 0x00, 0x01, 0x05, 0x00, 2, 0, 0, 0,    0xAA, 0xBB})},
      {"informationChangeInstID",
       [] {
         return response(informationChangeInstIDId, [](CDSYSMOSTServerResponse& r) {
           // Key and instance take 3 bytes in the wire form; the event form adds one zero byte.
           r.changeInstID = {0x2201, 4};
         });
       },
       bytes({0x01, 0x22, 4}), bytes({0x01, 0x22, 4, 0})},
      {"informationConnect",
       [] {
         return response(informationConnectId, [](CDSYSMOSTServerResponse& r) {
           // A 32-bit count followed by the two 16-bit fields of each device entry.
           r.connect.validDevices = {{0x0101, 0x2201}};
         });
       },
       bytes({1, 0, 0, 0, 0x01, 0x01, 0x01, 0x22}), bytes({1, 0, 0, 0, 0x01, 0x01, 0x01, 0x22})},
      {"informationDeactivate",
       [] {
         return response(informationDeactivateId,
                         [](CDSYSMOSTServerResponse& r) { r.devices.devices = {0x2201}; });
       },
       bytes({1, 0, 0, 0, 0x01, 0x22}), bytes({1, 0, 0, 0, 0x01, 0x22})},
      {"informationCleanUp",
       [] {
         return response(informationCleanUpId, [](CDSYSMOSTServerResponse& r) {
           // The mode is written as 32 bits (CLEANUP_EXTERNAL encodes as 1), followed by two
           // 16-bit values.
           r.cleanUp = {CLEANUP_EXTERNAL, 0x0102, 0x0304};
         });
       },
       bytes({1, 0, 0, 0, 0x02, 0x01, 0x04, 0x03}), bytes({1, 0, 0, 0, 0x02, 0x01, 0x04, 0x03})},
      {"responseMOSTSubnet",
       [] {
         // 0x01020304 as a 32-bit little-endian value is 04 03 02 01.
         return response(responseMOSTSubnetId,
                         [](CDSYSMOSTServerResponse& r) { r.subnet.subnetClientID = 0x01020304; });
       },
       bytes({4, 3, 2, 1}), bytes({4, 3, 2, 1})},
      {"MOSTCommunicationState",
       [] {
         return response(MOSTCommunicationStateId, [](CDSYSMOSTServerResponse& r) {
           // COMMUNICATION_UP encodes as 1 in 32 bits.
           r.communicationState = COMMUNICATION_UP;
         });
       },
       bytes({1, 0, 0, 0}), bytes({1, 0, 0, 0})},
      {"Registry",
       [] {
         return response(RegistryId, [](CDSYSMOSTServerResponse& r) {
           r.registryValue = {{0x0101, 0x2201}, {0x0102, 0x2202}};
         });
       },
       bytes({2, 0, 0, 0, 0x01, 0x01, 0x01, 0x22, 0x02, 0x01, 0x02, 0x22}),
       bytes({2, 0, 0, 0, 0x01, 0x01, 0x01, 0x22, 0x02, 0x01, 0x02, 0x22})},
      {"DeviceID",
       [] { return response(DeviceIDId, [](CDSYSMOSTServerResponse& r) { r.deviceID = 0x0105; }); },
       bytes({0x05, 0x01}), bytes({0x05, 0x01})},
      {"CommunicationCtrl",
       [] {
         return response(CommunicationCtrlId,
                         [](CDSYSMOSTServerResponse& r) { r.communicationCtrl = COMM_CTRL_STOP; });
       },
       bytes({1, 0, 0, 0}), bytes({1, 0, 0, 0})},
  };
  for (const ResponseCase& c : cases) {
    CDSYSMOSTServerResponse original = c.build();
    CZvQRVOStream wire;
    original.writeQRV(wire);
    EXPECT_EQ(wire.bytes(), c.wire) << c.name;
    zv_test::VectorOStream event;
    original.writeToStream(event);
    EXPECT_EQ(event.mBytes, c.event) << c.name;

    CDSYSMOSTServerResponse fromWire;
    CZvQRVIStream in(c.wire.data(), static_cast<uint32_t>(c.wire.size()));
    EXPECT_TRUE(fromWire.readQRV(original.getId(), in)) << c.name;
    EXPECT_TRUE(fromWire == original) << c.name;
    CDSYSMOSTServerResponse fromEvent;
    zv_test::VectorIStream eventIn(c.event);
    EXPECT_TRUE(fromEvent.readFromStream(original.getId(), eventIn)) << c.name;
    EXPECT_TRUE(fromEvent == original) << c.name;
    // Only wire prefixes are cut here.
    for (size_t cut = 0; cut < c.wire.size(); ++cut) {
      std::vector<uint8_t> block(c.wire.begin(), c.wire.begin() + static_cast<std::ptrdiff_t>(cut));
      CZvQRVIStream shortIn(block.data(), static_cast<uint32_t>(block.size()));
      CDSYSMOSTServerResponse r;
      EXPECT_FALSE(r.readQRV(original.getId(), shortIn)) << c.name << " cut at " << cut;
    }
  }
}

TEST(DSYSMOSTEncoding, CatalogueIdentifiers) {
  // Indices run on across groups: the last request sits at 17 and the first response at 18, so the
  // catalogue holds indices 0 through 32. A raw 18 is not an ID, and values that merely look like
  // flagged IDs also give -1.
  EXPECT_EQ(updateIdIndex(requestEnableNotificationProxyId), 17);
  EXPECT_EQ(updateIdIndex(responseMOSTClientId), 18);
  EXPECT_EQ(updateIdIndex(informationRegistryId), 27);
  EXPECT_EQ(updateIdIndex(ExtDeviceIDId), 32);
  EXPECT_EQ(updateIdIndex(18), -1);
  EXPECT_EQ(updateIdIndex(0x8000000A), -1);
  EXPECT_EQ(updateIdIndex(0xC0000005), -1);
  EXPECT_STREQ(updateIdName(requestProcessMessageVectorId), "requestProcessMessageVector");
  EXPECT_STREQ(updateIdName(informationCleanUpId), "informationCleanUp");
  EXPECT_STREQ(updateIdName(CommunicationCtrlId), "CommunicationCtrl");
}

}  // namespace

namespace {

// The event form frames a request with four 32-bit words: the kind (KIND_REQUEST, which encodes as
// 256), a word for the ID, sequence number 4 and registration number 2. Client ID 9 follows as the
// parameter block. Reading it back must restore all of these and the class name.
TEST(DSYSMOSTEvents, EventStreamFormCarriesTheEventHeaderThenTheParameters) {
  CDSYSMOSTServerRequest r(requestCleanUpId);
  r.client.clientID = 9;
  CDSYSMOSTServerRequestEvent request(ZvServices::KIND_REQUEST, r, 4, 2);
  zv_test::VectorOStream out;
  ASSERT_TRUE(DSYSMOSTServer::serializeRequestEvent(out, request));
  EXPECT_EQ(out.mBytes, bytes({0, 1, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0}));
  zv_test::VectorIStream in(out.mBytes);
  std::unique_ptr<CDSYSMOSTServerRequestEvent> back(DSYSMOSTServer::deserializeRequestEvent(in));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->getRequest() == r);
  EXPECT_EQ(back->getSequenceNumber(), 4u);
  EXPECT_EQ(back->getRegistrationNumber(), 2u);
  EXPECT_EQ(back->getClassID().name(), std::string("CDSYSMOSTServerRequestEvent"));

  // A failure carries no value; an update does.
  CDSYSMOSTServerResponseEvent failed(nullptr, ZvServices::RESULT_REQUEST_BUSY,
                                      registerMOSTClientExtId);
  zv_test::VectorOStream failedOut;
  DSYSMOSTServer::serializeResponseEvent(failedOut, failed);
  EXPECT_EQ(failedOut.mBytes.size(), 16u);
  // An update does carry its value, so DeviceID 0x0105 must survive the round trip.
  CDSYSMOSTServerResponseEvent update(nullptr, ZvServices::RESULT_UPDATE, DeviceIDId);
  update.getResponse().deviceID = 0x0105;
  zv_test::VectorOStream updateOut;
  DSYSMOSTServer::serializeResponseEvent(updateOut, update);
  zv_test::VectorIStream updateIn(updateOut.mBytes);
  std::unique_ptr<CDSYSMOSTServerResponseEvent> updateBack(
      DSYSMOSTServer::deserializeResponseEvent(updateIn, nullptr));
  ASSERT_NE(updateBack, nullptr);
  EXPECT_EQ(updateBack->getResponse().deviceID, 0x0105);
  EXPECT_EQ(updateBack->getClassID().name(), std::string("CDSYSMOSTServerResponseEvent"));

  // IDs that do not fit the kind are refused.
  struct Case {
    uint32_t kind;
    uint32_t id;
  } refused[] = {{ZvServices::RESULT_RESPONSE, DeviceIDId},
                 {ZvServices::RESULT_UPDATE, responseMOSTClientId},
                 {ZvServices::RESULT_REQUEST_FAILED, informationConnectId},
                 {600, requestCleanUpId}};
  for (const Case& c : refused) {
    zv_test::VectorOStream o;
    CDSYSMOSTServerResponseEvent e(nullptr, c.kind, c.id);
    DSYSMOSTServer::serializeResponseEvent(o, e);
    zv_test::VectorIStream i(o.mBytes);
    EXPECT_EQ(DSYSMOSTServer::deserializeResponseEvent(i, nullptr), nullptr)
        << c.kind << " " << c.id;
  }
}

}  // namespace

// A message header is written and read in one go where it starts at a
// multiple of 4 and field by field elsewhere; both must give the same bytes,
// with zero gaps even in a stream whose storage held other bytes before.
TEST(DSYSMOSTEncoding, HeaderBytesDoNotDependOnWhereTheHeaderStarts) {
  // Every field is distinct and non-zero, so a field written to the wrong place or dropped shows
  // up in the comparison.
  MessageHeaderType header;
  header.targetAddress = 0x0102;
  header.sourceAddress = 0x0304;
  header.fblockID = 0x05;
  header.instID = 0x06;
  header.functionID = 0x0708;
  header.opType = 0x09;
  header.routingAddress = 0x0A0B0C0D;
  CZvQRVOStream dirty;
  // Leads of 0 to 3 bytes cover all four offsets modulo 4, so both the one-go path and the
  // field-by-field path are compared.
  for (uint32_t lead = 0; lead < 4; ++lead) {
    dirty.clear();
    // Filling the buffer with 0xFF and then clearing it leaves old bytes in the storage; any gap
    // that isn't written as zero would then show up as 0xFF.
    for (int i = 0; i < 64; ++i) dirty.writeU8(0xFF);
    dirty.clear();
    CZvQRVOStream reference;
    for (uint32_t i = 0; i < lead; ++i) {
      dirty.writeU8(0xEE);
      reference.writeU8(0xEE);
    }
    ZvDSYSMOSTWire::write(dirty, header);
    // The reference uses the stream's own field writes, so any gap the stream inserts before the
    // 32-bit routing address is part of the expected bytes.
    reference.writeU16(header.targetAddress);
    reference.writeU16(header.sourceAddress);
    reference.writeU8(header.fblockID);
    reference.writeU8(header.instID);
    reference.writeU16(header.functionID);
    reference.writeU8(header.opType);
    reference.writeU32(header.routingAddress);
    ASSERT_EQ(dirty.bytes(), reference.bytes()) << "lead " << lead;

    const std::vector<uint8_t> block = dirty.bytes();
    // Cuts run from just after the lead up to the whole block; the header must read only when
    // every byte is present, and must then equal what was written.
    for (uint32_t cut = lead; cut <= block.size(); ++cut) {
      CZvQRVIStream in(block.data(), cut);
      uint8_t skipped = 0;
      for (uint32_t i = 0; i < lead; ++i) in.readU8(skipped);
      MessageHeaderType read;
      const bool whole = cut == block.size();
      EXPECT_EQ(ZvDSYSMOSTWire::read(in, read), whole) << "lead " << lead << " cut " << cut;
      if (whole) {
        EXPECT_EQ(read, header) << "lead " << lead;
      }
    }
  }
}
