// The media library's FBlock in this process on a capturing MOST client:
// commands are dispatched to it as if from a controller node, and what the
// FBlock sent back is collected after the data provider had its turn.
// Also decodes a window Status of track records. Used by the tests and the
// benchmark.
#ifndef EXAMPLES_MEDIA_LIBRARY_TESTS_MEDIA_LIBRARY_TEST_SUPPORT_H
#define EXAMPLES_MEDIA_LIBRARY_TESTS_MEDIA_LIBRARY_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "examples/media_library/track_array.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/client/testing/capturing_most_client.h"
#include "fbkit/fblock/device_admin.h"
#include "platform/basalt/zv_event_loop.h"

namespace medialibrarytest {

using Bytes = std::vector<uint8_t>;
// The FBlock key; command splits it into its high byte as FBlock ID and its low byte as instance.
constexpr uint16_t kKey = ZvMediaLibrary::kDefaultFBlockKey;
// Node address that commands appear to come from.
constexpr uint16_t kNode = 0x0101;
// Placed in the high 16 bits of each message's routing address.
constexpr uint16_t kClient = 7;
// Put in front of every method payload by method().
constexpr uint16_t kSenderHandle = 0x0042;
constexpr uint8_t kIsoLatin = 0x01;

// Big-endian: 0x1234 is pushed as 0x12 then 0x34.
inline void be16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline uint16_t read16(const Bytes& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// One message the FBlock sent back: function ID, operation type and payload bytes.
struct SReport {
  uint16_t fktID;
  uint8_t opType;
  Bytes payload;
};

// A window Status of track records.
struct SWindowStatus {
  // Set only once the whole payload has been decoded, or for a single-element Status.
  bool ok = false;
  uint16_t tag = 0;
  uint8_t posY = 0;
  uint16_t arraySize = 0;
  uint16_t start = 0;
  std::vector<uint16_t> tags;
  std::vector<std::string> titles;
};

// Skips the encoding identifier byte, then reads up to the NUL; at ends just past the terminator.
// For bytes 01 41 42 00 from 0, text is "AB" and at is 4. Returns false if the payload ends before
// the terminator.
inline bool readString(const Bytes& b, size_t& at, std::string& text) {
  if (at >= b.size()) return false;
  const size_t begin = ++at;
  while (at < b.size() && b[at] != 0) ++at;
  if (at >= b.size()) return false;
  text.assign(b.begin() + static_cast<std::ptrdiff_t>(begin),
              b.begin() + static_cast<std::ptrdiff_t>(at));
  ++at;
  return true;
}

inline SWindowStatus decodeStatus(const Bytes& p) {
  SWindowStatus s;
  using namespace ZvMediaLibrary;
  // A payload shorter than the header leaves ok false.
  if (p.size() < kStatusData) return s;
  s.tag = read16(p, 0);
  s.posY = p[kStatusPosY];
  s.arraySize = read16(p, kStatusArraySize);
  s.start = read16(p, kStatusWindowStart);
  size_t at = kStatusData;
  if (s.posY != 0) {  // one element: not decoded further
    s.ok = true;
    return s;
  }
  // Each record is a two-byte tag, then title, artist and album strings, then kRecordTailSize
  // fixed bytes; any truncation returns with ok false, keeping the records decoded so far.
  while (at < p.size()) {
    std::string title, artist, album;
    if (at + 2 > p.size()) return s;
    const uint16_t tag = read16(p, at);
    at += 2;
    if (!readString(p, at, title) || !readString(p, at, artist) || !readString(p, at, album))
      return s;
    if (at + ZvMediaLibrary::kRecordTailSize > p.size()) return s;
    at += ZvMediaLibrary::kRecordTailSize;
    s.tags.push_back(tag);
    s.titles.push_back(title);
  }
  s.ok = true;
  return s;
}

class MediaLibraryLoop {
 public:
  // source is declared after tracks, so &tracks points to an array that is already constructed.
  explicit MediaLibraryLoop(CMediaTrackDatabase& db) : source(&tracks, db) {
    device = new CMediaLibraryDevice(kKey, &client);
    device->addTracks(tracks);
    client.getDeviceAdmin().addDevice(kKey, device);
  }
  // Removes the windows while the client, and through it the device, still exist.
  ~MediaLibraryLoop() { tracks.cleanupAll(); }

  // Clears the captured messages, dispatches one message as if it came from node, runs the loop
  // until idle so the data provider can answer, then returns everything sent in reply.
  std::vector<SReport> command(uint16_t fktID, uint8_t opType, const Bytes& payload,
                               uint16_t node = kNode) {
    client.sent.clear();
    CZvMOSTHeader header(node, static_cast<uint8_t>(kKey >> 8), static_cast<uint8_t>(kKey), fktID,
                         opType, static_cast<uint16_t>(payload.size()));
    CZvMOSTMessageData m(
        header, CZvByteStream(payload.data(), static_cast<uint32_t>(payload.size())),
        DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
    // Low 16 bits are the node and high 16 bits kClient: 0x0101 | 7 << 16 gives 0x00070101.
    m.routingAddress = static_cast<uint32_t>(node) | (uint32_t{kClient} << 16);
    client.getDeviceAdmin().dispatchMOSTMessage(m);
    CZvEventLoop::current().runUntilIdle();
    std::vector<SReport> out;
    for (const auto& msg : client.sent) {
      const CZvBuffer& b = msg.data;
      out.push_back({msg.header.functionID, msg.header.opType,
                     Bytes(b.getData(), b.getData() + b.getSize())});
    }
    client.sent.clear();
    return out;
  }
  std::vector<SReport> method(uint16_t fktID, const Bytes& body, uint16_t node = kNode) {
    Bytes payload;
    be16(payload, kSenderHandle);
    payload.insert(payload.end(), body.begin(), body.end());
    return command(fktID, ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload, node);
  }
  // Body: mother array function ID, starting tag, window size.
  std::vector<SReport> create(uint16_t tag, uint8_t size, uint16_t node = kNode) {
    Bytes body;
    be16(body, ZvMediaLibrary::kTracksFktID);
    be16(body, tag);
    body.push_back(size);
    return method(ZvArrayWindow::kFktIDCreate, body, node);
  }
  // Body: window function ID, mode byte, 16-bit number, 16-bit tag.
  std::vector<SReport> move(uint16_t window, uint8_t mode, uint16_t number, uint16_t tag) {
    Bytes body;
    be16(body, window);
    body.push_back(mode);
    be16(body, number);
    be16(body, tag);
    return method(ZvArrayWindow::kFktIDMove, body);
  }
  // Body: window, posY, encoding identifier, text, then a NUL terminator.
  std::vector<SReport> search(uint16_t window, uint8_t posY, const std::string& text) {
    Bytes body;
    be16(body, window);
    body.push_back(posY);
    body.push_back(kIsoLatin);
    body.insert(body.end(), text.begin(), text.end());
    body.push_back(0);
    return method(ZvArrayWindow::kFktIDSearch, body);
  }

  CZvCapturingMOSTClient client;
  CMediaLibraryDevice* device = nullptr;  // owned by the client's admin
  CMediaTrackArray tracks;
  CMediaTrackSource source;
};

// The first report of opType, or null.
inline const SReport* find(const std::vector<SReport>& reports, uint8_t opType) {
  for (const SReport& r : reports) {
    if (r.opType == opType) return &r;
  }
  return nullptr;
}

}  // namespace medialibrarytest

#endif  // EXAMPLES_MEDIA_LIBRARY_TESTS_MEDIA_LIBRARY_TEST_SUPPORT_H
