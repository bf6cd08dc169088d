// The FBlockInfo function (0x011) as both sides see it: its IDs, its six
// descriptive strings and when an FBlock has it at all.
#ifndef FBKIT_CLIENT_FBLOCK_INFO_IDS_H
#define FBKIT_CLIENT_FBLOCK_INFO_IDS_H

#include <cstdint>

#include "fbkit/client/most_protocol.h"

namespace ZvFBlockInfo {

// The MOST version (CZvMOSTConfig::getMOSTSpecVersion) whose FBlocks and
// logical devices carry an FBlockInfo function.
constexpr int32_t kMOSTVersionWithFBlockInfo = 1;

// Get, Status and Error.
constexpr uint32_t kAvailableOPTypes = 0x9002;

// FBlockInfo IDs (the two bytes of a Get) with a description of their own.
constexpr uint16_t ID_ALL_STRINGS = ZvMOSTTypes::FBLOCKINFO_ID_ALL_STRINGS;
constexpr uint16_t ID_FBLOCK_NAME = ZvMOSTTypes::FBLOCKINFO_ID_FBLOCK_NAME;
constexpr uint16_t ID_SUPPLIER_VERSION = ZvMOSTTypes::FBLOCKINFO_ID_SUPPLIER_VERSION;
constexpr uint16_t ID_FBLOCK_VERSION = ZvMOSTTypes::FBLOCKINFO_ID_FBLOCK_VERSION;
constexpr uint16_t ID_MOST_VERSION = ZvMOSTTypes::FBLOCKINFO_ID_MOST_VERSION;
constexpr uint16_t ID_SYSTEM_INTEGRATOR = ZvMOSTTypes::FBLOCKINFO_ID_SYSTEM_INTEGRATOR;
constexpr uint16_t ID_FBLOCK_TYPE = ZvMOSTTypes::FBLOCKINFO_ID_FBLOCK_TYPE;

// The six strings in the order of the ID_ALL_STRINGS description.
enum EString : uint32_t {
  FBLOCK_NAME,
  SUPPLIER_VERSION,
  FBLOCK_VERSION,
  MOST_VERSION,
  SYSTEM_INTEGRATOR,
  FBLOCK_TYPE,
  STRING_COUNT
};

// Characters each string may hold.
constexpr uint32_t kMaxStringLength = 63;

// The one string an FBlockInfo ID describes; false for ID_ALL_STRINGS and
// the maturity IDs.
constexpr bool stringOf(uint16_t id, EString& which) {
  if (id <= ID_ALL_STRINGS || id > ID_FBLOCK_TYPE) return false;
  which = static_cast<EString>(id - ID_FBLOCK_NAME);
  return true;
}

}  // namespace ZvFBlockInfo

#endif  // FBKIT_CLIENT_FBLOCK_INFO_IDS_H
