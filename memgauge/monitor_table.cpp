/*
 * Keeps monitor records in singly linked lists indexed from 1, all guarded by one mutex.
 * set_monitor_data takes ownership of a host-allocated record, compiles its pattern first when the
 * item is "regex", then appends it. MonitorListLock holds the mutex while observers walk a list.
 * plugin_cb_set_start_delay stores the delay and frees every record.
 */
#include "memgauge/monitor_table.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "memgauge/host_callbacks.h"
#include "memgauge/instance_mapping.h"
#include "memgauge/pattern_cost.h"
#include "memgauge/system_log.h"
#include "memgauge/tool_callbacks.h"

namespace zv_memgauge {
namespace {

std::mutex g_mutex;
// Index 0 is never filled, because set_monitor_data and head() reject indices below 1.
SZvMonitorRecord* g_lists[kMonitorListCount] = {};
std::atomic<int> g_start_delay_ms{0};

void freeRecord(SZvMonitorRecord* record) {
  // Only records in the table can hold a compiled pattern: a "regex" record
  // whose pattern failed to compile never gets in.
  if (textFieldEquals(record->item, "regex")) regfree(&record->pattern);
  free(record);
}

// Compiles the value of a "regex" record; prints why when it fails.
bool compilePattern(SZvMonitorRecord* record) {
  char pattern[ZV_MONITOR_TEXT_SIZE + 1];
  copyTextField(pattern, record->value);
  // Patterns whose estimated compiled size exceeds kMaxPatternNodes are refused before regcomp is
  // ever called.
  if (expandedPatternSize(pattern) > kMaxPatternNodes) {
    printError(activeToolId(), "%s(): %s (%s)", "set_regex_pattern", "pattern too complex",
               pattern);
    return false;
  }
  // REG_NOSUB is enough because monitor_regex_matches only asks whether a match exists.
  int result = regcomp(&record->pattern, pattern, REG_EXTENDED | REG_NOSUB);
  if (result == 0) return true;
  char message[256];
  regerror(result, &record->pattern, message, sizeof message);
  printError(activeToolId(), "%s(): %s (%s)", "set_regex_pattern", message, pattern);
  return false;
}

}  // namespace

// The mutex stays held for the object's lifetime; an out-of-range index yields a null head, so the
// walk sees nothing.
MonitorListLock::MonitorListLock(int list_index) : lock_(g_mutex), list_index_(list_index) {}

SZvMonitorRecord* MonitorListLock::head() const {
  if (list_index_ < 1 || list_index_ >= kMonitorListCount) return nullptr;
  return g_lists[list_index_];
}

void clearMonitors() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Records are freed under g_mutex, the same lock MonitorListLock holds while a list is walked.
  for (auto& head : g_lists) {
    while (head != nullptr) {
      SZvMonitorRecord* next = head->next;
      freeRecord(head);
      head = next;
    }
  }
}

int startDelayMilliseconds() { return g_start_delay_ms.load(); }

bool textFieldEquals(const char* field, const char* text) {
  size_t length = strlen(text);
  // The text must be shorter than the field so that its terminator is compared too: "regex"
  // matches "regex" but not "regexp".
  return length < ZV_MONITOR_TEXT_SIZE && strncmp(field, text, ZV_MONITOR_TEXT_SIZE) == 0;
}

}  // namespace zv_memgauge

using namespace zv_memgauge;

extern "C" int set_monitor_data(int list_index, SZvMonitorRecord* record) {
  // A null record returns 1 with nothing freed. After an invalid index or a failed compile, the
  // record has already been freed.
  if (record == nullptr) return 1;
  if (list_index < 1 || list_index >= kMonitorListCount) {
    systemLog(kLogOpcodeError, kLogSeverityError, "pxm: set_monitor_data(): invalid monitor_id: %d",
              list_index);
    free(record);
    return 1;
  }
  if (textFieldEquals(record->item, "regex") && !compilePattern(record)) {
    free(record);
    return 1;
  }
  // next is cleared before linking because the host fills the record, and compiling happens before
  // the lock is taken.
  record->next = nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Appending at the tail keeps records in the order the host added them.
  SZvMonitorRecord** tail = &g_lists[list_index];
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = record;
  return 0;
}

extern "C" int monitor_regex_matches(const SZvMonitorRecord* record, const char* text) {
  if (record == nullptr || text == nullptr || !textFieldEquals(record->item, "regex")) return 0;
  return regexec(&record->pattern, text, 0, nullptr, 0) == 0 ? 1 : 0;
}

extern "C" void plugin_cb_set_start_delay(int milliseconds) {
  // Negative delays become 0, and every call clears all lists.
  g_start_delay_ms.store(milliseconds < 0 ? 0 : milliseconds);
  clearMonitors();
}
