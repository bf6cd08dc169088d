/*
 * Renders a message in the fixed spy format and can name it through one decoder callback shared by
 * the whole process, set with ZvSetSpyDecoder. ZvSpyLines writes the header line, then the hex
 * Data line, then a Name line built by ZvSpyName.
 */
#include "tools/common/spy_line.h"

#include <cstdio>
#include <utility>

namespace {

// A function-local static, so the decoder is constructed on first use whatever the order of static
// initialisation.
std::function<std::string(const SZvSpyFields&)>& decoder() {
  static std::function<std::string(const SZvSpyFields&)> theDecoder;
  return theDecoder;
}

}  // namespace

void ZvSetSpyDecoder(std::function<std::string(const SZvSpyFields&)> d) {
  decoder() = std::move(d);
}

std::string ZvSpyName(const SZvMostMessage& m) {
  if (!decoder()) return std::string();
  SZvSpyFields f;
  // Direction, time and client name are not passed to the decoder.
  f.source = m.source;
  f.target = m.target;
  f.fblockID = m.fblockID;
  f.instID = m.instID;
  f.functionID = m.functionID;
  f.opType = m.opType;
  f.data = m.data;
  f.size = m.size;
  f.clientID = m.clientID;
  return decoder()(f);
}

std::string ZvSpyLines(const SZvMostMessage& m) {
  char direction[32];
  switch (m.direction) {
    case SZvMostMessage::kSent:
      std::snprintf(direction, sizeof direction, "TX");
      break;
    case SZvMostMessage::kReceived:
      std::snprintf(direction, sizeof direction, "RX");
      break;
    case SZvMostMessage::kBounced:
      // "TX FAILED TI " plus any int fits in 32 bytes.
      std::snprintf(direction, sizeof direction, "TX FAILED TI %d", m.transmissionInfo);
      break;
  }
  char client[16];
  if (m.clientID == 0) {
    std::snprintf(client, sizeof client, "EXT");
  } else {
    std::snprintf(client, sizeof client, "%u", m.clientID);
  }
  char line[96];
  std::snprintf(line, sizeof line, "[%04X->%04X] %02X %02X %04X %02X %04X [%s] [%s]\n", m.source,
                m.target, m.fblockID, m.instID, m.functionID, m.opType, m.size, client, direction);
  std::string out = line;
  if (m.size > 0) out += "       Data: " + ZvMostDecoder::hexBytes(m.data, m.size, " ") + "\n";
  const std::string name = ZvSpyName(m);
  if (!name.empty()) out += "       Name: " + name + "\n";
  return out;
}
