// The host's control commands: what is accepted and what is refused.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/pxm/pxm_commands.h"

namespace zv_pxm {
namespace {

// Each case is checked for acceptance, the exact error text, and on success the parsed operator
// and mode. A fresh, empty error string per case means accepted texts must leave it empty.
TEST(PxmCommandsTest, MonitorTexts) {
  struct Case {
    const char* text;
    bool ok;
    int op;
    int mode;
    const char* error;
  };
  // Leading, trailing and repeated spaces are tolerated, and the value may be non-integral
  // ("50.5"). Each refusal names the offending word and lists the allowed ones; a missing field
  // gives the usage line instead.
  const Case cases[] = {
      {"free lt 1000 once", true, ZV_MONITOR_OP_LT, ZV_MONITOR_MODE_ONCE, ""},
      {"  idle  ge 50.5 barrier ", true, ZV_MONITOR_OP_GE, ZV_MONITOR_MODE_BARRIER, ""},
      {"free ne 1 continued", true, ZV_MONITOR_OP_NE, ZV_MONITOR_MODE_CONTINUED, ""},
      {"free xx 1000 once", false, 0, 0, "unknown monitor operator 'xx' (eq, ne, lt, le, gt, ge)"},
      {"free lt 1000 sometimes", false, 0, 0,
       "unknown monitor mode 'sometimes' (once, continued, barrier)"},
      {"free lt 1000", false, 0, 0, "monitor needs <item> <operator> <value> <mode>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SZvMonitorRecord record;
    std::string error;
    // ASSERT ends the test on a mismatch, so the operator and mode checks only run when acceptance
    // matched the case.
    ASSERT_EQ(parseMonitorText(c.text, &record, &error), c.ok);
    EXPECT_EQ(error, c.error);
    if (c.ok) {
      EXPECT_EQ(record.op, c.op);
      EXPECT_EQ(record.mode, c.mode);
    }
  }
  SZvMonitorRecord record;
  std::string error;
  // The value length limit: 252 characters are refused, while 251 are accepted and stored whole in
  // record.value.
  std::string long_value = "free lt " + std::string(252, '1') + " once";
  EXPECT_FALSE(parseMonitorText(long_value, &record, &error));
  long_value = "free lt " + std::string(251, '1') + " once";
  ASSERT_TRUE(parseMonitorText(long_value, &record, &error));
  EXPECT_EQ(strlen(record.value), 251u);
}

TEST(PxmCommandsTest, TriggerTextsAndLines) {
  SZvPxmCommand command;
  std::string error;
  ASSERT_TRUE(parsePxmCommand("trigger 1 1 250", &command, &error));
  EXPECT_EQ(command.kind, PxmCommandKind::kTrigger);
  EXPECT_EQ(command.trigger.command_id, 1);
  EXPECT_EQ(command.trigger.data_type, 1);
  EXPECT_STREQ(command.trigger.value, "250");
  // The value word is optional; "trigger 0 0" leaves an empty value.
  ASSERT_TRUE(parsePxmCommand("trigger 0 0", &command, &error));
  EXPECT_STREQ(command.trigger.value, "");

  ASSERT_TRUE(parsePxmCommand("monitor free lt 1000 once", &command, &error));
  EXPECT_EQ(command.kind, PxmCommandKind::kMonitor);
  EXPECT_STREQ(command.monitor.item, "free");
  // Blank lines, whitespace-only lines and '#' lines are accepted as kNone, so a caller can skip
  // them without reporting an error.
  for (const char* quiet : {"", "   ", "# note"}) {
    ASSERT_TRUE(parsePxmCommand(quiet, &command, &error));
    EXPECT_EQ(command.kind, PxmCommandKind::kNone);
  }
  ASSERT_TRUE(parsePxmCommand("stop", &command, &error));
  EXPECT_EQ(command.kind, PxmCommandKind::kStop);

  // The refused lines are a non-numeric id, too few words, too many words, an unknown verb, and an
  // id beyond int range. The error is cleared first, so a non-empty error proves this very line
  // set it.
  const char* refused[] = {"trigger x 1 2", "trigger 1", "trigger 1 1 2 3", "launch",
                           "trigger 99999999999 1"};
  for (const char* line : refused) {
    SCOPED_TRACE(line);
    error.clear();
    EXPECT_FALSE(parsePxmCommand(line, &command, &error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace zv_pxm
