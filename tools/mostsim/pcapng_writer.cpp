/*
 * Writes a pcapng file one block at a time. open writes the section header, addInterface one
 * interface description per call, and writePacket one enhanced packet block. Each block's body is
 * built little-endian in a CBlock, then framed with its type and a total length repeated at both
 * ends. writeBlock writes and flushes the framed block. After the first failed write, mFailed
 * refuses every later block.
 */
#include "tools/mostsim/pcapng_writer.h"

namespace {

constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescriptionBlock = 0x00000001;
constexpr uint32_t kEnhancedPacketBlock = 0x00000006;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kMajorVersion = 1;
constexpr uint16_t kMinorVersion = 0;
constexpr uint16_t kOptEndOfOpt = 0;
constexpr uint16_t kOptShbUserAppl = 4;
constexpr uint16_t kOptIfName = 2;
// Fixed part of a block: type, length before and length after.
constexpr uint32_t kBlockOverhead = 12;

}  // namespace

// One block's body, built field by field, then framed with its type and
// length.
class CZvPcapngWriter::CBlock {
 public:
  explicit CBlock(uint32_t type) : mType(type) {}
  // Little-endian, matching the byte-order magic in the section header: 0x1234 is written as 34
  // 12.
  void u16(uint16_t v) {
    mBody.push_back(static_cast<uint8_t>(v));
    mBody.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  // Pads after the data, so "mostsim" (7 bytes) is followed by one zero byte.
  void bytes(const uint8_t* data, uint32_t size) {
    if (size != 0) mBody.insert(mBody.end(), data, data + size);
    pad();
  }
  // The length field holds the unpadded value size; the padding added by bytes() is not counted.
  void option(uint16_t code, const std::string& value) {
    u16(code);
    u16(static_cast<uint16_t>(value.size()));
    bytes(reinterpret_cast<const uint8_t*>(value.data()), static_cast<uint32_t>(value.size()));
  }
  void endOfOptions() {
    u16(kOptEndOfOpt);
    u16(0);
  }
  // The total length counts type and both length fields: a 16-byte body gives 28, written before
  // and after the body.
  std::vector<uint8_t> framed() const {
    CBlock out(mType);
    const auto length = static_cast<uint32_t>(mBody.size() + kBlockOverhead);
    out.u32(mType);
    out.u32(length);
    out.mBody.insert(out.mBody.end(), mBody.begin(), mBody.end());
    out.u32(length);
    return out.mBody;
  }

 private:
  // Every field that is not a multiple of 4 bytes long is padded to one.
  void pad() {
    while (mBody.size() % 4 != 0) mBody.push_back(0);
  }
  uint32_t mType;
  std::vector<uint8_t> mBody;
};

CZvPcapngWriter::~CZvPcapngWriter() {
  if (mFile != nullptr) std::fclose(mFile);
}

bool CZvPcapngWriter::open(const std::string& path, const std::string& application) {
  mFile = std::fopen(path.c_str(), "wb");
  if (mFile == nullptr) return false;
  CBlock shb(kSectionHeaderBlock);
  shb.u32(kByteOrderMagic);
  shb.u16(kMajorVersion);
  shb.u16(kMinorVersion);
  shb.u32(0xFFFFFFFFu);  // section length: not given (-1 as 64 bits)
  shb.u32(0xFFFFFFFFu);
  shb.option(kOptShbUserAppl, application);
  shb.endOfOptions();
  return writeBlock(shb);
}

uint32_t CZvPcapngWriter::addInterface(uint16_t linkType, const std::string& name) {
  CBlock idb(kInterfaceDescriptionBlock);
  idb.u16(linkType);
  idb.u16(0);  // reserved
  idb.u32(0);  // no snap length
  idb.option(kOptIfName, name);
  idb.endOfOptions();
  // The result is not checked. If the write failed, mFailed is set and every later writePacket
  // returns false anyway.
  writeBlock(idb);
  // Indices count up from 0 in the order interfaces are added, as the file numbers them.
  return mInterfaces++;
}

bool CZvPcapngWriter::writePacket(uint32_t interfaceID, uint64_t timeUs, const uint8_t* data,
                                  uint32_t size) {
  CBlock epb(kEnhancedPacketBlock);
  epb.u32(interfaceID);
  // 64-bit timestamp, high word first, in the default pcapng resolution of microseconds.
  epb.u32(static_cast<uint32_t>(timeUs >> 32));
  epb.u32(static_cast<uint32_t>(timeUs));
  // Captured and original length are the same: packets are never cut.
  epb.u32(size);
  epb.u32(size);
  epb.bytes(data, size);
  return writeBlock(epb);
}

bool CZvPcapngWriter::writeBlock(const CBlock& block) {
  if (mFile == nullptr || mFailed) return false;
  const std::vector<uint8_t> bytes = block.framed();
  // Flushed per block, so a killed process leaves every whole block on disk.
  if (std::fwrite(bytes.data(), 1, bytes.size(), mFile) != bytes.size() ||
      std::fflush(mFile) != 0) {
    mFailed = true;
    return false;
  }
  return true;
}
