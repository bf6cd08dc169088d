/*
 * Keeps one process-wide registry of command definitions by name and of calls in progress by
 * handle. A definition registers itself on construction and unregisters on destruction. call()
 * takes the newest definition for a name and gives the call a fresh handle bound to a CallRecord
 * on its own stack. It then runs the function without the lock and returns the texts the function
 * appended. getString, returnString and failCall reach the record by handle, so they act only
 * while that call runs.
 */
#include "platform/trace_client/zv_trace_callback.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

namespace {
// The arguments and answers of one call in progress.
struct CallRecord {
  std::vector<CZvString> args;
  std::vector<CZvString> returned;
  // Set by failCall; call() reports it through *failed.
  bool failed = false;
};

struct CommandRegistry {
  std::mutex mutex;
  // Each name keeps a stack of defs. The newest answers until it is destroyed, and then the one
  // before it answers again.
  std::map<std::string, std::vector<const CZvTraceCallbackDef*>> byName;  // last is active
  // The records live on call()'s stack, so a pointer here is valid only while its entry exists;
  // call() erases the entry before returning.
  std::map<int32_t, CallRecord*> calls;
  int32_t nextHandle = 1;
};

CommandRegistry& registry() {
  // Built on first use, so static defs in any translation unit can register during static
  // initialization, whatever the order.
  static CommandRegistry* instance = new CommandRegistry();  // never destroyed: used during exit
  return *instance;
}

const CZvTraceCallbackDef* findLocked(CommandRegistry& r, const char* name) {
  // A null name is looked up as the empty string.
  auto it = r.byName.find(name ? name : "");
  return (it == r.byName.end() || it->second.empty()) ? nullptr : it->second.back();
}
}  // namespace

CZvTraceCallbackDef::CZvTraceCallbackDef(ZvTraceCallbackFunction function, const char* name,
                                         const char* help)
    : mFunction(function), mName(name), mHelp(help) {
  CommandRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.byName[mName.toStdString()].push_back(this);
}

CZvTraceCallbackDef::~CZvTraceCallbackDef() {
  CommandRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.byName.find(mName.toStdString());
  if (it == r.byName.end()) return;
  auto& defs = it->second;
  // Only this def is removed, so an earlier def of the same name becomes active again.
  defs.erase(std::remove(defs.begin(), defs.end(), this), defs.end());
  if (defs.empty()) r.byName.erase(it);
}

uint32_t CZvTraceCallbackDef::addParam(const char* name, int32_t type) {
  mParams.emplace_back(name);
  mParamTypes.push_back(type);
  // The index is the position, so the first parameter added gets 0.
  return static_cast<uint32_t>(mParams.size() - 1);
}

uint32_t CZvTraceCallbackDef::addRetVal(const char* name, int32_t type) {
  mRetVals.emplace_back(name);
  mRetValTypes.push_back(type);
  return static_cast<uint32_t>(mRetVals.size() - 1);
}

CZvString CZvTraceCallbackDef::getString(int32_t handle, uint32_t paramIndex) const {
  return ZvTraceCommands::getString(handle, paramIndex);
}

void CZvTraceCallbackDef::returnString(int32_t handle, const char* text) const {
  ZvTraceCommands::returnString(handle, text);
}

CZvTraceCallbackParam::CZvTraceCallbackParam(CZvTraceCallbackDef& def, const char* name,
                                             int32_t type)
    : mDef(def), mIndex(def.addParam(name, type)) {}

CZvTraceCallbackRetVal::CZvTraceCallbackRetVal(CZvTraceCallbackDef& def, const char* name,
                                               int32_t type)
    : mDef(def) {
  // The index is not kept; return values only describe the command, and answers are appended in
  // the order the function returns them.
  def.addRetVal(name, type);
}

void CZvTraceCallbackRetVal::returnFailure(int32_t handle, const char* text) const {
  mDef.returnString(handle, text);
  // The text is appended before the call is marked failed, so the failure answer carries its
  // reason.
  ZvTraceCommands::failCall(handle);
}

namespace ZvTraceCommands {
std::vector<CZvString> call(const char* name, const std::vector<CZvString>& args, bool* found) {
  return call(name, args, found, nullptr);
}

std::vector<CZvString> call(const char* name, const std::vector<CZvString>& args, bool* found,
                            bool* failed) {
  CommandRegistry& r = registry();
  // The registry holds this record's address only between the two locked sections below.
  CallRecord record;
  record.args = args;
  ZvTraceCallbackFunction function = nullptr;
  int32_t handle = 0;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    const CZvTraceCallbackDef* def = findLocked(r, name);
    if (def != nullptr) {
      function = def->getFunction();
      // Handles stay positive and unique among the calls in progress.
      do {
        handle = r.nextHandle;
        r.nextHandle = (r.nextHandle == INT32_MAX) ? 1 : r.nextHandle + 1;
      } while (r.calls.count(handle) != 0);
      r.calls[handle] = &record;
    }
  }
  if (found != nullptr) *found = function != nullptr;
  if (failed != nullptr) *failed = false;
  if (function == nullptr) return {};
  // The lock is not held here, because the function calls getString and returnString, which take
  // the same non-recursive mutex and would deadlock.
  function(handle);
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // After this, any returnString or failCall with this handle is ignored.
    r.calls.erase(handle);
  }
  if (failed != nullptr) *failed = record.failed;
  return record.returned;
}

bool exists(const char* name) {
  CommandRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return findLocked(r, name) != nullptr;
}

std::vector<CZvString> list() {
  CommandRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<CZvString> names;
  for (const auto& entry : r.byName) {
    // Names come out sorted, because std::map orders its string keys.
    if (!entry.second.empty()) names.emplace_back(entry.first);
  }
  return names;
}

CZvString describe(const char* name) {
  CommandRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  const CZvTraceCallbackDef* def = findLocked(r, name);
  if (def == nullptr) return CZvString();
  CZvString text = def->getName();
  text.append('(');
  // The parameters are joined with ", ", giving e.g. "Test_echoJoin(first, second): joins its two
  // arguments".
  for (size_t i = 0; i < def->getParamNames().size(); ++i) {
    if (i > 0) text.append(", ");
    text.append(def->getParamNames()[i]);
  }
  text.append("): ");
  text.append(def->getHelp());
  return text;
}

CZvString getString(int32_t handle, uint32_t paramIndex) {
  CommandRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.calls.find(handle);
  // An unknown handle or an index past the given arguments yields "", so missing arguments read as
  // empty texts.
  if (it == r.calls.end() || paramIndex >= it->second->args.size()) return CZvString();
  return it->second->args[paramIndex];
}

void returnString(int32_t handle, const char* text) {
  CommandRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.calls.find(handle);
  // Texts for an unknown or finished call are dropped.
  if (it != r.calls.end()) it->second->returned.emplace_back(text);
}

void failCall(int32_t handle) {
  CommandRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.calls.find(handle);
  if (it != r.calls.end()) it->second->failed = true;
}
}  // namespace ZvTraceCommands
