// The FBlock-side handler: reasons reach their callbacks; a command callback
// that is not overridden, or a reason the handler does not know, ends the
// process; what a peer or the network causes is traced and the process goes on.
#include <gtest/gtest.h>

#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/fblock/tests/property_test_support.h"
#include "fbkit/params/para_number.h"
#include "platform/basalt/zv_trace.h"

namespace {

using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;

// Only onSet and onGet are overridden, and each records the event's reason in seen in arrival
// order. Every other callback stays with the base class, and the death tests below depend on that.
class SetGetHandler : public CZvFunctionHandler {
 public:
  using CZvFunctionHandler::CZvFunctionHandler;
  void onSet(const CZvDeviceInfoEvent& e) override { seen.push_back(e.getData().reason); }
  void onGet(const CZvDeviceInfoEvent& e) override { seen.push_back(e.getData().reason); }
  std::vector<uint32_t> seen;
};

// The status number starts at 1 within 0..9 and serves as all five parameter lists of property
// 0x400. The property is added to the bench's device, so the bench's commands reach it.
struct HandlerFixture {
  HandlerFixture()
      : status(uint8_t{1}, uint8_t{0}, uint8_t{9}),
        property(0x400, &status, &status, &status, &status, &status) {
    bench.device->addFunction(&property);
    property.setAutomatic(false);
  }
  // Builds an event from a bare reason and hands it straight to the consumer, without going
  // through the bench's command path. It then drains the loop, so the handler has already run when
  // the caller checks traces. This is how reasons with no OPType of their own are reached.
  void post(Reason reason, IZvDeviceInfoConsumer* to) {
    CZvDeviceInfoData data(reason);
    CZvDeviceInfoEvent::sendTo(to, data);
    CZvEventLoop::current().runUntilIdle();
  }
  CPropertyBench bench;
  CZvParaNumber status;
  CZvFunctionPropSingle property;
};

TEST(FunctionHandlerTest, CommandsReachTheirCallbacksAndADestroyedHandlerNoLonger) {
  HandlerFixture f;
  // Constructing the handler on the property registers it as an observer; the observer check after
  // reset shows that destruction undoes this.
  auto handler = std::make_unique<SetGetHandler>(f.property, f.bench.adapter);
  f.bench.command(0x400, OPTYPE_SET, {3});
  f.bench.command(0x400, OPTYPE_GET, {});
  // Both commands only queue events. Draining the loop delivers them in command order, so seen
  // holds Set before Get.
  CZvEventLoop::current().runUntilIdle();
  EXPECT_EQ(handler->seen, (std::vector<uint32_t>{Reason::REASON_SET, Reason::REASON_GET}));

  handler.reset();
  // An empty observer list is what lets the following Set run without a callback target left
  // behind.
  EXPECT_TRUE(f.property.getObservers().empty());
  f.bench.command(0x400, OPTYPE_SET, {3});
  CZvEventLoop::current().runUntilIdle();  // nobody left to call
}

// A subscriber that died without clearing: the Status to it comes back
// undelivered. The handler has no callback for that, and the FBlock goes on.
TEST(FunctionHandlerTest, AStatusThatCannotBeDeliveredIsTracedAndTheFBlockGoesOn) {
  HandlerFixture f;
  f.property.setAutomatic(true);
  SetGetHandler handler(f.property, f.bench.adapter);
  // The capture collects Warning-level traces from every channel matching the pattern, and only
  // while it exists.
  CZvTraceCapture capture("framework_comm_most_CZvFunctionHandler*", ZvTraceLevel::Warning);
  // A Status from 0x0101 whose transmission failed for lack of a receiver reaches the handler as a
  // transmission-control error.
  f.bench.command(0x400, OPTYPE_STATUS, {9}, 0x0101,
                  DSYSMOSTTypes::TRANSMISSION_FAILED_NO_RECEIVER);
  CZvEventLoop::current().runUntilIdle();
  EXPECT_TRUE(
      capture.containsFragment("TZvFuncionHandler::onErrorTransmissionControl not overridden"));
  // Still serving.
  f.bench.command(0x400, OPTYPE_SET, {4});
  CZvEventLoop::current().runUntilIdle();
  // A later Set still reaching onSet shows the failed Status left the handler working.
  EXPECT_EQ(handler.seen.back(), static_cast<uint32_t>(Reason::REASON_SET));
}

TEST(FunctionHandlerTest, PeerCausedEventsWithoutCallbackAreTraced) {
  // The first four expected texts are the base class's "not overridden" traces. The session-exists
  // reason is traced with a message of its own instead.
  const std::pair<Reason, const char*> cases[] = {
      {Reason::REASON_ERROR_INTERNAL, "TZvFuncionHandler::onErrorInternal not overridden"},
      {Reason::REASON_ERROR_AUTOSTATUS, "TZvFuncionHandler::onErrorAutoStatus not overridden"},
      {Reason::REASON_ERROR_INVALID_SESSION,
       "TZvFuncionHandler::onErrorInvalidSession not overridden"},
      {Reason::REASON_ERROR_TRANSMISSION_CONTROL,
       "TZvFuncionHandler::onErrorTransmissionControl not overridden"},
      {Reason::REASON_ERROR_SESSION_EXISTS, "a session with this sender handle is still open"},
  };
  HandlerFixture f;
  SetGetHandler handler(f.property, f.bench.adapter);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    // A fresh capture for each case keeps a trace from an earlier reason from satisfying a later
    // case.
    CZvTraceCapture capture("framework_comm_most_CZvFunctionHandler*", ZvTraceLevel::Warning);
    f.post(c.first, &handler);
    EXPECT_TRUE(capture.containsFragment(c.second));
  }
}

using FunctionHandlerDeathTest = ::testing::Test;

TEST(FunctionHandlerDeathTest, ACallbackThatIsNotOverriddenEndsTheProcess) {
  // EXPECT_DEATH runs the block in a child process, so the fixture is built inside it. SetGet
  // reaches onSetGet, which SetGetHandler does not override.
  EXPECT_DEATH(
      {
        HandlerFixture f;
        SetGetHandler handler(f.property, f.bench.adapter);
        f.bench.command(0x400, OPTYPE_SETGET, {3});
        CZvEventLoop::current().runUntilIdle();
      },
      "TZvFuncionHandler::onSetGet not overridden");
  // Start has no OPType on a property, so the reason is posted directly to reach the
  // non-overridden onStart.
  EXPECT_DEATH(
      {
        HandlerFixture f;
        SetGetHandler handler(f.property, f.bench.adapter);
        f.post(Reason::REASON_START, &handler);
      },
      "TZvFuncionHandler::onStart not overridden");
}

TEST(FunctionHandlerDeathTest, AReasonOutsideTheTableEndsTheProcess) {
  // The handler has no entry for this reason, and the death message carries the reason as a
  // number.
  EXPECT_DEATH(
      {
        HandlerFixture f;
        SetGetHandler handler(f.property, f.bench.adapter);
        f.post(Reason::REASON_DEVICE_DEACTIVATED, &handler);
      },
      "TZvFuncionHandler::processEvent: unexpected reason: 13");
}

}  // namespace
