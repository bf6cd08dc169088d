// CMostCall: one MOST command of mostcall, sent once the client is
// registered, and the wait for its final answer (Processing and
// ProcessingAck do not end it). What is sent and received goes through one
// printer (text, spy or JSON).
//
// Belongs to the thread of the event loop it runs on.
#ifndef TOOLS_MOSTCALL_MOST_CALL_H
#define TOOLS_MOSTCALL_MOST_CALL_H

#include <cstdint>

#include "fbkit/runtime/most_client_impl.h"
#include "platform/basalt/zv_timer.h"
#include "tools/common/message_printer.h"

class CMostCall : public CZvMOSTClientImpl, private IZvLogDevReportSink {
 public:
  CMostCall(const char* role, DSYSMOSTTypes::MessageType command, uint32_t timeoutMs,
            CZvMessagePrinter& printer);
  ~CMostCall() override;

  // An exit status of exit_status.h.
  int result() const { return mResult; }

  void responseMOSTClient(uint32_t clientID, uint16_t deviceID) override;
  void onDeviceIDUpdate(uint16_t id, ZvServices::DataStateType state) override;
  void onRegistryUpdate(const DSYSMOSTTypes::Registry& entries,
                        ZvServices::DataStateType state) override;
  // A report this program sent (an OPType of 9 or more given on the command
  // line) that bounces goes to the FBlock side of the client, which this
  // program does not have; it is taken here so that the failure ends the
  // wait at once.
  void informationProcessMessage(const DSYSMOSTTypes::MessageType& msg) override;

 private:
  class CTimeout : public IZvTimerConsumer {
   public:
    void processEvent(const CZvTimerEvent&) override;
  };

  bool isInstAny() const;
  uint16_t commandKey() const;
  void registerAsController();
  void sendWhenReady();
  void onReport(const CZvMOSTMessageData& m) override;
  void finish(int result);

  DSYSMOSTTypes::MessageType mCommand;
  CZvMessagePrinter& mPrinter;
  CTimeout mTimeout;
  CZvTimer mTimer;
  bool mSent = false;
  bool mInstancesKnown = false;
  bool mResponded = false;
  bool mExternalNode = false;
  bool mControllerRegistered = false;
  int mResult;
};

#endif  // TOOLS_MOSTCALL_MOST_CALL_H
