/*
 * Runs ZvPlainSyscall's send, sendmsg, recv and epollWait on a Unix stream socket pair whose
 * receiving end is watched by epoll. Each fixture run gets fresh descriptors, so one test's closes
 * cannot affect the other. One test follows data from both send forms to the reader; the other
 * checks that failures return -1 and set errno as the C library would.
 */
#include <gtest/gtest.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/basalt/zv_plain_syscall.h"

namespace {

// The direct calls must give what the C library's wrappers give: a wrong
// system call number on one architecture would show here (the tests also run
// on the unit's processor).
class PlainSyscallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, mPair), 0);
    mEpoll = epoll_create1(EPOLL_CLOEXEC);
    ASSERT_GE(mEpoll, 0);
    epoll_event watch{};
    watch.events = EPOLLIN;
    // The tag 7 comes back in the event's data, which identifies the descriptor that became
    // readable.
    watch.data.u32 = 7;
    ASSERT_EQ(epoll_ctl(mEpoll, EPOLL_CTL_ADD, mPair[1], &watch), 0);
  }
  void TearDown() override {
    // A test that closes a descriptor itself stores -1 in its slot, so this close then just fails
    // with EBADF.
    close(mPair[0]);
    close(mPair[1]);
    close(mEpoll);
  }
  int mPair[2] = {-1, -1};
  int mEpoll = -1;
};

TEST_F(PlainSyscallTest, BytesSentInOneOrTwoPartsArriveAndWakeTheWaiter) {
  epoll_event events[2];
  // A zero timeout only polls: with nothing sent, no event is ready.
  EXPECT_EQ(ZvPlainSyscall::epollWait(mEpoll, events, 2, 0), 0);  // nothing yet

  const char head[] = "head";
  char tail[] = "tail";
  EXPECT_EQ(ZvPlainSyscall::send(mPair[0], head, 4, MSG_NOSIGNAL), 4);
  iovec parts[2] = {{const_cast<char*>(head), 4}, {tail, 4}};
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  EXPECT_EQ(ZvPlainSyscall::sendmsg(mPair[0], &message, MSG_NOSIGNAL), 8);

  ASSERT_EQ(ZvPlainSyscall::epollWait(mEpoll, events, 2, 10000), 1);
  EXPECT_EQ(events[0].data.u32, 7u);
  char got[16] = {};
  // A stream socket joins the 4 bytes from send and the 8 from sendmsg, so one recv returns all 12
  // in order.
  EXPECT_EQ(ZvPlainSyscall::recv(mPair[1], got, sizeof got, 0), 12);
  EXPECT_EQ(std::memcmp(got, "headheadtail", 12), 0);
  // Nothing is left, so a non-blocking recv fails with EAGAIN.
  EXPECT_EQ(ZvPlainSyscall::recv(mPair[1], got, sizeof got, MSG_DONTWAIT), -1);
  EXPECT_EQ(errno, EAGAIN);
}

TEST_F(PlainSyscallTest, FailuresComeBackAsMinusOneAndErrno) {
  close(mPair[1]);
  mPair[1] = -1;
  const char byte = 1;
  // errno is cleared before each call so that each check sees the value set by that call.
  errno = 0;
  // With the peer closed the send fails with EPIPE, and MSG_NOSIGNAL keeps SIGPIPE from ending the
  // test process.
  EXPECT_EQ(ZvPlainSyscall::send(mPair[0], &byte, 1, MSG_NOSIGNAL), -1);
  EXPECT_EQ(errno, EPIPE);
  char got = 0;
  errno = 0;
  EXPECT_EQ(ZvPlainSyscall::recv(-1, &got, 1, 0), -1);
  EXPECT_EQ(errno, EBADF);
  epoll_event events[1];
  errno = 0;
  EXPECT_EQ(ZvPlainSyscall::epollWait(-1, events, 1, 0), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
