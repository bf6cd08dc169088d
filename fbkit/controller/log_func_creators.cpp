#include "fbkit/controller/log_func_creators.h"

#include <map>

#include "platform/basalt/zv_assert.h"

namespace ZvLogFuncCreators {
namespace {

// Made on first use, so that registrations from other translation units
// find it whatever the order of their static initialisation.
std::map<uint16_t, Creator>& table() {
  static std::map<uint16_t, Creator> creators;
  return creators;
}

}  // namespace

bool add(uint16_t fktID, Creator creator) {
  if (creator == nullptr || !table().emplace(fktID, creator).second) {
    ZV_FATAL("a function creator is missing or entered twice");
  }
  return true;
}

Creator find(uint16_t fktID) {
  auto it = table().find(fktID);
  return it == table().end() ? nullptr : it->second;
}

}  // namespace ZvLogFuncCreators
