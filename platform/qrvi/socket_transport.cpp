#include "platform/qrvi/socket_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/basalt/zv_plain_syscall.h"
#include "platform/basalt/zv_thread_slot.h"
#include "platform/basalt/zv_trace.h"
#include "platform/qrvi/control_codec.h"
#include "platform/qrvi/local_connection.h"
#include "platform/qrvi/proxy_base.h"
#include "platform/qrvi/qrvi_stream.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_frame.h"
#include "platform/qrvi/stub_base.h"

namespace {

CZvTraceScopeDef gTrace("sys_qrvi_SocketTransport", "");

std::atomic<uint32_t> gRetryMs{20};
std::atomic<uint32_t> gHandshakeTimeoutMs{CZvSocketTransport::kDefaultHandshakeTimeoutMs};
std::atomic<size_t> gSendBacklogLimit{CZvSocketTransport::kDefaultSendBacklogLimit};
std::atomic<uint32_t> gMaxConnections{CZvSocketTransport::kDefaultMaxConnectionsPerServer};
std::atomic<uint32_t> gMaxPendingHandshakes{CZvSocketTransport::kDefaultMaxPendingHandshakes};
// What the owner's thread takes from a socket at once. A peer that floods
// gets no further than the socket buffers while the owner is busy, and
// between two messages the owner's other work has its turn.
constexpr size_t kReceiveChunk = 64 * 1024;

// The room a thread receives into, made once per thread on the heap. On the
// stack it would lie under every handler the message reaches, 64 KiB deep
// into a thread whose stack an application may have made small. Nested
// receives (a handler that runs the loop) share it: a receive is done with
// its bytes before it dispatches them.
struct SReceiveRoom {
  SReceiveRoom() {}  // left uninitialised: a receive writes what it reads
  uint8_t bytes[kReceiveChunk];
};

const char kPrefix[] = "zvqrvi.";

uint64_t nowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

// One socket connection. Until the handshake is done the I/O thread reads
// it; then the owner's thread does, and closes it. Other threads only send
// on it or shut it down.
class CZvSocketTransport::Connection : public IZvServiceLink {
 public:
  enum State { HANDSHAKE, OPEN };

  Connection(int fd, bool serverSide) : mFd(fd), mServerSide(serverSide) {
    deadlineMs.store(nowMs() + gHandshakeTimeoutMs.load());
    assembler.setMaxBody(ZvServices::kMaxHandshakeBody);
  }

  bool sendFrame(const SZvServiceFrame& frame) override {
    // Header and body leave in one call from where they lie.
    uint8_t header[ZvServices::kFrameHeaderSize];
    ZvEncodeServiceFrameHeader(frame, header);
    return sendParts(header, sizeof header, frame.body.data(), frame.body.size());
  }

  void close() override {
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (!mClosed && !mShutDown && !mCloseWhenDrained) {
      // What a dispatch deferred still goes out before the end.
      if (!mOut.empty()) flushLocked();
      if (mShutDown) return;
      if (waitingLocked() > 0) {
        // The I/O thread hands the peer the rest, then shuts down; a peer
        // that does not read loses it after a while.
        mCloseWhenDrained = true;
        mStallClock = false;
        mEnding.store(true);
        deadlineMs.store(nowMs() + kCloseDrainTimeoutMs);
        CZvSocketTransport::instance().wake();
        return;
      }
      ::shutdown(mFd, SHUT_RDWR);
      mShutDown = true;
      mEnding.store(true);
    }
  }

  bool isCrossProcess() const override { return true; }

  // Shut down or closing: no longer counts against its server's limit.
  bool isEnding() const { return mEnding.load(); }

  // One frame: |head| then |tail| (which may be empty).
  bool sendParts(const uint8_t* head, size_t headSize, const uint8_t* tail, size_t tailSize) {
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (mClosed || mShutDown || mCloseWhenDrained) return false;
    SendBatch* batch = tBatch;
    if (!mOut.empty()) {
      // Behind what waits already, in order.
      mOut.insert(mOut.end(), head, head + headSize);
      mOut.insert(mOut.end(), tail, tail + tailSize);
      return batch != nullptr || flushLocked();
    }
    if (batch != nullptr && mSentInBatch == batch->id) {
      // The second and later frames of one dispatch to this peer (a burst
      // of answers to one request) leave together when the dispatch is over.
      mOut.assign(head, head + headSize);
      mOut.insert(mOut.end(), tail, tail + tailSize);
      std::shared_ptr<Connection> me = std::static_pointer_cast<Connection>(self.lock());
      batch->dirty.push_back(me);
      // A handler that runs the loop itself (to wait for an answer) must
      // not wait for its own deferred frames: the loop sends them first.
      std::weak_ptr<Connection> weak = me;
      CZvEventLoop::current().postTask([weak] {
        if (std::shared_ptr<Connection> c = weak.lock()) c->flush();
      });
      return true;
    }
    // The first frame to each peer leaves at once: a report for many
    // listeners reaches each of them without a deferred copy and task.
    if (batch != nullptr) mSentInBatch = batch->id;
    return writePartsLocked(head, headSize, tail, tailSize);
  }

  // Sends what was deferred; any thread.
  bool flush() {
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (mClosed || mShutDown || mCloseWhenDrained || mOut.empty()) {
      return !mClosed && !mShutDown && !mCloseWhenDrained;
    }
    return flushLocked();
  }

  // The socket would not take everything: the I/O thread waits for room.
  bool wantsWrite() const { return mWantsWrite.load(); }

