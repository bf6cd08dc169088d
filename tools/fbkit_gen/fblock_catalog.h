// CZvFBlockCatalog: FBlock descriptions loaded for the tools, to print
// messages by name ("Climate.Temperature.Status 21 °C") and to build a
// command's payload from typed values ("Climate.1 Temperature Set 21"),
// refusing a value the description does not allow before anything is sent.
// Payloads are read and written by the framework's own parameter classes,
// so the tools decode exactly what an FBlock would accept.
//
// Loaded once, then only read: one thread, or several after loading.
#ifndef TOOLS_FBKIT_GEN_FBLOCK_CATALOG_H
#define TOOLS_FBKIT_GEN_FBLOCK_CATALOG_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/fbkit_gen/fblock_description.h"

class CZvFBlockCatalog {
 public:
  // Loads a description file, or every *.xml file of a folder; false with
  // "file:line: message" of the first fault (nothing of that file is kept).
  bool load(const std::string& path, std::string& error);
  bool empty() const { return mFBlocks.empty(); }
  const SZvFBlockDescription* find(uint8_t fblockID) const;

  // "Climate.Temperature.Status 21 °C" for a message of a described FBlock;
  // empty for other FBlocks.
  std::string describe(uint8_t fblockID, uint16_t fktID, uint8_t opType, const uint8_t* data,
                       uint32_t size) const;

  // What a typed command names.
  struct SCommand {
    uint8_t fblockID = 0;
    uint8_t instID = 0;
    uint16_t fktID = 0;
    uint8_t opType = 0;
    std::vector<uint8_t> payload;  // after the sender handle of the acknowledged forms
  };
  // fblock "Climate" or "Climate.1" (instance; 0 when left out), function a
  // name, opType a command OPType's name, values one word per parameter:
  // numbers (decimals when the description has a negative exponent), enum
  // value names, true/false, text, stream bytes as hex ("01a2ff"). Increment
  // and Decrement take an optional number of steps. False with a message.
  bool encode(const std::string& fblock, const std::string& function, const std::string& opType,
              const std::vector<std::string>& values, SCommand& out, std::string& error) const;

 private:
  bool add(SZvFBlockDescription description, std::string& error);
  std::map<uint8_t, SZvFBlockDescription> mFBlocks;
};

#endif  // TOOLS_FBKIT_GEN_FBLOCK_CATALOG_H
