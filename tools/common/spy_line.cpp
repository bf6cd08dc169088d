#include "tools/common/spy_line.h"

#include <string>
#include <utility>

namespace {

std::function<std::string(const SZvSpyFields&)>& decoder() {
  static std::function<std::string(const SZvSpyFields&)> theDecoder;
  return theDecoder;
}

}  // namespace

void ZvSetSpyDecoder(std::function<std::string(const SZvSpyFields&)> d) { decoder() = std::move(d); }

void ZvPrintSpy(FILE* out, const SZvSpyFields& f, const char* direction) {
  if (f.clientID == 0) {
    std::fprintf(out, "[%04X->%04X] %02X %02X %04X %02X %04X [EXT] [%s]\n", f.source, f.target,
                 f.fblockID, f.instID, f.functionID, f.opType, f.size, direction);
  } else {
    std::fprintf(out, "[%04X->%04X] %02X %02X %04X %02X %04X [%u] [%s]\n", f.source, f.target,
                 f.fblockID, f.instID, f.functionID, f.opType, f.size, f.clientID, direction);
  }
  if (f.size > 0) {
    std::string hex;
    char byte[4];
    for (uint32_t i = 0; i < f.size; ++i) {
      std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", f.data[i]);
      hex += byte;
    }
    std::fprintf(out, "       Data: %s\n", hex.c_str());
  }
  if (decoder()) {
    const std::string name = decoder()(f);
    if (!name.empty()) std::fprintf(out, "       Name: %s\n", name.c_str());
  }
  std::fflush(out);
}

void ZvPrintSpy(FILE* out, uint32_t clientID, const DSYSMOSTTypes::MessageType& msg,
                const char* direction) {
  SZvSpyFields f;
  f.source = msg.header.sourceAddress;
  f.target = msg.header.targetAddress;
  f.fblockID = msg.header.fblockID;
  f.instID = msg.header.instID;
  f.functionID = msg.header.functionID;
  f.opType = msg.header.opType;
  f.data = msg.data.getData();
  f.size = msg.data.getSize();
  f.clientID = clientID;
  ZvPrintSpy(out, f, direction);
}