  // On the I/O thread when the socket has room: sends what waits.
  void drainBacklog() {
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (mClosed || mShutDown) {
      releaseBacklogLocked();
      return;
    }
    while (waitingLocked() > 0) {
      ssize_t n = ::send(mFd, mBacklog.data() + mBacklogStart, waitingLocked(),
                         MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        mBacklogStart += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      shutDownLocked();
      return;
    }
    if (waitingLocked() > 0) {
      noteProgressLocked();
      return;
    }
    releaseBacklogLocked();
    if (mCloseWhenDrained) shutDownLocked();
  }

  // On the I/O thread: more than the backlog limit waited and the peer took
  // nothing for a while.
  void giveUpStalled() {
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (mClosed || mShutDown || mCloseWhenDrained || !mStallClock) {
      if (!mCloseWhenDrained) deadlineMs.store(0);
      return;
    }
    if (deadlineMs.load() > nowMs()) return;  // it took bytes meanwhile
    CZvTraceScope(gTrace).sendFormattedError(
        "%s/%s: peer does not read, %zu bytes waiting for %u ms, closing", interfaceName.c_str(),
        roleName.c_str(), waitingLocked(), kStalledReaderTimeoutMs);
    shutDownLocked();
  }

  // Owner thread, after a dispatch of sender's that left more than the
  // limit waiting here: sender is not read again until this backlog is down
  // to half the limit or this connection ends. False when that is so now.
  bool holdBack(const std::shared_ptr<Connection>& sender) {
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (mClosed || mShutDown || waitingLocked() <= gSendBacklogLimit.load() / 2) return false;
    mHeldSenders.push_back(sender);
    return true;
  }

  // Senders held back here that may be read again.
  std::vector<std::shared_ptr<Connection>> takeReleasedSenders() {
    std::vector<std::shared_ptr<Connection>> released;
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (mHeldSenders.empty()) return released;
    if (!mClosed && !mShutDown && waitingLocked() > gSendBacklogLimit.load() / 2) return released;
    released.swap(mHeldSenders);
    return released;
  }

  // On the I/O thread: a closed connection's peer did not take the rest.
  void giveUpDraining() {
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (mClosed || mShutDown) return;
    CZvTraceScope(gTrace).sendFormattedError(
        "%s/%s: peer does not read, closing without the last %zu bytes", interfaceName.c_str(),
        roleName.c_str(), waitingLocked());
    shutDownLocked();
  }

  bool closeWhenDrained() {
    std::lock_guard<std::mutex> lock(mSendMutex);
    return mCloseWhenDrained;
  }

  // Frames sent on this thread while it dispatches one received frame: the
  // first to each connection goes out at once (a plain answer waits for
  // nothing), the rest when the dispatch is over, in one write per
  // connection. id tells the batches apart (unique across threads).
  struct SendBatch {
    uint64_t id = 0;
    std::vector<std::shared_ptr<Connection>> dirty;
    // Connections this dispatch left with more than the limit waiting.
    std::vector<std::shared_ptr<Connection>> congested;
  };
  static thread_local SendBatch* tBatch ZV_HOT_TLS;

  // The thread that drops the connection, once.
  void finalize() {
    std::lock_guard<std::mutex> lock(mSendMutex);
    if (mClosed) return;
    mClosed = true;
    mEnding.store(true);
    ::close(mFd);
    releaseBacklogLocked();
  }

  // In a forked child only, where no other thread exists.
  void closeInChild() {
    ::close(mFd);
    mClosed = true;
  }

  int fd() const { return mFd; }
  bool serverSide() const { return mServerSide; }
  // Bytes the peer sent that nobody read yet.
  bool hasBytesWaiting() const {
    uint8_t byte;
    return ::recv(mFd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }
  bool isFinalized() {
    std::lock_guard<std::mutex> lock(mSendMutex);
    return mClosed;
  }
  const std::shared_ptr<CZvServiceMailbox>& ownerBox() const {
    return mServerSide ? stubBox : proxyBox;
  }

  std::weak_ptr<IZvServiceLink> self;

  // Monotonic ms by which the handshake must be done, or by which a closed
  // connection's last bytes must be gone; 0 for none.
  std::atomic<uint64_t> deadlineMs{0};
  // I/O thread state until handed over, then the owner thread's.
  State state = HANDSHAKE;
  CZvServiceFrameAssembler assembler;
  // Owner thread: the watch in its event loop.
  uint32_t watchId = 0;
  // The owner's thread reads it (guarded by the transport's mutex).
  bool handedOver = false;
  // Server side.
  CZvStubBase* stub = nullptr;
  std::shared_ptr<CZvServiceMailbox> stubBox;
  uint64_t peer = 0;
  CZvString interfaceName;
  CZvString roleName;
  // Client side.
  CZvProxyBase* proxy = nullptr;
  std::shared_ptr<CZvServiceMailbox> proxyBox;
  // Owner thread: the frame each received message is cut into, so that its
  // body's storage serves the next message too; a nested dispatch (a
  // handler that runs the loop) uses a frame of its own while it is taken.
  SZvServiceFrame received;
  bool receivedInUse = false;
  // Server side: when the handshake ended (guarded by the transport's
  // mutex), and whether a request came since (set on the owner's thread).
  uint64_t handedOverMs = 0;
  std::atomic<bool> hasSpoken{false};
  // Set on the owner's thread while this connection is not read because a
  // peer it sent to has too much waiting; the I/O thread reads it.
  std::atomic<bool> heldBack{false};

 private:
  bool flushLocked() {
    std::vector<uint8_t> out;
    out.swap(mOut);
    return writeLocked(out.data(), out.size());
  }

  // Never waits: what the socket does not take joins the backlog, which the
  // I/O thread sends when there is room. The sender's thread (often the
  // owner's event loop) must not hang on a peer that does not read.
  bool writeLocked(const uint8_t* data, size_t size) {
    if (waitingLocked() > 0) return queueLocked(data, size);  // behind, in order
    while (size > 0) {
      ssize_t n = ZvPlainSyscall::send(mFd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        data += n;
        size -= static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return queueLocked(data, size);
      shutDownLocked();
      return false;
    }
    return true;
  }

  // Both parts in one system call when nothing waits before them; what the
  // socket does not take goes the way of writeLocked(), in one piece.
  bool writePartsLocked(const uint8_t* head, size_t headSize, const uint8_t* tail,
                        size_t tailSize) {
    if (tailSize == 0) return writeLocked(head, headSize);
    size_t sent = 0;
    if (waitingLocked() == 0) {
      iovec parts[2] = {{const_cast<uint8_t*>(head), headSize},
                        {const_cast<uint8_t*>(tail), tailSize}};
      msghdr message{};
      message.msg_iov = parts;
      message.msg_iovlen = 2;
      ssize_t n;
      do {
        n = ZvPlainSyscall::sendmsg(mFd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
      } while (n < 0 && errno == EINTR);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        shutDownLocked();
        return false;
      }
      if (n > 0) sent = static_cast<size_t>(n);
      if (sent == headSize + tailSize) return true;
    }
    std::vector<uint8_t> rest;
    rest.reserve(headSize + tailSize - sent);
    if (sent < headSize) rest.insert(rest.end(), head + sent, head + headSize);
    const size_t tailSent = sent > headSize ? sent - headSize : 0;
    rest.insert(rest.end(), tail + tailSent, tail + tailSize);
    return writeLocked(rest.data(), rest.size());
  }

  // A peer that reads is never cut off for what others sent it: above the
  // limit the dispatching sender is held back (see holdBack()), and only
  // far above it are further frames refused, which costs their senders a
  // failed send but keeps the stream whole. A peer that takes nothing for a
  // while above the limit is closed by the I/O thread.
  bool queueLocked(const uint8_t* data, size_t size) {
    const size_t waiting = waitingLocked();
    const size_t limit = gSendBacklogLimit.load();
    if (waiting > 0 && waiting + size > limit * kRefuseAboveLimitFactor) {
      if (!mRefusing) {
        CZvTraceScope(gTrace).sendFormattedError(
            "%s/%s: %zu bytes wait for a slow reader, refusing frames until it catches up",
            interfaceName.c_str(), roleName.c_str(), waiting);
      }
      mRefusing = true;
      return false;
    }
    if (mBacklogStart > 0) {
      mBacklog.erase(mBacklog.begin(), mBacklog.begin() + static_cast<ptrdiff_t>(mBacklogStart));
      mBacklogStart = 0;
    }
    mBacklog.insert(mBacklog.end(), data, data + size);
    if (!mStallClock && !mCloseWhenDrained && waitingLocked() > limit) {
      mStallClock = true;
      deadlineMs.store(nowMs() + kStalledReaderTimeoutMs);
      CZvSocketTransport::instance().wake();  // a new deadline to wait for
    }
    if (waitingLocked() > limit && tBatch != nullptr) {
      std::shared_ptr<Connection> me = std::static_pointer_cast<Connection>(self.lock());
      if (me) tBatch->congested.push_back(std::move(me));
    }
    if (!mWantsWrite.exchange(true)) CZvSocketTransport::instance().wake();
    return true;
  }

  // The peer took bytes: it reads, however slowly.
  void noteProgressLocked() {
    const size_t limit = gSendBacklogLimit.load();
    if (waitingLocked() <= limit / 2) mRefusing = false;
    if (!mStallClock) return;
    mStallClock = waitingLocked() > limit;
    deadlineMs.store(mStallClock ? nowMs() + kStalledReaderTimeoutMs : 0);
  }

  size_t waitingLocked() const { return mBacklog.size() - mBacklogStart; }

  void releaseBacklogLocked() {
    const size_t size = mBacklog.capacity();
    std::vector<uint8_t>().swap(mBacklog);
    ZvGiveBackFreedMemory(size);
    mBacklogStart = 0;
    mWantsWrite.store(false);
    mRefusing = false;
    if (mStallClock) deadlineMs.store(0);
    mStallClock = false;
    // The I/O thread lets held senders go on its next turn.
    if (!mHeldSenders.empty()) CZvSocketTransport::instance().wake();
  }

  // The owner's watch sees the end and drops the connection.
  void shutDownLocked() {
    ::shutdown(mFd, SHUT_RDWR);
    mShutDown = true;
    mEnding.store(true);
    releaseBacklogLocked();
  }

  const int mFd;
  const bool mServerSide;
  std::mutex mSendMutex;
  std::vector<uint8_t> mOut;  // deferred by a dispatch (guarded by mSendMutex)
  // The batch whose first frame to this peer has gone (guarded by mSendMutex).
  uint64_t mSentInBatch = 0;
  // What the socket would not take yet, from mBacklogStart on (guarded).
  std::vector<uint8_t> mBacklog;
  size_t mBacklogStart = 0;
  std::atomic<bool> mWantsWrite{false};
  std::atomic<bool> mEnding{false};
  bool mClosed = false;
  bool mShutDown = false;
  bool mCloseWhenDrained = false;  // close() came while bytes waited
  bool mRefusing = false;          // frames are refused until the peer catches up
  bool mStallClock = false;        // deadlineMs counts a peer's silence above the limit
  // Senders held back until this backlog goes down (guarded).
  std::vector<std::shared_ptr<Connection>> mHeldSenders;
};

thread_local CZvSocketTransport::Connection::SendBatch* CZvSocketTransport::Connection::tBatch
    ZV_HOT_TLS = nullptr;

CZvSocketTransport::CZvSocketTransport() { mWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

CZvSocketTransport& CZvSocketTransport::instance() {
  static CZvSocketTransport* transport = [] {
    CZvSocketTransport* t = new CZvSocketTransport();
    std::atexit(&CZvSocketTransport::stopAtExit);
    return t;
  }();
  return *transport;
}

void CZvSocketTransport::stopAtExit() {
  CZvSocketTransport& t = instance();
  {
    std::lock_guard<std::mutex> lock(t.mMutex);
    t.mStop = true;
    t.mTurnDone.notify_all();
  }
  t.wake();
  if (t.mThread != nullptr && t.mThread->joinable()) t.mThread->join();
}

void CZvSocketTransport::lockForFork() { instance().mMutex.lock(); }

void CZvSocketTransport::unlockAfterFork() { instance().mMutex.unlock(); }

void CZvSocketTransport::resetInChild() {
  CZvSocketTransport& t = instance();
  // Only this thread exists in the child. The parent's sockets must not stay
  // open here: a listening socket kept by a child would keep a dead server's
  // name bound.
  for (const SListener& l : t.mListeners) ::close(l.fd);
  // Another thread of the parent may have held a connection's lock at the
  // fork: close without taking it.
  for (const auto& c : t.mConnections) c->closeInChild();
  t.mListeners.clear();
  t.mPending.clear();
  t.mConnections.clear();
  ::close(t.mWakeFd);
  t.mWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  t.mThread = nullptr;
  t.mStop = false;
  t.mMutex.unlock();
}

void CZvSocketTransport::setRetryInterval(uint32_t milliseconds) {
  gRetryMs.store(milliseconds == 0 ? 1 : milliseconds);
}

void CZvSocketTransport::setHandshakeTimeout(uint32_t milliseconds) {
  gHandshakeTimeoutMs.store(milliseconds == 0 ? kDefaultHandshakeTimeoutMs : milliseconds);
}

void CZvSocketTransport::setSendBacklogLimit(size_t bytes) {
  gSendBacklogLimit.store(bytes == 0 ? kDefaultSendBacklogLimit : bytes);
}

void CZvSocketTransport::setMaxConnectionsPerServer(uint32_t count) {
  gMaxConnections.store(count == 0 ? kDefaultMaxConnectionsPerServer : count);
}

void CZvSocketTransport::setMaxPendingHandshakes(uint32_t count) {
  gMaxPendingHandshakes.store(count == 0 ? kDefaultMaxPendingHandshakes : count);
}

void CZvSocketTransport::ensureThread() {
  // Called with mMutex held.
  if (mThread == nullptr && !mStop) mThread = new std::thread([this] { run(); });
}

void CZvSocketTransport::wake() {
  uint64_t one = 1;
  ssize_t ignored = ::write(mWakeFd, &one, sizeof one);
  (void)ignored;
}

bool CZvSocketTransport::makeAddress(const char* interfaceName, const char* roleName,
                                     sockaddr_un& address, socklen_t& length) {
  CZvString name = CZvString::formatted(
      "%s%s.%s.%s", kPrefix, CZvServiceBroker::getNamespace().c_str(), interfaceName, roleName);
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (name.length() + 1 > sizeof address.sun_path) return false;
  // Abstract namespace: a leading zero byte; the name goes when the socket
  // closes, so a dead server leaves nothing behind.
  std::memcpy(address.sun_path + 1, name.c_str(), name.length());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.length());
  return true;
}

std::vector<CZvString> CZvSocketTransport::offeredRoles(const char* interfaceName) {
  std::vector<CZvString> roles;
  CZvString prefix = CZvString::formatted("@%s%s.%s.", kPrefix,
                                          CZvServiceBroker::getNamespace().c_str(), interfaceName);
  FILE* file = std::fopen("/proc/net/unix", "r");
  if (file == nullptr) return roles;
  char line[512];
  while (std::fgets(line, sizeof line, file) != nullptr) {
    const char* path = std::strrchr(line, ' ');
    if (path == nullptr) continue;
    ++path;
    CZvString text(path);
    while (!text.isEmpty() && (text.at(text.length() - 1) == '\n'))
      text.truncate(text.length() - 1);
    if (!text.startsWith(prefix.c_str()) || text.length() == prefix.length()) continue;
    CZvString role = text.substr(prefix.length());
    if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(role);
  }
  std::fclose(file);
  return roles;
}

bool CZvSocketTransport::listen(CZvStubBase* stub) {
  sockaddr_un address;
  socklen_t length = 0;
  if (!makeAddress(stub->getInterfaceName(), stub->getRoleName().c_str(), address, length)) {
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: name too long for a socket",
                                             stub->getInterfaceName(), stub->getRoleName().c_str());
    return false;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0) {
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: cannot listen (%s)", stub->getInterfaceName(),
                                             stub->getRoleName().c_str(), std::strerror(errno));
    ::close(fd);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mListeners.push_back(
        SListener{fd, stub, stub->mailbox(), stub->getInterfaceName(), stub->getRoleName()});
    ensureThread();
  }
  wake();
  return true;
}

void CZvSocketTransport::stopListening(CZvStubBase* stub) {
  std::vector<int> closing;
  std::unique_lock<std::mutex> lock(mMutex);
  for (auto it = mListeners.begin(); it != mListeners.end();) {
    if (it->stub == stub) {
      closing.push_back(it->fd);
      it = mListeners.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& c : mConnections) {
    if (c->serverSide() && c->stub == stub) c->close();
  }
  if (closing.empty()) return;
  // A poll() of the I/O thread may still hold the listening socket: closing
  // it now would leave its name bound until that poll() returns, and a new
  // offer of the role could fail. Wait for the next turn, then close.
  if (mThread != nullptr && !mStop) {
    uint64_t turn = mTurn;
    wake();
    mTurnDone.wait_for(lock, std::chrono::seconds(2), [&] { return mTurn > turn || mStop; });
  }
  for (int fd : closing) ::close(fd);
}

void CZvSocketTransport::connectWhenAvailable(CZvProxyBase* proxy) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const SPending& p : mPending) {
      if (p.proxy == proxy) return;
    }
    mPending.push_back(SPending{proxy, proxy->mailbox(), proxy->getInterfaceName(),
                                proxy->getRoleName(), nullptr});
    ensureThread();
  }
  wake();
}

