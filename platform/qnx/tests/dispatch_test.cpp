/*
 * These tests exercise the dispatch handle through its public calls only. Select attachments on
 * socket pairs are recorded by a callback, pulses are sent from another thread through a
 * connection, and a signal interrupts the blocking wait. Each test gets a fresh handle, a context
 * and two socket pairs. runOne blocks for one event and runs exactly one handler, so the recorder
 * gains at most one report per call. Together the tests pin down level-triggered re-reporting with
 * REARM, one-shot attachments without it, reporting only the requested conditions, dropping events
 * already fetched for a detached descriptor, descriptor number reuse, hangup as readable, and the
 * errno values of misuse.
 */
#include "platform/qnx/dispatch.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace {

struct Report {
  int fd;
  unsigned flags;
};

struct Recorder {
  std::vector<Report> reports;
};

// The handle passed to select_attach is a Recorder; each callback appends the descriptor and the
// flags it was reported with.
int recordSelect(qnx::dispatch_context_t*, int fd, unsigned flags, void* handle) {
  auto* recorder = static_cast<Recorder*>(handle);
  recorder->reports.push_back(Report{fd, flags});
  return 0;
}

class DispatchTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the test early; the socket ends start as -1 and are only replaced on
  // success.
  void SetUp() override {
    dpp_ = qnx::dispatch_create();
    ASSERT_NE(dpp_, nullptr);
    ctp_ = qnx::dispatch_context_alloc(dpp_);
    ASSERT_NE(ctp_, nullptr);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pairA_), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pairB_), 0);
  }
  void TearDown() override {
    // Ends set to -1 are skipped, so a test that closes an end itself marks it -1 to avoid a
    // second close.
    for (int fd : {pairA_[0], pairA_[1], pairB_[0], pairB_[1]}) {
      if (fd >= 0) close(fd);
    }
    qnx::dispatch_context_free(ctp_);
    qnx::dispatch_destroy(dpp_);
  }
  // Blocks for one event and runs it.
  void runOne() {
    // dispatch_block returns the context it was given once an event is received, and
    // dispatch_handler returns 0 after running that event's callback.
    ASSERT_EQ(qnx::dispatch_block(ctp_), ctp_);
    ASSERT_EQ(qnx::dispatch_handler(ctp_), 0);
  }

  qnx::dispatch_t* dpp_ = nullptr;
  qnx::dispatch_context_t* ctp_ = nullptr;
  int pairA_[2] = {-1, -1};
  int pairB_[2] = {-1, -1};
  Recorder recorder_;
};

TEST_F(DispatchTest, RearmedAttachmentKeepsReportingWhileReady) {
  ASSERT_EQ(qnx::select_attach(dpp_, pairA_[0], qnx::SELECT_FLAG_READ | qnx::SELECT_FLAG_REARM,
                               recordSelect, &recorder_),
            0);
  ASSERT_EQ(write(pairA_[1], "x", 1), 1);
  runOne();
  // The second report carries only the READ flag, even though the socket is also writable, because
  // only READ was requested.
  runOne();  // the byte was not read: level-triggered, so it is reported again
  ASSERT_EQ(recorder_.reports.size(), 2u);
  EXPECT_EQ(recorder_.reports[1].fd, pairA_[0]);
  EXPECT_EQ(recorder_.reports[1].flags, qnx::SELECT_FLAG_READ);
}

// Without REARM the attachment is removed once it reports, so a later detach fails with EINVAL.
TEST_F(DispatchTest, AttachmentWithoutRearmReportsOnce) {
  ASSERT_EQ(qnx::select_attach(dpp_, pairA_[0], qnx::SELECT_FLAG_READ, recordSelect, &recorder_),
            0);
  ASSERT_EQ(write(pairA_[1], "x", 1), 1);
  runOne();
  EXPECT_EQ(qnx::select_detach(dpp_, pairA_[0]), -1) << "already dropped after its report";
  EXPECT_EQ(errno, EINVAL);
}

