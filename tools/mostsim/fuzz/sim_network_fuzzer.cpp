// Drives the routing core with an arbitrary sequence of clients coming and
// going, registrations and messages with any header and payload (among them
// the notification requests the server reads): nothing may reach a client
// that is not there, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fbkit/client/most_protocol.h"
#include "tools/mostsim/sim_network.h"

namespace {

// Each send to a client checks that the client ID is one the network currently holds, and traps
// the process if not. Registry publications name no client, so they are not checked.
class CheckingOutput : public ISimOutput {
 public:
  // Stays nullptr until the network exists, because the network is built with this output; check()
  // lets every call through until then.
  const CZvSimNetwork* net = nullptr;
  void sendProcessMessage(uint32_t clientID, const DSYSMOSTTypes::MessageType&) override {
    check(clientID);
  }
  void sendActivate(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector&) override {
    check(clientID);
  }
  void sendDeactivate(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector&) override {
    check(clientID);
  }
  void sendConnect(uint32_t clientID, const DSYSMOSTServer::DeviceInfoVector&) override {
    check(clientID);
  }
  void sendDisconnect(uint32_t clientID, const DSYSMOSTTypes::FBlockKeyVector&) override {
    check(clientID);
  }
  void sendCleanUp(uint32_t clientID, DSYSMOSTServer::CleanUpRequest, uint16_t, uint16_t) override {
    check(clientID);
  }
  void publishRegistry(const DSYSMOSTTypes::Registry&) override {}

 private:
  void check(uint32_t clientID) const {
    if (net != nullptr && !net->hasClient(clientID)) __builtin_trap();
  }
};

// Reads the fuzz input front to back. Once it is exhausted, every read yields 0, so an operation
// may ask for more bytes than are left without reading past the end, and the main loop stops at
// the next empty().
class CReader {
 public:
  CReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  bool empty() const { return mSize == 0; }
  uint8_t byte() {
    if (mSize == 0) return 0;
    --mSize;
    return *mData++;
  }
  // Big-endian: the bytes 0x12 0x34 give 0x1234. The first byte is read in its own statement, so
  // the order of the two reads is fixed.
  uint16_t word() {
    const uint16_t high = byte();
    return static_cast<uint16_t>((high << 8) | byte());
  }

 private:
  const uint8_t* mData;
  size_t mSize;
};

// Clients on the server's node, on a node with an external address and on
// one with an internal address; a few FBlock keys, so that they meet.
const char* const kNames[] = {"fb", "ctrl", "ext-1", "ext-2", "int-1"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
// Client IDs drawn only from 1 to 8, so removals, registrations and messages often hit a client
// that exists.
constexpr uint32_t kMaxClientID = 8;
// Payloads of up to 24 bytes exceed the segment size of 10 set below. A 24-byte payload is
// therefore delivered as segments of 10, 10 and 4.
constexpr uint32_t kMaxPayload = 24;

// Only four keys, 0x2200 to 0x2203 (FBlock 0x22, instances 0 to 3), so owners, controllers and the
// remote node's 0x2203 keep meeting.
uint16_t keyOf(uint8_t b) { return static_cast<uint16_t>(0x2200 | (b & 0x03)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two client nodes, picked by name prefix ("ext-1" and "ext-2" share 0x0300, "int-1" sits on
  // 0x1200), and a remote node offering 0x2203. The other names stay on the server's node.
  SZvSimConfig config;
  config.segmentSize = 10;
  config.clientNodes.push_back({"ext", 0x0300});
  config.clientNodes.push_back({"int", 0x1200});
  config.remoteNodes.push_back({0x0200, {0x2203}});
  CheckingOutput out;
  CZvSimNetwork net(config, out);
  out.net = &net;
  CReader in(data, size);
  while (!in.empty()) {
    const uint8_t op = in.byte();
    // Consumed for every operation, including addClient, which does not use it, so each operation
    // starts with the same two bytes.
    const uint32_t client = 1 + in.byte() % kMaxClientID;
    // Values 0 to 6 are the cases listed; 7 falls to default and sends a message.
    switch (op % 8) {
      case 0:
        net.addClient(kNames[in.byte() % kNameCount]);
        break;
      case 1:
        net.removeClient(client);
        break;
      case 2:
        net.registerDevices(client, {keyOf(in.byte())});
        break;
      case 3:
        net.registerDevCtrls(client, {keyOf(in.byte())});
        break;
      case 4:
        net.unregisterDevices(client, {keyOf(in.byte())});
        break;
      case 5:
        net.unregisterDevCtrls(client, {keyOf(in.byte())});
        break;
      case 6: {
        const uint16_t key = keyOf(in.byte());
        net.changeInstID(client, key, in.byte());
        break;
      }
      default: {
        DSYSMOSTTypes::MessageType msg;
        const uint16_t key = keyOf(in.byte());
        msg.header.fblockID = ZvMOSTTypes::fblockIDOf(key);
        // Either the key's own instance or 0, which routing reads as "any instance".
        msg.header.instID = in.byte() % 2 == 0 ? ZvMOSTTypes::instIDOf(key) : 0;
        // Half the messages use the notification function, so the notification requests the server
        // inspects are reached often.
        msg.header.functionID =
            in.byte() % 2 == 0 ? ZvMOSTTypes::FKTID_NOTIFICATION : in.word() & 0x0FFF;
        msg.header.opType = in.byte() & 0x0F;
        msg.header.targetAddress = in.word();
        // One byte only, so the client named in an answer's return address is 0 to 255, often one
        // of the IDs 1 to 8.
        msg.header.routingAddress = in.byte();
        std::vector<uint8_t> payload(in.byte() % (kMaxPayload + 1));
        for (uint8_t& b : payload) b = in.byte();
        msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
        net.processMessage(client, msg);
        break;
      }
    }
  }
  return 0;
}