void CZvSocketTransport::cancel(CZvProxyBase* proxy) {
  std::lock_guard<std::mutex> lock(mMutex);
  for (auto it = mPending.begin(); it != mPending.end();) {
    if (it->proxy == proxy) {
      if (it->connecting) it->connecting->close();
      it = mPending.erase(it);
    } else {
      ++it;
    }
  }
}

void CZvSocketTransport::attemptConnects() {
  std::lock_guard<std::mutex> lock(mMutex);
  for (SPending& p : mPending) {
    if (p.connecting) continue;
    sockaddr_un address;
    socklen_t length = 0;
    if (!makeAddress(p.interfaceName.c_str(), p.roleName.c_str(), address, length)) continue;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
      ::close(fd);
      continue;
    }
    auto c = std::make_shared<Connection>(fd, false);
    c->self = c;
    c->proxy = p.proxy;
    c->proxyBox = p.mailbox;
    c->interfaceName = p.interfaceName;
    c->roleName = p.roleName;
    SZvServiceFrame hello;
    hello.type = ZvServices::FRAME_HELLO;
    CZvQRVOStream body;
    ZvServices::encodeHello(p.interfaceName, p.roleName, body);
    hello.body = body.takeBytes();
    if (!c->sendFrame(hello)) {
      c->finalize();
      continue;
    }
    p.connecting = c;
    mConnections.push_back(c);
  }
}

