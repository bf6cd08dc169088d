// The FBlock-side handler: reasons reach their callbacks; a callback that
// is not overridden, or a reason the handler does not know, ends the process.
#include <gtest/gtest.h>

#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_prop_single.h"
#include "fbkit/fblock/tests/property_test_support.h"
#include "fbkit/params/para_number.h"

namespace {

using namespace ZvMOSTTypes;
using Reason = CZvDeviceInfoData::Reason;

class SetGetHandler : public CZvFunctionHandler {
 public:
  using CZvFunctionHandler::CZvFunctionHandler;
  void onSet(const CZvDeviceInfoEvent& e) override { seen.push_back(e.getData().reason); }
  void onGet(const CZvDeviceInfoEvent& e) override { seen.push_back(e.getData().reason); }
  std::vector<uint32_t> seen;
};

struct HandlerFixture {
  HandlerFixture()
      : status(uint8_t{1}, uint8_t{0}, uint8_t{9}),
        property(0x400, &status, &status, &status, &status, &status) {
    bench.device->addFunction(&property);
    property.setAutomatic(false);
  }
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
  auto handler = std::make_unique<SetGetHandler>(f.property, f.bench.adapter);
  f.bench.command(0x400, OPTYPE_SET, {3});
  f.bench.command(0x400, OPTYPE_GET, {});
  CZvEventLoop::current().runUntilIdle();
  EXPECT_EQ(handler->seen, (std::vector<uint32_t>{Reason::REASON_SET, Reason::REASON_GET}));

  handler.reset();
  EXPECT_TRUE(f.property.getObservers().empty());
  f.bench.command(0x400, OPTYPE_SET, {3});
  CZvEventLoop::current().runUntilIdle();  // nobody left to call
}

using FunctionHandlerDeathTest = ::testing::Test;

TEST(FunctionHandlerDeathTest, ACallbackThatIsNotOverriddenEndsTheProcess) {
  EXPECT_DEATH(
      {
        HandlerFixture f;
        SetGetHandler handler(f.property, f.bench.adapter);
        f.bench.command(0x400, OPTYPE_SETGET, {3});
        CZvEventLoop::current().runUntilIdle();
      },
      "TZvFuncionHandler::onSetGet not overridden");
  EXPECT_DEATH(
      {
        HandlerFixture f;
        SetGetHandler handler(f.property, f.bench.adapter);
        f.post(Reason::REASON_ERROR_AUTOSTATUS, &handler);
      },
      "TZvFuncionHandler::onErrorAutoStatus not overridden");
}

TEST(FunctionHandlerDeathTest, AReasonOutsideTheTableEndsTheProcess) {
  EXPECT_DEATH(
      {
        HandlerFixture f;
        SetGetHandler handler(f.property, f.bench.adapter);
        f.post(Reason::REASON_DEVICE_DEACTIVATED, &handler);
      },
      "TZvFuncionHandler::processEvent: unexpected reason: 13");
}

}  // namespace
