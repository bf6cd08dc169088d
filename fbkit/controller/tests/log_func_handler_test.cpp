/*
 * Tests how the handler routes log-device events to its callbacks and what happens when a callback
 * is not overridden. PropertyHandler overrides three callbacks and records their names in order.
 * The fixture builds a VolumeProperty and an adapter over a capturing client. deliver wraps a bare
 * reason into an event and passes it to processEvent. The tests check four things: building a
 * handler makes it an observer of the property, and destroying it removes it. Reasons a peer can
 * cause only write a warning when not overridden. Every other reason ends the process with its own
 * text.
 */
#include <gtest/gtest.h>

#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/tests/controller_test_support.h"
#include "platform/basalt/zv_trace.h"

namespace {

using R = CZvLogDevInfoData;

// Overrides the callbacks of a property and nothing else.
class PropertyHandler : public CZvLogFuncHandler {
 public:
  using CZvLogFuncHandler::CZvLogFuncHandler;
  // Each override appends its own name, so a test can check both which callback ran and in what
  // order.
  void onStatus(const CZvLogDevInfoEvent&) override { calls.push_back("onStatus"); }
  void onGetTimeout(const CZvLogDevInfoEvent&) override { calls.push_back("onGetTimeout"); }
  void onErrorInternal(const CZvLogDevInfoEvent&) override { calls.push_back("onErrorInternal"); }
  std::vector<std::string> calls;
};

// A reason and the text it ends the process with or writes to the trace.
struct Case {
  uint32_t reason;
  const char* text;
};

class LogFuncHandlerTest : public ::testing::Test {
 protected:
  // client is declared before adapter, so it is already constructed when its address is handed to
  // the adapter here.
  LogFuncHandlerTest() : adapter(&client) {}
  void deliver(CZvLogFuncHandler& handler, uint32_t reason) {
    // The event carries only the reason; no other data is set.
    handler.processEvent(CZvLogDevInfoEvent(CZvLogDevInfoData(reason)));
  }
  CZvCapturingMOSTClient client;
  CZvMOSTAdapter adapter;
  VolumeProperty volume;
};

TEST_F(LogFuncHandlerTest, ReasonsCallTheirNamedCallbacks) {
  PropertyHandler handler(volume, adapter);
  // Construction alone registers the handler with the property passed in.
  EXPECT_TRUE(volume.isObserver(&handler));
  deliver(handler, R::REASON_GET_TIMEOUT);
  deliver(handler, R::REASON_STATUS);
  deliver(handler, R::REASON_ERROR_INTERNAL);
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"onGetTimeout", "onStatus", "onErrorInternal"}));
}

TEST_F(LogFuncHandlerTest, DestroyedHandlerLeavesItsFunction) {
  { PropertyHandler handler(volume, adapter); }
  // The handler's destructor ran at the end of the block above, and that left the property with no
  // observer at all.
  EXPECT_FALSE(volume.hasObserver());
}

// Time-outs, failed transmissions, internal errors and an FBlock's interim
// Processing reports can come from a peer or the network whatever the
// application did: without a callback they are a warning in the trace, and
// the process goes on.
TEST_F(LogFuncHandlerTest, PeerCausedEventsWithoutCallbackAreTracedAndTheProcessGoesOn) {
  const Case cases[] = {
      {R::REASON_METHOD_TIMEOUT, "CZvLogFuncHandler::onMethodTimeout not overridden"},
      {R::REASON_NOTIFICATION_TIMEOUT, "CZvLogFuncHandler::onNotificationTimeout not overridden"},
      {R::REASON_STATUS_TIMEOUT, "CZvLogFuncHandler::onStatusTimeout not overridden"},
      {R::REASON_ERROR_TRANSMISSION_CONTROL,
       "CZvLogFuncHandler::onErrorTransmissionControl not overridden"},
      {R::REASON_ABORT_TIMEOUT, "abort timed out"},
      {R::REASON_PROCESSING, "CZvLogFuncHandler::onProcessing not overridden"},
      {R::REASON_PROCESSINGACK, "CZvLogFuncHandler::onProcessingAck not overridden"},
  };
  // A plain handler with nothing overridden is reused for every reason, so each later case also
  // shows that the process survived the earlier ones.
  CZvLogFuncHandler handler(volume, adapter);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh capture per reason, filtered to the handler's trace group at Warning level, so each
    // check sees only the text its own reason wrote.
    CZvTraceCapture capture("framework_comm_most_CZvLogFuncHandler*", ZvTraceLevel::Warning);
    deliver(handler, c.reason);
    EXPECT_TRUE(capture.containsFragment(c.text));
  }
}

using LogFuncHandlerDeathTest = LogFuncHandlerTest;

TEST_F(LogFuncHandlerDeathTest, CallbacksNotOverriddenEndTheProcessWithTheirText) {
  const Case cases[] = {
      {R::REASON_ERROR, "CZvLogFuncHandler::onError not overridden"},
      {R::REASON_ARRAYWINDOW_MOVE, "CZvLogFuncHandler::onMoveArrayWindow not overridden"},
      {R::REASON_LOGDEV_CONNECTED, "CZvLogFuncHandler::processEvent: unexpected reason: 11"},
      {R::REASON_UNDEFINED, "CZvLogFuncHandler::processEvent: unexpected reason: 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case builds its own handler inside the death statement. For an unhandled reason, the
    // message ends with the reason's number, e.g. 11 for REASON_LOGDEV_CONNECTED.
    EXPECT_DEATH(
        {
          PropertyHandler handler(volume, adapter);
          deliver(handler, c.reason);
        },
        c.text);
  }
}

}  // namespace