void CZvSocketTransport::acceptFrom(int listenFd) {
  for (;;) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(mMutex);
    auto listener = std::find_if(mListeners.begin(), mListeners.end(),
                                 [listenFd](const SListener& l) { return l.fd == listenFd; });
    if (listener == mListeners.end()) {
      ::close(fd);
      return;
    }
    if (!makeRoomFor(*listener)) {
      ::close(fd);
      continue;
    }
    auto c = std::make_shared<Connection>(fd, true);
    c->self = c;
    c->stub = listener->stub;
    c->stubBox = listener->mailbox;
    c->interfaceName = listener->interfaceName;
    c->roleName = listener->roleName;
    c->peer = ZvServices::nextPeerId();
    mConnections.push_back(c);
  }
}

// With mMutex held. Connections of the listener's stub are counted by
// mailbox, not stub address: a connection of a withdrawn stub may linger
// until its owner's loop sees the end, and a new stub may sit at the old
// one's address. Connections already shutting down do not count.
bool CZvSocketTransport::makeRoomFor(const SListener& listener) {
  std::vector<std::shared_ptr<Connection>> handshaking;
  std::vector<std::shared_ptr<Connection>> open;
  for (const auto& c : mConnections) {
    if (!c->serverSide() || c->stubBox != listener.mailbox || c->isEnding()) continue;
    (c->handedOver ? open : handshaking).push_back(c);
  }
  // A peer that connects and says nothing must not keep others out: the
  // oldest pending handshake goes, one that sent part of its HELLO last.
  // (On the I/O thread, which reads pending handshakes.)
  if (handshaking.size() >= gMaxPendingHandshakes.load()) {
    auto silent = std::find_if(handshaking.begin(), handshaking.end(), [](const auto& c) {
      return c->assembler.buffered() == 0 && !c->hasBytesWaiting();
    });
    std::shared_ptr<Connection> oldest =
        silent != handshaking.end() ? *silent : handshaking.front();
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: %zu handshakes pending, closing the oldest",
                                             listener.interfaceName.c_str(),
                                             listener.roleName.c_str(), handshaking.size());
    mConnections.erase(std::remove(mConnections.begin(), mConnections.end(), oldest),
                       mConnections.end());
    oldest->finalize();
    handshaking.erase(std::find(handshaking.begin(), handshaking.end(), oldest));
  }
  const uint32_t limit = gMaxConnections.load();
  if (open.size() + handshaking.size() < limit) return true;
  // Full: a connection that never sent a request since its handshake, for
  // longer than a handshake may take, makes room (its proxy connects anew
  // if it is still there).
  const uint64_t quietSince = nowMs() - gHandshakeTimeoutMs.load();
  auto idle = std::find_if(open.begin(), open.end(), [&](const auto& c) {
    return !c->hasSpoken.load() && c->handedOverMs <= quietSince;
  });
  if (idle != open.end()) {
    CZvTraceScope(gTrace).sendFormattedError(
        "%s/%s: %u connections already, closing one that never sent a request",
        listener.interfaceName.c_str(), listener.roleName.c_str(), limit);
    (*idle)->close();
    return true;
  }
  CZvTraceScope(gTrace).sendFormattedError("%s/%s: %u connections already, refusing another",
                                           listener.interfaceName.c_str(),
                                           listener.roleName.c_str(), limit);
  return false;
}

