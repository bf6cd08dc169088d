// Seek (0x430), the demo FBlock's long-running acknowledged method. A
// StartResultAck carries the station to look for (0 to 40); the FBlock
// answers at once with ProcessingAck and, a search time later (a timer of
// the event loop, kSeekMs unless told otherwise), with ResultAck carrying
// the station found. An AbortAck ends
// the search of that sender handle with ErrorAck "method aborted".
// Belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_FBLOCK_DEMO_METHOD_H
#define EXAMPLES_DEMO_FBLOCK_DEMO_METHOD_H

#include <cstdint>
#include <map>
#include <memory>

#include "fbkit/fblock/function_handler.h"
#include "fbkit/fblock/function_method_unclassified.h"
#include "platform/basalt/zv_timer.h"

class CZvDeviceBase;

class CDemoSeekMethod : public CZvFunctionMethodUnclassified {
 public:
  static constexpr uint16_t kFktID = 0x430;
  static constexpr uint8_t kMaxStation = 40;

  CDemoSeekMethod();

 protected:
  // Each session gets its station: read from the StartResultAck, written
  // back in the ResultAck.
  void InitializeSession(tSession& session) override;
};

class CDemoSeekHandler : public CZvFunctionHandler, private IZvTimerConsumer {
 public:
  static constexpr uint32_t kSeekMs = 400;

  CDemoSeekHandler(CDemoSeekMethod& method, CZvMOSTAdapter& adapter, uint32_t seekMs = kSeekMs);
  ~CDemoSeekHandler() override;

  void onStartResultAck(const CZvDeviceInfoEvent& event) override;
  void onAbortAck(const CZvDeviceInfoEvent& event) override;
  void onErrorTransmissionControl(const CZvDeviceInfoEvent& event) override;
  void onErrorInternal(const CZvDeviceInfoEvent& event) override;
  void onErrorInvalidSession(const CZvDeviceInfoEvent& event) override;

 private:
  void processEvent(const CZvTimerEvent& event) override;
  using CZvFunctionHandler::processEvent;

  CDemoSeekMethod& mMethod;
  uint32_t mSeekMs;
  // The searches in progress, by session handle.
  std::map<uint64_t, std::unique_ptr<CZvTimer>> mSearches;
};

#endif  // EXAMPLES_DEMO_FBLOCK_DEMO_METHOD_H
