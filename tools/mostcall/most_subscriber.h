// CMostSubscribe: mostcall --subscribe. Asks an FBlock to notify this
// program of up to four functions, prints every report of them until it is
// stopped, N Status reports or the time-out, and clears the notification on
// the way out.
//
// The subscription lasts as a controller's would: when the FBlock leaves
// the registry (its process ended) or the server goes away, the program
// says so on standard error and waits; when the FBlock is back (after a
// server restart: once the client has registered again and the registry
// names it), it subscribes again and says so.
//
// The subscriber registers no device controller: the server then hands it
// only the reports addressed to it, its own notifications among them.
//
// Belongs to the thread of the event loop it runs on.
#ifndef TOOLS_MOSTCALL_MOST_SUBSCRIBER_H
#define TOOLS_MOSTCALL_MOST_SUBSCRIBER_H

#include <cstdint>
#include <vector>

#include "fbkit/runtime/most_client_impl.h"
#include "platform/basalt/zv_timer.h"
#include "tools/common/message_printer.h"
#include "tools/mostcall/function_kind_namer.h"

class CMostSubscribe : public CZvMOSTClientImpl, private IZvLogDevReportSink {
 public:
  CMostSubscribe(const char* role, uint16_t fblockKey, std::vector<uint16_t> fktIDs,
                 uint32_t timeoutMs, unsigned long count, CZvMessagePrinter& printer);
  ~CMostSubscribe() override;

  // An exit status of exit_status.h: answered when Status reports arrived
  // and the subscription ended as asked.
  int result() const;

  void responseMOSTClient(uint32_t clientID, uint16_t deviceID) override;
  void onDeviceIDUpdate(uint16_t id, ZvServices::DataStateType state) override;
  void componentDisconnected(CZvProxyBase* proxy) override;

  // Clears the notification and ends once the server has confirmed it.
  void finish();

 private:
  // The time-out, or the clearing that the server never confirmed.
  class CTimerSink : public IZvTimerConsumer {
   public:
    explicit CTimerSink(CMostSubscribe& owner) : mOwner(owner) {}
    void processEvent(const CZvTimerEvent&) override { mOwner.onTimer(); }

   private:
    CMostSubscribe& mOwner;
  };

  void subscribeWhenReady();
  void notification(uint8_t control);
  void send(uint16_t fktID, uint8_t opType, const std::vector<uint8_t>& payload);
  void onReport(const CZvMOSTMessageData& m) override;
  void onRegistryChange(const std::vector<uint16_t>& added,
                        const std::vector<uint16_t>& removed) override;
  // The FBlock cannot be reached any more: wait for it to come back.
  void lost(const char* why);
  void onTimer();

  uint16_t mFBlockKey;
  std::vector<uint16_t> mFktIDs;
  unsigned long mCount;
  CFunctionKindNamer mNamer;
  CZvMessagePrinter& mPrinter;
  CTimerSink mTimerSink;
  CZvTimer mTimer;
  unsigned long mStatusCount = 0;
  bool mSubscribed = false;
  // A subscription went out once: from then on a lost FBlock is waited for
  // instead of ending the program.
  bool mEverSubscribed = false;
  // The current subscription renews a lost one.
  bool mRenewing = false;
  // The registry names the FBlock (as far as its changes told).
  bool mFBlockListed = false;
  bool mFinishing = false;
  int mFailure = 0;  // the exit status of a refusal, 0 when none
};

#endif  // TOOLS_MOSTCALL_MOST_SUBSCRIBER_H