namespace {

// Holds a connection on its way to the owner's thread; a hand-over that
// never arrives (the owner's mailbox closed first) closes it.
class CZvHandOver {
 public:
  using Abandon = std::function<void()>;
  explicit CZvHandOver(Abandon abandon) : mAbandon(std::move(abandon)) {}
  ~CZvHandOver() {
    if (mAbandon) mAbandon();
  }
  void arrived() { mAbandon = nullptr; }

 private:
  Abandon mAbandon;
};

}  // namespace

// Runs on the I/O thread for the first frame of each connection.
CZvSocketTransport::HandshakeStep CZvSocketTransport::handleHandshake(
    const std::shared_ptr<Connection>& c, SZvServiceFrame& frame) {
  auto handOver = std::make_shared<CZvHandOver>([this, c] { abandon(c); });
  if (c->serverSide()) {
    CZvString iface;
    CZvString role;
    if (frame.type != ZvServices::FRAME_HELLO ||
        !ZvServices::decodeHello(frame.body.data(), static_cast<uint32_t>(frame.body.size()), iface,
                                 role) ||
        c->interfaceName != iface || c->roleName != role) {
      handOver->arrived();
      CZvTraceScope(gTrace).sendFormattedError("%s/%s: bad handshake, closing",
                                               c->interfaceName.c_str(), c->roleName.c_str());
      return DROP;
    }
    SZvServiceFrame welcome;
    welcome.type = ZvServices::FRAME_WELCOME;
    if (!c->sendFrame(welcome)) {
      handOver->arrived();
      return DROP;
    }
    {
      std::lock_guard<std::mutex> lock(mMutex);
      c->state = Connection::OPEN;
      c->handedOver = true;
      c->handedOverMs = nowMs();
      c->deadlineMs.store(0);
    }
    CZvStubBase* stub = c->stub;
    uint64_t peer = c->peer;
    std::shared_ptr<IZvServiceLink> link = c;
    bool posted = c->stubBox->post([this, stub, peer, link, c, handOver] {
      handOver->arrived();
      stub->onPeerUp(peer, link);
      adopt(c);
    });
    if (!posted) handOver->arrived();
    return posted ? HANDED_OVER : DROP;
  }
  if (frame.type != ZvServices::FRAME_WELCOME || !frame.body.empty()) {
    handOver->arrived();
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: bad handshake answer, closing",
                                             c->interfaceName.c_str(), c->roleName.c_str());
    return DROP;
  }
  CZvProxyBase* proxy = c->proxy;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    auto pending = std::find_if(mPending.begin(), mPending.end(),
                                [&](const SPending& p) { return p.connecting == c; });
    if (pending == mPending.end()) {  // cancelled meanwhile
      handOver->arrived();
      return DROP;
    }
    mPending.erase(pending);
    c->state = Connection::OPEN;
    c->handedOver = true;
    c->deadlineMs.store(0);
  }
  CZvServiceBroker::instance().connectedCrossProcess(proxy);
  std::shared_ptr<IZvServiceLink> link = c;
  bool posted = c->proxyBox->post([this, proxy, link, c, handOver] {
    handOver->arrived();
    proxy->onLinkUp(link);
    adopt(c);
  });
  if (!posted) handOver->arrived();
  return posted ? HANDED_OVER : DROP;
}