// After the write the socket is both readable and writable. Reattaching for WRITE alone must
// report only WRITE, not the pending READ; reattaching for both reports both flags in one
// callback. That makes two reports in total.
TEST_F(DispatchTest, ReattachWithNewFlagsReportsOnlyTheNewCondition) {
  const unsigned rearm = qnx::SELECT_FLAG_REARM;
  ASSERT_EQ(
      qnx::select_attach(dpp_, pairA_[0], qnx::SELECT_FLAG_READ | rearm, recordSelect, &recorder_),
      0);
  ASSERT_EQ(write(pairA_[1], "x", 1), 1);  // readable and writable from now on
  ASSERT_EQ(qnx::select_detach(dpp_, pairA_[0]), 0);
  ASSERT_EQ(
      qnx::select_attach(dpp_, pairA_[0], qnx::SELECT_FLAG_WRITE | rearm, recordSelect, &recorder_),
      0);
  runOne();
  ASSERT_EQ(qnx::select_detach(dpp_, pairA_[0]), 0);
  ASSERT_EQ(
      qnx::select_attach(dpp_, pairA_[0], qnx::SELECT_FLAG_READ | qnx::SELECT_FLAG_WRITE | rearm,
                         recordSelect, &recorder_),
      0);
  runOne();
  ASSERT_EQ(recorder_.reports.size(), 2u);
  EXPECT_EQ(recorder_.reports[0].flags, qnx::SELECT_FLAG_WRITE);
  EXPECT_EQ(recorder_.reports[1].flags, qnx::SELECT_FLAG_READ | qnx::SELECT_FLAG_WRITE);
}

// Both sockets are ready, so one wait fetches two events. Which one runs first is not fixed, so
// the test learns it from the first report and detaches the other. The second runOne must then
// report the first socket again (REARM, still readable), not the detached one.
TEST_F(DispatchTest, EventsFetchedForADetachedDescriptorAreDropped) {
  const unsigned flags = qnx::SELECT_FLAG_READ | qnx::SELECT_FLAG_REARM;
  ASSERT_EQ(qnx::select_attach(dpp_, pairA_[0], flags, recordSelect, &recorder_), 0);
  ASSERT_EQ(qnx::select_attach(dpp_, pairB_[0], flags, recordSelect, &recorder_), 0);
  ASSERT_EQ(write(pairA_[1], "x", 1), 1);
  ASSERT_EQ(write(pairB_[1], "x", 1), 1);
  // Both events are fetched by one wait; the second is detached before its turn.
  runOne();
  const int first = recorder_.reports.at(0).fd;
  const int second = first == pairA_[0] ? pairB_[0] : pairA_[0];
  ASSERT_EQ(qnx::select_detach(dpp_, second), 0);
  runOne();  // only the first one is still attached
  ASSERT_EQ(recorder_.reports.size(), 2u);
  EXPECT_EQ(recorder_.reports[1].fd, first);
}

// After a detach and a close, the same descriptor number, now a different socket, must attach and
// report exactly once.
TEST_F(DispatchTest, DescriptorNumberReusedAfterCloseCanBeAttachedAgain) {
  const unsigned flags = qnx::SELECT_FLAG_READ | qnx::SELECT_FLAG_REARM;
  const int fd = pairA_[0];
  ASSERT_EQ(qnx::select_attach(dpp_, fd, flags, recordSelect, &recorder_), 0);
  ASSERT_EQ(qnx::select_detach(dpp_, fd), 0);
  close(pairA_[0]);
  close(pairA_[1]);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pairA_), 0);
  ASSERT_EQ(pairA_[0], fd) << "the lowest free number is reused";
  ASSERT_EQ(qnx::select_attach(dpp_, fd, flags, recordSelect, &recorder_), 0);
  ASSERT_EQ(write(pairA_[1], "x", 1), 1);
  runOne();
  ASSERT_EQ(recorder_.reports.size(), 1u);
  EXPECT_EQ(recorder_.reports[0].fd, fd);
}

// Closing the peer hangs up the socket; this is reported as READ, and only once, because REARM is
// not set.
TEST_F(DispatchTest, HangupIsReportedAsReadable) {
  ASSERT_EQ(qnx::select_attach(dpp_, pairA_[0], qnx::SELECT_FLAG_READ, recordSelect, &recorder_),
            0);
  close(pairA_[1]);
  pairA_[1] = -1;
  runOne();
  ASSERT_EQ(recorder_.reports.size(), 1u);
  EXPECT_EQ(recorder_.reports[0].flags, qnx::SELECT_FLAG_READ);
}

