// Platform demo: a worker thread posts events to a consumer on the main
// thread, one timer fires once and another repeatedly, and everything is
// traced. Options:
//   --count N         events the worker sends (default 5)
//   --serve PATH      serve the trace commands on a local socket meanwhile
//                     (call them with: zvtrace PATH list)
//   --linger MS       keep running this long after the work is done
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/basalt/basalt.h"
#include "platform/trace_client/trace_client.h"
#include "tools/common/tool_args.h"

namespace {

const char kTool[] = "platform_demo";
// Caps of one million events and ten minutes of lingering.
constexpr unsigned long kMaxCount = 1000000;
constexpr unsigned long kMaxLingerMs = 600000;

// The option's number, or a message naming it (false).
bool readNumberOption(const char* name, unsigned long min, unsigned long max,
                      unsigned long& value) {
  // An absent option leaves value at the caller's default and succeeds. An empty value or one
  // outside the range prints a message and fails: --count 0 is below the minimum of 1 and is
  // refused.
  if (!ZvCommandLineOptions::isOptionSet(name)) return true;
  const CZvString text = ZvCommandLineOptions::getOptionArg(name);
  if (text.isEmpty()) {
    ZvToolArgs::badArgument(kTool, "--%s needs a number", name);
    return false;
  }
  if (!ZvToolArgs::parseNumber(text.c_str(), max, value) || value < min) {
    ZvToolArgs::badArgument(kTool, "--%s '%s' is not a number from %lu to %lu", name, text.c_str(),
                            min, max);
    return false;
  }
  return true;
}

CZvTraceScopeDef gMainScope("platform_demo", "main");
CZvTraceScopeDef gWorkerScope("platform_demo", "worker");
CZvTraceScopeDef gConsumerScope("platform_demo", "consumer");

class CWorkEvent;

class IWorkConsumer : public IZvEventConsumer {
 public:
  virtual void processEvent(const CWorkEvent& event) = 0;
};

// One unit of work, sent by the worker to the consumer.
class CWorkEvent : public CZvInternalEvent {
 public:
  // This one ID serves both as the event's class and as the key deliverEvent uses to find
  // consumers.
  static const CZvClassID sWorkClassID;
  CWorkEvent(int number, CZvString text) : mNumber(number), mText(std::move(text)) {}
  const CZvClassID& getClassID() const override { return sWorkClassID; }
  // The base dispatch runs first. The static_cast then relies on every consumer registered for
  // sWorkClassID being an IWorkConsumer.
  void dispatchSelf(CZvEventDispatcher& dispatcher) override {
    CZvInternalEvent::dispatchSelf(dispatcher);
    deliverEvent(dispatcher, sWorkClassID, [this](IZvEventConsumer& consumer) {
      static_cast<IWorkConsumer&>(consumer).processEvent(*this);
    });
  }
  int number() const { return mNumber; }
  const CZvString& text() const { return mText; }

 private:
  int mNumber;
  CZvString mText;
};
const CZvClassID CWorkEvent::sWorkClassID("CWorkEvent");

class CDemoConsumer : public IWorkConsumer, public IZvTimerConsumer {
 public:
  // The timers start at construction: once after 150 ms, repeat every 100 ms.
  CDemoConsumer(int expectedEvents, uint32_t lingerMs)
      : mExpected(expectedEvents),
        mLingerMs(lingerMs),
        mOnce(*this, "once"),
        mRepeat(*this, "repeat"),
        mLinger(*this, "linger") {
    mOnce.start(150);
    mRepeat.start(100, CZvTimer::CONTINUOUSLY);
  }

  void processEvent(const CWorkEvent& event) override {
    CZvTraceScope(gConsumerScope)
        .sendFormattedMessage("event %d \"%s\" arrived on thread %lu", event.number(),
                              event.text().c_str(),
                              static_cast<unsigned long>(CZvThread::currentContextID()));
    ++mReceived;
    finishIfDone();
  }