void CZvSocketTransport::adopt(const std::shared_ptr<Connection>& c) {
  // The loop holds the connection until it is dropped; frames that came
  // with the handshake wait in the assembler and are served first.
  CZvEventLoop& loop = CZvEventLoop::current();
  c->watchId = loop.watchReadable(
      c->fd(), [this, c] { return serviceOnOwner(c); },
      [this, c] {
        // The owner's thread ends: nobody is left to read.
        c->watchId = 0;
        drop(c);
      });
  if (c->watchId == 0) {
    drop(c);
    return;
  }
  if (c->assembler.buffered() > 0) {
    std::weak_ptr<Connection> weak = c;
    loop.postTask([this, weak] {
      std::shared_ptr<Connection> connection = weak.lock();
      while (connection && connection->watchId != 0 && serviceOnOwner(connection)) {
      }
    });
  }
}

bool CZvSocketTransport::serviceOnOwner(const std::shared_ptr<Connection>& c) {
  SZvServiceFrame nested;
  const bool outer = !c->receivedInUse;
  SZvServiceFrame& frame = outer ? c->received : nested;
  struct SRelease {
    Connection& c;
    bool outer;
    ~SRelease() {
      if (!outer) return;
      c.receivedInUse = false;
      // Everything the frame took (its copies in the decoders as well) is
      // freed by now: a large one's memory goes back to the system.
      ZvTrimKeptFrame(c.received);
    }
  } release{*c, outer};
  c->receivedInUse = true;
  CZvServiceFrameAssembler::Result result = c->assembler.next(frame);
  if (result == CZvServiceFrameAssembler::NEED_MORE) {
    uint8_t* chunk = ZvThreadSlot<SReceiveRoom>::get().bytes;
    ssize_t n;
    do {
      n = ZvPlainSyscall::recv(c->fd(), chunk, kReceiveChunk, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    if (n <= 0) {  // end of stream or error
      dropOnOwner(c);
      return false;
    }
    c->assembler.append(chunk, static_cast<uint32_t>(n));
    result = c->assembler.next(frame);
    if (result == CZvServiceFrameAssembler::NEED_MORE) {
      return static_cast<size_t>(n) == kReceiveChunk;
    }
  }
  if (result == CZvServiceFrameAssembler::MALFORMED) {
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: malformed frame, closing",
                                             c->interfaceName.c_str(), c->roleName.c_str());
    dropOnOwner(c);
    return false;
  }
  const uint16_t expected =
      c->serverSide() ? ZvServices::FRAME_REQUEST : ZvServices::FRAME_RESPONSE;
  if (frame.type != expected) {
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: unexpected frame type %u, closing",
                                             c->interfaceName.c_str(), c->roleName.c_str(),
                                             frame.type);
    dropOnOwner(c);
    return false;
  }
  if (!c->hasSpoken.load(std::memory_order_relaxed)) c->hasSpoken.store(true);
  const bool more = c->assembler.buffered() >= ZvServices::kFrameHeaderSize;
  // A nested dispatch (a handler that runs the loop) joins the outer batch.
  Connection::SendBatch batch;
  const bool outermost = Connection::tBatch == nullptr;
  if (outermost) {
    static std::atomic<uint64_t> lastBatch{0};
    batch.id = ++lastBatch;
    Connection::tBatch = &batch;
  }
  // The owner closes its mailbox on this thread before it goes: an open
  // mailbox means a live owner.
  if (c->serverSide()) {
    if (c->stubBox->isOpen()) c->stub->onFrame(c->peer, frame);
  } else {
    if (c->proxyBox->isOpen()) c->proxy->onFrame(frame);
  }
  if (outermost) {
    // Flushed while the batch still notes which peers it congests.
    for (const std::shared_ptr<Connection>& dirty : batch.dirty) dirty->flush();
    Connection::tBatch = nullptr;
    // Only a server holds a client back: a client always reads what its
    // server sends, so two processes that flood each other cannot both
    // stop reading and wait on each other.
    if (c->serverSide() && !batch.congested.empty() && c->watchId != 0 &&
        holdBackSender(c, batch.congested)) {
      return false;
    }
  }
  return more && c->watchId != 0;
}