TEST_F(DispatchTest, MisuseIsRefusedWithErrno) {
  // dup then close yields a descriptor number that is no longer open.
  const int closedFd = dup(pairA_[0]);
  close(closedFd);
  struct Case {
    int fd;
    unsigned flags;
    int expectedErrno;
  } cases[] = {
      {closedFd, qnx::SELECT_FLAG_READ, EBADF},
      {-1, qnx::SELECT_FLAG_READ, EINVAL},
      {pairA_[0], qnx::SELECT_FLAG_REARM, EINVAL},  // nothing to watch
  };
  for (const Case& c : cases) {
    errno = 0;
    EXPECT_EQ(qnx::select_attach(dpp_, c.fd, c.flags, recordSelect, &recorder_), -1) << c.fd;
    EXPECT_EQ(errno, c.expectedErrno) << c.fd;
  }
  ASSERT_EQ(qnx::select_attach(dpp_, pairA_[0], qnx::SELECT_FLAG_READ, recordSelect, &recorder_),
            0);
  // A second attach of an attached descriptor fails with EBUSY. Detaching a descriptor that was
  // never attached fails. dispatch_handler without a received event returns -1.
  EXPECT_EQ(qnx::select_attach(dpp_, pairA_[0], qnx::SELECT_FLAG_READ, recordSelect, &recorder_),
            -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(qnx::select_detach(dpp_, pairB_[0]), -1);
  EXPECT_EQ(qnx::dispatch_handler(ctp_), -1) << "no event was received";
}

struct PulseLog {
  std::vector<std::pair<int, uintptr_t>> pulses;
};

// The handle is a PulseLog; each pulse's code and value are appended in the order they are
// delivered.
int recordPulse(qnx::dispatch_context_t*, int code, uintptr_t value, void* handle) {
  static_cast<PulseLog*>(handle)->pulses.emplace_back(code, value);
  return 0;
}

// PULSE_CODE_ALLOCATE yields a free code no lower than PULSE_CODE_MINAVAIL. The sender thread is
// joined before dispatching, so all three pulses are queued first and must come out in send order,
// 1, 2, 3. Sending on a detached connection fails with EINVAL, and attaching an already-attached
// code fails with EBUSY.
TEST_F(DispatchTest, PulsesFromAnotherThreadArriveInOrder) {
  PulseLog log;
  const int code = qnx::pulse_attach(dpp_, qnx::PULSE_CODE_ALLOCATE, recordPulse, &log);
  ASSERT_GE(code, qnx::PULSE_CODE_MINAVAIL);
  const int coid = qnx::message_connect(dpp_);
  ASSERT_GT(coid, 0);
  std::thread sender([&] {
    for (uintptr_t value = 1; value <= 3; ++value) qnx::pulse_send(coid, -1, code, value);
  });
  sender.join();
  for (int i = 0; i < 3; ++i) runOne();
  ASSERT_EQ(log.pulses.size(), 3u);
  for (uintptr_t i = 0; i < 3; ++i) EXPECT_EQ(log.pulses[i], std::make_pair(code, i + 1));

  EXPECT_EQ(qnx::connect_detach(coid), 0);
  EXPECT_EQ(qnx::pulse_send(coid, -1, code, 9), -1) << "connection is closed";
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(qnx::pulse_attach(dpp_, code, recordPulse, &log), -1);
  EXPECT_EQ(errno, EBUSY);
}

void ignoreSignal(int) {}

// The handler is installed without SA_RESTART so the wait returns with EINTR. The signal is
// repeated every 5 ms because a single one could arrive before the thread has entered
// dispatch_block. The previous action is restored afterwards.
TEST_F(DispatchTest, SignalInterruptsTheWaitWithEintr) {
  struct sigaction action {};
  action.sa_handler = ignoreSignal;  // no SA_RESTART: the wait must come back
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
  std::atomic<bool> done{false};
  std::atomic<int> result{0};
  std::atomic<int> error{0};
  std::thread waiter([&] {
    // errno is per thread, so it is captured inside the waiting thread right after the call.
    result = qnx::dispatch_block(ctp_) == nullptr ? -1 : 0;
    error = errno;
    done = true;
  });
  const pthread_t handle = waiter.native_handle();
  while (!done) {
    pthread_kill(handle, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  waiter.join();
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, EINTR);
}

}  // namespace
