// The controller side of the demo FBlock's acknowledged method Seek (0x430).
// When the FBlock connects (the first time), CSeekCaller starts two
// searches, each in a session of its own with its own sender handle: the
// first runs to its ResultAck, the second is aborted at once with AbortAck
// and ends in ErrorAck "method aborted". Every report is printed.
// Everything here belongs to the thread of the demo's MOST client.
#ifndef EXAMPLES_DEMO_CONTROLLER_DEMO_SEEK_H
#define EXAMPLES_DEMO_CONTROLLER_DEMO_SEEK_H

#include <cstdint>

#include "fbkit/controller/log_dev_base.h"
#include "fbkit/controller/log_func_handler.h"
#include "fbkit/controller/log_func_method.h"

class CSeek : public CZvLogFuncMethodUnclassified {
 public:
  static constexpr uint16_t kFktID = 0x430;
  static constexpr uint8_t kMaxStation = 40;

  CSeek();
  // Opens a session and sends StartResultAck for station; the sender
  // handle, or 0xFFFF when nothing was sent.
  uint16_t start(uint8_t station);
  // The station a ResultAck named, or -1.
  int found(uint16_t handle);

  using CZvLogFuncMethod::InitializeSession;
  void InitializeSession(tSession* session) override;
  void resetSession(tSession*) override {}
};

class CSeekHandler : public CZvLogFuncHandler {
 public:
  CSeekHandler(CSeek& seek, CZvMOSTAdapter& adapter)
      : CZvLogFuncHandler(seek, adapter), mSeek(seek) {}
  void onProcessingAck(const CZvLogDevInfoEvent& event) override;
  void onResultAck(const CZvLogDevInfoEvent& event) override;
  void onErrorAck(const CZvLogDevInfoEvent& event) override;
  void onMethodTimeout(const CZvLogDevInfoEvent& event) override;
  void onErrorInternal(const CZvLogDevInfoEvent& event) override;
  void onErrorTransmissionControl(const CZvLogDevInfoEvent& event) override;

 private:
  CSeek& mSeek;
};

// Starts the two searches when the logical device first connects.
class CSeekCaller : public IZvLogDevInfoConsumer {
 public:
  CSeekCaller(CZvMOSTAdapter& adapter, CSeek& seek) : IZvLogDevInfoConsumer(adapter), mSeek(seek) {}
  void processEvent(const CZvLogDevInfoEvent& event) override;

 private:
  CSeek& mSeek;
  bool mStarted = false;
};

#endif  // EXAMPLES_DEMO_CONTROLLER_DEMO_SEEK_H