bool CZvSocketTransport::holdBackSender(const std::shared_ptr<Connection>& sender,
                                        const std::vector<std::shared_ptr<Connection>>& congested) {
  for (const std::shared_ptr<Connection>& peer : congested) {
    if (!peer->holdBack(sender)) continue;
    CZvTraceScope(gTrace).sendFormattedMessage(
        "%s/%s: more than %zu bytes wait for a peer, not reading a sender until they are taken",
        peer->interfaceName.c_str(), peer->roleName.c_str(), gSendBacklogLimit.load());
    CZvEventLoop::current().unwatch(sender->watchId);
    sender->watchId = 0;
    sender->heldBack.store(true);
    return true;
  }
  return false;
}

void CZvSocketTransport::releaseSenders(std::vector<std::shared_ptr<Connection>> senders) {
  for (const std::shared_ptr<Connection>& sender : senders) {
    const bool posted = sender->ownerBox()->post([this, sender] {
      if (!sender->heldBack.exchange(false) || sender->isFinalized()) return;
      adopt(sender);  // watched again; what it buffered meanwhile is served first
    });
    if (!posted) drop(sender);  // its owner is gone: nobody would read it
  }
}

void CZvSocketTransport::dropOnOwner(const std::shared_ptr<Connection>& c) {
  if (c->watchId == 0) return;
  CZvEventLoop::current().unwatch(c->watchId);
  c->watchId = 0;
  drop(c);
}

void CZvSocketTransport::abandon(const std::shared_ptr<Connection>& c) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mConnections.erase(std::remove(mConnections.begin(), mConnections.end(), c),
                       mConnections.end());
  }
  c->finalize();
  releaseSenders(c->takeReleasedSenders());
}

void CZvSocketTransport::readFrom(const std::shared_ptr<Connection>& c) {
  uint8_t chunk[4096];
  bool open = true;
  // Before the handshake only a HELLO or WELCOME is due, small enough for
  // one chunk; whatever follows it stays in the assembler or the socket for
  // the owner's thread, and a longer one is refused from its header.
  for (;;) {
    ssize_t n = ::recv(c->fd(), chunk, sizeof chunk, 0);
    if (n > 0) {
      c->assembler.append(chunk, static_cast<uint32_t>(n));
      break;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    open = false;  // end of stream or error
    break;
  }
  SZvServiceFrame frame;
  CZvServiceFrameAssembler::Result result = c->assembler.next(frame);
  if (result == CZvServiceFrameAssembler::FRAME_READY) {
    c->assembler.setMaxBody(ZvServices::kMaxFrameBody);  // for the owner's thread
    switch (handleHandshake(c, frame)) {
      case HANDED_OVER:
        return;  // the owner's thread reads from here on, and sees an end itself
      case DROP:
        open = false;
        break;
    }
  } else if (result == CZvServiceFrameAssembler::MALFORMED) {
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: malformed or oversized handshake, closing",
                                             c->interfaceName.c_str(), c->roleName.c_str());
    open = false;
  }
  if (!open) drop(c);
}

