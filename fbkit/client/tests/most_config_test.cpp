/*
 * Tests the MOST configuration classes by comparing a table of getter results against fresh base
 * and project configurations and against the process-wide configuration from ZvSystemConfig.
 * Further tests check the project getters on a non-const object, that class constants match base
 * defaults, how auto-processing modes map onto send and check flags, and how an application
 * configuration is installed and removed. The last test changes process-wide state and puts the
 * built-in configuration back with setMOSTConfig(nullptr), which the first test's process
 * expectation relies on whenever both run in one process.
 */
#include "fbkit/client/most_config.h"

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

namespace {

// One table row: a label for failure traces, a function that reads one value from any
// configuration, and the expected value for the base and for the project configuration.
struct Getter {
  const char* name;
  // The lambda takes the base type by const reference, so one row serves the base object, the
  // project object and the process configuration; whatever integer or bool each getter returns is
  // widened to int64_t so one column type fits every row.
  std::function<int64_t(const CZvMOSTConfig&)> get;
  int64_t base;
  int64_t project;
};

TEST(MOSTConfig, DefaultsOfBaseAndProjectConfiguration) {
  // Where the two columns differ, for example NotificationTimeOut 1000 against 2500, the project
  // class answers differently from the base class; isUnwantedFunktion is asked with one fixed pair
  // and must answer false in both.
  const Getter getters[] = {
      {"NotificationTimeOut", [](const CZvMOSTConfig& c) { return c.getNotificationTimeOut(); },
       1000, 2500},
      {"NotificationTryMax", [](const CZvMOSTConfig& c) { return c.getNotificationTryMax(); }, 4,
       3},
      {"StatusRequiredTimeOut", [](const CZvMOSTConfig& c) { return c.getStatusRequiredTimeOut(); },
       5000, 5000},
      {"ResultRequiredTimeOut", [](const CZvMOSTConfig& c) { return c.getResultRequiredTimeOut(); },
       10000, 10000},
      {"ProcessingTimeOut", [](const CZvMOSTConfig& c) { return c.getProcessingTimeOut(); }, 100,
       1000},
      {"Processing2TimeOut", [](const CZvMOSTConfig& c) { return c.getProcessing2TimeOut(); }, 100,
       100},
      {"SendProcessingTimeOut", [](const CZvMOSTConfig& c) { return c.getSendProcessingTimeOut(); },
       90, 100},
      {"SendProcessing2TimeOut",
       [](const CZvMOSTConfig& c) { return c.getSendProcessing2TimeOut(); }, 90, 90},
      {"InstAnyHandling", [](const CZvMOSTConfig& c) { return c.getInstAnyHandling(); }, 0, 1},
      {"BusyTimeOut", [](const CZvMOSTConfig& c) { return c.getBusyTimeOut(); }, 1000, 200},
      {"BusyTryMax", [](const CZvMOSTConfig& c) { return c.getBusyTryMax(); }, 4, 3},
      {"NotAvailableTimeOut", [](const CZvMOSTConfig& c) { return c.getNotAvailableTimeOut(); },
       1000, 1000},
      {"NotAvailableTryMax", [](const CZvMOSTConfig& c) { return c.getNotAvailableTryMax(); }, 4,
       4},
      {"ProcessingErrorTimeOut",
       [](const CZvMOSTConfig& c) { return c.getProcessingErrorTimeOut(); }, 1000, 1000},
      {"ProcessingErrorTryMax", [](const CZvMOSTConfig& c) { return c.getProcessingErrorTryMax(); },
       4, 4},
      {"ParamNotAvailableTimeOut",
       [](const CZvMOSTConfig& c) { return c.getParamNotAvailableTimeOut(); }, 1000, 1000},
      {"ParamNotAvailableTryMax",
       [](const CZvMOSTConfig& c) { return c.getParamNotAvailableTryMax(); }, 4, 4},
      {"ParamWrongTimeOut", [](const CZvMOSTConfig& c) { return c.getParamWrongTimeOut(); }, 1000,
       1000},
      {"ParamWrongTryMax", [](const CZvMOSTConfig& c) { return c.getParamWrongTryMax(); }, 4, 4},
      {"TransmissionTimeOut", [](const CZvMOSTConfig& c) { return c.getTransmissionTimeOut(); },
       1000, 1000},
      {"TransmissionTryMax", [](const CZvMOSTConfig& c) { return c.getTransmissionTryMax(); }, 4,
       4},
      {"GetTimeOut", [](const CZvMOSTConfig& c) { return c.getGetTimeOut(); }, 1000, 1000},
      {"GetTryMax", [](const CZvMOSTConfig& c) { return c.getGetTryMax(); }, 4, 4},
      {"SendMessageToUnconnectedLogdev",
       [](const CZvMOSTConfig& c) { return c.getSendMessageToUnconnectedLogdev(); }, 0, 0},
      {"ParameterHandling", [](const CZvMOSTConfig& c) { return c.getParameterHandling(); }, 0, 0},
      {"destroyInternalArrayWindowsOnNetOff",
       [](const CZvMOSTConfig& c) { return c.destroyInternalArrayWindowsOnNetOff(); }, 1, 1},
      {"activateDeviceOnIncomingMessage",
       [](const CZvMOSTConfig& c) { return c.activateDeviceOnIncomingMessage(); }, 1, 1},
      {"OPtypeTimeOut", [](const CZvMOSTConfig& c) { return c.getOPtypeTimeOut(); }, 0, 0},
      {"OPtypeTryMax", [](const CZvMOSTConfig& c) { return c.getOPtypeTryMax(); }, 0, 0},
      {"LengthTimeOut", [](const CZvMOSTConfig& c) { return c.getLengthTimeOut(); }, 0, 0},
      {"LengthTryMax", [](const CZvMOSTConfig& c) { return c.getLengthTryMax(); }, 0, 0},
      {"SegmentationTimeOut", [](const CZvMOSTConfig& c) { return c.getSegmentationTimeOut(); }, 0,
       0},
      {"SegmentationTryMax", [](const CZvMOSTConfig& c) { return c.getSegmentationTryMax(); }, 0,
       0},
      {"FktIdNotAvailableTimeOut",
       [](const CZvMOSTConfig& c) { return c.getFktIdNotAvailableTimeOut(); }, 0, 0},
      {"FktIdNotAvailableTryMax",
       [](const CZvMOSTConfig& c) { return c.getFktIdNotAvailableTryMax(); }, 0, 0},
      {"FuncSpecificTimeOut", [](const CZvMOSTConfig& c) { return c.getFuncSpecificTimeOut(); }, 0,
       0},
      {"FuncSpecificTryMax", [](const CZvMOSTConfig& c) { return c.getFuncSpecificTryMax(); }, 0,
       0},
      {"AbortTimeOut", [](const CZvMOSTConfig& c) { return c.getAbortTimeOut(); }, 0, 0},
      {"AbortTryMax", [](const CZvMOSTConfig& c) { return c.getAbortTryMax(); }, 0, 0},
      {"ResultTryMax", [](const CZvMOSTConfig& c) { return c.getResultTryMax(); }, 0, 0},
      {"WaitForAbort", [](const CZvMOSTConfig& c) { return c.getWaitForAbort(); }, 0, 0},
      {"MOSTSpecVersion", [](const CZvMOSTConfig& c) { return c.getMOSTSpecVersion(); }, 1, 0},
      {"AutoProcessingMode", [](const CZvMOSTConfig& c) { return c.getAutoProcessingMode(); }, 0,
       0},
      {"isUnwantedFunktion",
       [](const CZvMOSTConfig& c) { return c.isUnwantedFunktion(0x22, 0xC80); }, 0, 0},
  };
  // A base and a project configuration, each default-constructed, plus the process-wide one, which
  // must answer like the project column.
  const CZvMOSTConfig base;
  const CZvMOSTPrjConfig project;
  const CZvMOSTConfig& process = ZvSystemConfig::getMOSTConfig();
  for (const Getter& g : getters) {
    // The three checks below are the same for every row, so the row name is the only thing telling
    // a failure apart.
    SCOPED_TRACE(g.name);
    EXPECT_EQ(g.base, g.get(base));
    EXPECT_EQ(g.project, g.get(project));
    // The process runs with the project configuration.
    EXPECT_EQ(g.project, g.get(process));
  }
}

// The expected values are the project column of the table: 2500, 3, 1000, 100, 200 and 3, here
// read through a non-const object.
TEST(MOSTConfig, ProjectNonConstGettersAnswerLikeTheConstOnes) {
  CZvMOSTPrjConfig project;
  EXPECT_EQ(2500u, project.getNotificationTimeOut());
  EXPECT_EQ(3, project.getNotificationTryMax());
  EXPECT_EQ(1000u, project.getProcessingTimeOut());
  EXPECT_EQ(100u, project.getSendProcessingTimeOut());
  EXPECT_EQ(200u, project.getBusyTimeOut());
  EXPECT_EQ(3, project.getBusyTryMax());
}

// Only some constants are compared with getters; DEFAULT_ABORT_TIMEOUT is checked on its own value
// alone, since the base getAbortTimeOut answers 0 in the table.
TEST(MOSTConfig, ClassConstantsMatchTheBaseDefaults) {
  const CZvMOSTConfig base;
  EXPECT_EQ(CZvMOSTConfig::DEFAULT_NOTIFICATION_TIMEOUT, base.getNotificationTimeOut());
  EXPECT_EQ(CZvMOSTConfig::DEFAULT_STATUS_REQUIRED_TIMEOUT, base.getStatusRequiredTimeOut());
  EXPECT_EQ(CZvMOSTConfig::DEFAULT_TRANSMISSION_CONTROL_TRYMAX, base.getTransmissionTryMax());
  EXPECT_EQ(1000u, CZvMOSTConfig::DEFAULT_ABORT_TIMEOUT);
  EXPECT_EQ(4, CZvMOSTConfig::DEFAULT_GET_BUSY_TRYMAX);
}

// All four modes are listed, so each flag is seen both set and clear: NONE gives neither, SEND
// only send, CHECK only check, SEND_AND_CHECK both.
TEST(MOSTConfig, AutoProcessingModes) {
  using namespace ZvMOSTTypes;
  const struct {
    eAutoProcessingMode mode;
    bool send;
    bool check;
  } cases[] = {{AUTO_PROCESSING_NONE, false, false},
               {AUTO_PROCESSING_SEND, true, false},
               {AUTO_PROCESSING_CHECK, false, true},
               {AUTO_PROCESSING_SEND_AND_CHECK, true, true}};
  for (const auto& c : cases) {
    // The mode value goes into any failure message, since all four rows run the same two checks.
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(c.send, isSendProcessingEnabled(c.mode));
    EXPECT_EQ(c.check, isCheckProcessingEnabled(c.mode));
  }
}

// Overrides one getter only, returning 1 where the table expects 0, so reading 1 through
// ZvSystemConfig proves the installed object is the one being asked.
class CAppConfig : public CZvMOSTPrjConfig {
 public:
  int32_t getParameterHandling() const override { return 1; }
};

// The built-in address is saved first, so after uninstalling the test can check that the very same
// object is handed out again and answers 0; app lives on the stack and must be uninstalled before
// the test returns, or the process configuration would point at a destroyed object.
TEST(MOSTConfig, AnApplicationConfigurationCanBeInstalled) {
  CAppConfig app;
  const CZvMOSTConfig* builtIn = &ZvSystemConfig::getMOSTConfig();
  ZvSystemConfig::setMOSTConfig(&app);
  EXPECT_EQ(1, ZvSystemConfig::getMOSTConfig().getParameterHandling());
  ZvSystemConfig::setMOSTConfig(nullptr);
  EXPECT_EQ(builtIn, &ZvSystemConfig::getMOSTConfig());
  EXPECT_EQ(0, ZvSystemConfig::getMOSTConfig().getParameterHandling());
}

}  // namespace