  void processEvent(const CZvTimerEvent& event) override {
    CZvTimer& timer = event.getTimer();
    // The linger expiry only ends the loop; it is not traced and does not call finishIfDone.
    if (timer == mLinger) {
      CZvEventLoop::current().quit();
      return;
    }
    CZvTraceScope(gConsumerScope).sendFormattedMessage("timer %s fired", timer.getName().c_str());
    // The third expiry, about 300 ms in, stops repeat. mRepeats then stays at 3.
    if (timer == mRepeat && ++mRepeats == 3) {
      mRepeat.stop();
      CZvTraceScope(gConsumerScope).sendFormattedMessage("timer repeat stopped after 3 expiries");
    }
    finishIfDone();
  }

 private:
  // Finishing needs every event, three repeats and the once timer expired. mDone makes sure linger
  // starts once, even though both kinds of event call this.
  void finishIfDone() {
    if (mReceived < mExpected || mRepeats < 3 || mOnce.isRunning() || mDone) return;
    mDone = true;
    CZvTraceScope(gConsumerScope).sendFormattedMessage("all %d events and timers done", mReceived);
    mLinger.start(mLingerMs);
  }

  int mExpected;
  uint32_t mLingerMs;
  int mReceived = 0;
  int mRepeats = 0;
  bool mDone = false;
  CZvTimer mOnce;
  CZvTimer mRepeat;
  CZvTimer mLinger;
};

}  // namespace

int main(int argc, char** argv) {
  ZvCommandLineOptions::init(argc, argv);
  // Show this demo's messages unless ZV_TRACE already says otherwise.
  if (std::getenv("ZV_TRACE") == nullptr) ZvTrace::setLevels("platform_demo_*=message");
  CZvTraceHelper helper("platform_demo");

  unsigned long countValue = 5;
  unsigned long lingerValue = 0;
  if (!readNumberOption("count", 1, kMaxCount, countValue) ||
      !readNumberOption("linger", 0, kMaxLingerMs, lingerValue)) {
    return 2;
  }
  // Both casts are safe because the values are bounded by kMaxCount and kMaxLingerMs.
  const int count = static_cast<int>(countValue);
  const uint32_t lingerMs = static_cast<uint32_t>(lingerValue);
  // --serve with no path is an error. Without --serve, the path is empty and no server starts.
  if (ZvCommandLineOptions::isOptionSet("serve") &&
      ZvCommandLineOptions::getOptionArg("serve").isEmpty()) {
    return ZvToolArgs::badArgument(kTool, "--serve needs a PATH");
  }
  const CZvString socketPath = ZvCommandLineOptions::getOptionArg("serve");
  if (!socketPath.isEmpty()) {
    if (!ZvTraceServer::start(socketPath.c_str())) {
      CZvTraceScope(gMainScope)
          .sendFormattedError("cannot serve trace commands on %s", socketPath.c_str());
      std::fprintf(stderr, "platform_demo: cannot serve trace commands on '%s'\n",
                   socketPath.c_str());
      return 1;
    }
    CZvTraceScope(gMainScope)
        .sendFormattedMessage("serving trace commands on %s", socketPath.c_str());
  }

  CZvTraceScope(gMainScope)
      .sendFormattedMessage("main thread %lu, sending %d events from a worker",
                            static_cast<unsigned long>(CZvThread::currentContextID()), count);
  CDemoConsumer consumer(count, lingerMs);
  // count is captured by value; consumer lives until after join.
  std::thread worker([&consumer, count] {
    for (int i = 1; i <= count; ++i) {
      auto* event = new CWorkEvent(i, CZvString::formatted("work item %d", i));
      event->setTarget(&consumer);
      CZvTraceScope(gWorkerScope)
          .sendFormattedMessage("worker thread %lu sends event %d",
                                static_cast<unsigned long>(CZvThread::currentContextID()), i);
      event->send();
    }
  });
  // Returns only after the linger timer calls quit. That needs all events received, so the worker
  // has sent them all by then.
  CZvEventLoop::current().run();
  // A std::thread must be joined before it is destroyed, or the program terminates.
  worker.join();
  ZvTraceServer::stop();
  CZvTraceScope(gMainScope).sendFormattedMessage("demo finished");
  return 0;
}
