// CZvPcapngWriter: a capture file in the pcapng format, written block by
// block and field by field (little-endian, the byte order the section
// header announces): one section, an interface per name the caller adds,
// and one enhanced packet block per packet, flushed at once so that a
// capture stays readable when the program is killed.
//
// Belongs to the thread that writes.
#ifndef TOOLS_MOSTSIM_PCAPNG_WRITER_H
#define TOOLS_MOSTSIM_PCAPNG_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class CZvPcapngWriter {
 public:
  CZvPcapngWriter() = default;
  ~CZvPcapngWriter();
  CZvPcapngWriter(const CZvPcapngWriter&) = delete;
  CZvPcapngWriter& operator=(const CZvPcapngWriter&) = delete;

  // Creates path and writes the section header naming application; false
  // (errno set) when the file cannot be written.
  bool open(const std::string& path, const std::string& application);
  bool isOpen() const { return mFile != nullptr; }

  // A new interface of linkType named name; its index for writePacket.
  uint32_t addInterface(uint16_t linkType, const std::string& name);
  // One packet, stamped in microseconds since the epoch. False when the
  // write failed (the capture then stops: a partial block is never
  // followed by more).
  bool writePacket(uint32_t interfaceID, uint64_t timeUs, const uint8_t* data, uint32_t size);

 private:
  class CBlock;
  bool writeBlock(const CBlock& block);

  FILE* mFile = nullptr;
  uint32_t mInterfaces = 0;
  bool mFailed = false;
};

#endif  // TOOLS_MOSTSIM_PCAPNG_WRITER_H