void CZvSocketTransport::expire(const std::shared_ptr<Connection>& c) {
  if (c->state == Connection::HANDSHAKE && !c->handedOver) {
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: no handshake within %u ms, closing",
                                             c->interfaceName.c_str(), c->roleName.c_str(),
                                             gHandshakeTimeoutMs.load());
    drop(c);
    return;
  }
  if (c->closeWhenDrained()) {
    c->deadlineMs.store(0);
    c->giveUpDraining();
  } else {
    c->giveUpStalled();
  }
}

void CZvSocketTransport::drop(const std::shared_ptr<Connection>& c) {
  bool wasPending = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mConnections.erase(std::remove(mConnections.begin(), mConnections.end(), c),
                       mConnections.end());
    for (SPending& p : mPending) {
      if (p.connecting == c) {
        p.connecting.reset();  // try again later
        wasPending = true;
      }
    }
  }
  c->finalize();
  releaseSenders(c->takeReleasedSenders());
  if (c->state != Connection::OPEN || wasPending) return;
  if (c->serverSide()) {
    CZvStubBase* stub = c->stub;
    uint64_t peer = c->peer;
    c->stubBox->post([stub, peer] { stub->onPeerDown(peer); });
  } else {
    CZvProxyBase* proxy = c->proxy;
    std::shared_ptr<IZvServiceLink> link = c;
    c->proxyBox->post([proxy, link] { proxy->onLinkDown(link.get()); });
  }
}

void CZvSocketTransport::run() {
  uint64_t lastAttempt = 0;
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Connection>> connections;
  std::vector<std::shared_ptr<Connection>> expired;
  std::vector<std::shared_ptr<Connection>> released;
  std::vector<std::shared_ptr<Connection>> orphaned;
  size_t listenerCount = 0;
  for (;;) {
    bool pending = false;
    fds.clear();
    connections.clear();
    expired.clear();
    released.clear();
    orphaned.clear();
    uint64_t nextDeadline = 0;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (mStop) break;
      ++mTurn;
      mTurnDone.notify_all();
      fds.push_back(pollfd{mWakeFd, POLLIN, 0});
      for (const SListener& l : mListeners) fds.push_back(pollfd{l.fd, POLLIN, 0});
      listenerCount = mListeners.size();
      const uint64_t now = nowMs();
      for (const auto& c : mConnections) {
        for (auto& sender : c->takeReleasedSenders()) released.push_back(std::move(sender));
        // Held back, and its owner went before it could be read again.
        if (c->heldBack.load() && !c->ownerBox()->isOpen()) orphaned.push_back(c);
        const uint64_t deadline = c->deadlineMs.load();
        if (deadline != 0 && deadline <= now) {
          expired.push_back(c);
          continue;
        }
        if (deadline != 0 && (nextDeadline == 0 || deadline < nextDeadline))
          nextDeadline = deadline;
        // Once handed over, its owner's thread reads it; this thread only
        // sends what the socket would not take at once.
        short events = c->handedOver ? 0 : POLLIN;
        if (c->wantsWrite()) events |= POLLOUT;
        if (events == 0) continue;
        fds.push_back(pollfd{c->fd(), events, 0});
        connections.push_back(c);
      }
      for (const SPending& p : mPending) pending = pending || !p.connecting;
    }
    releaseSenders(released);
    for (const auto& c : orphaned) drop(c);
    for (const auto& c : expired) expire(c);
    if (!expired.empty() || !orphaned.empty()) continue;  // the tables changed
    int timeout = -1;
    uint32_t retry = gRetryMs.load();
    const uint64_t now = nowMs();
    if (pending) {
      timeout = now >= lastAttempt + retry ? 0 : static_cast<int>(lastAttempt + retry - now);
    }
    if (nextDeadline != 0) {
      const int untilDeadline = nextDeadline <= now ? 0 : static_cast<int>(nextDeadline - now);
      if (timeout < 0 || untilDeadline < timeout) timeout = untilDeadline;
    }
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) break;
    if ((fds[0].revents & POLLIN) != 0) {
      uint64_t drained = 0;
      ssize_t ignored = ::read(mWakeFd, &drained, sizeof drained);
      (void)ignored;
    }
    if (pending && nowMs() >= lastAttempt + retry) {
      lastAttempt = nowMs();
      attemptConnects();
    }
    // Handshakes that arrived are served before new connections may push
    // their senders out of the pending ones (and close their descriptors).
    for (size_t i = 0; i < connections.size(); ++i) {
      const pollfd& p = fds[1 + listenerCount + i];
      const std::shared_ptr<Connection>& c = connections[i];
      if (p.revents == 0) continue;
      if ((p.events & POLLOUT) != 0) c->drainBacklog();
      if ((p.events & POLLIN) != 0) readFrom(c);
    }
    for (size_t i = 1; i <= listenerCount; ++i) {
      if ((fds[i].revents & POLLIN) != 0) acceptFrom(fds[i].fd);
    }
  }
  // Stopping: the process ends; descriptors go with it.
}
