// The decoder and both printers with arbitrary messages: the first five
// bytes choose function ID, OPType and direction, the rest is the payload.
// Every rendering must come out, and its JSON must stay one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/common/message_printer.h"
#include "tools/common/most_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 5;
  if (size < kHead) return 0;
  SZvMostMessage m;
  m.functionID = static_cast<uint16_t>(((data[0] << 8) | data[1]) & 0xFFF);
  m.opType = data[2] & 0x0F;
  m.direction = static_cast<SZvMostMessage::Direction>(data[3] % 3);
  m.transmissionInfo = data[4];
  m.fblockID = data[0];
  m.clientName = std::string(reinterpret_cast<const char*>(data), kHead);
  m.data = data + kHead;
  m.size = static_cast<uint32_t>(size - kHead);
  const SZvDecodedMessage decoded = ZvMostDecoder::decode(m, nullptr);
  const std::string text = CZvMessagePrinter::text(m, decoded);
  const std::string json = CZvMessagePrinter::json(m, decoded);
  if (text.empty() || json.find('\n') != json.size() - 1) std::abort();
  return 0;
}
