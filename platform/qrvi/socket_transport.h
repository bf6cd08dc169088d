// The transport between processes: local stream sockets in the abstract
// namespace, one per offered interface and role ("zvqrvi.<namespace>.
// <interface>.<role>"). One I/O thread per process accepts, connects and
// runs the handshakes; then it hands each connection to the event loop of
// the stub's or proxy's thread, which waits on the socket itself, cuts the
// frames and dispatches them there: one thread wakes per message.
//
// A client opens with a HELLO frame naming interface and role; the server
// answers WELCOME and requests may flow. A malformed frame, a frame of the
// wrong direction or a failed handshake closes that connection; its proxy
// sees a disconnect and connects again when the role is offered anew.
#ifndef PLATFORM_QRVI_SOCKET_TRANSPORT_H
#define PLATFORM_QRVI_SOCKET_TRANSPORT_H

#include <sys/socket.h>
#include <sys/un.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/basalt/zv_string.h"
#include "platform/qrvi/service_link.h"

class CZvProxyBase;
class CZvStubBase;

class CZvSocketTransport {
 public:
  static CZvSocketTransport& instance();

  bool listen(CZvStubBase* stub);
  void stopListening(CZvStubBase* stub);
  // Tries to connect now and then every retry interval until it works or
  // cancel() is called.
  void connectWhenAvailable(CZvProxyBase* proxy);
  void cancel(CZvProxyBase* proxy);

  // Roles of interfaceName offered by any process in the current namespace.
  static std::vector<CZvString> offeredRoles(const char* interfaceName);
  // The socket address of interface and role; false when too long.
  static bool makeAddress(const char* interfaceName, const char* roleName, sockaddr_un& address,
                          socklen_t& length);
  // How often a waiting proxy tries again (default 20 ms).
  static void setRetryInterval(uint32_t milliseconds);

  // Limits against peers that misbehave. A peer that has not finished its
  // handshake in time is closed. When a server's dispatch of a client's
  // frame leaves more than the backlog limit waiting for a peer, that
  // client is not read again until the backlog is down to half the limit:
  // a flooding sender is held back, the reader is never cut off for it (a
  // client always reads its server). Frames beyond kRefuseAboveLimitFactor times the limit are
  // refused (the send fails, the stream stays whole); a peer that takes nothing for
  // kStalledReaderTimeoutMs while more than the limit waits is closed. A
  // server refuses connections beyond its limit.
  static constexpr uint32_t kDefaultHandshakeTimeoutMs = 2000;
  static constexpr size_t kDefaultSendBacklogLimit = 4u * 1024u * 1024u;
  static constexpr size_t kRefuseAboveLimitFactor = 4;
  static constexpr uint32_t kStalledReaderTimeoutMs = 5000;
  // One per client process: a unit's MOST server serves every process
  // that takes part (a hundred listeners of one property among them). An
  // idle connection costs the server about 3 KiB and a descriptor; the
  // limit keeps a runaway or hostile client from taking every descriptor.
  static constexpr uint32_t kDefaultMaxConnectionsPerServer = 256;
  // Connections still in their handshake, per server: when a new one comes
  // the oldest goes. Beyond the connection limit, a connection that never
  // sent a request since its handshake (longer ago than the handshake
  // time-out) is closed to make room; only when there is none is the new
  // one refused.
  static constexpr uint32_t kDefaultMaxPendingHandshakes = 16;
  // How long a closed connection may still try to hand its last bytes to a
  // peer that does not read.
  static constexpr uint32_t kCloseDrainTimeoutMs = 2000;
  // Tests set short limits; 0 restores the default.
  static void setHandshakeTimeout(uint32_t milliseconds);
  static void setSendBacklogLimit(size_t bytes);
  static void setMaxConnectionsPerServer(uint32_t count);
  static void setMaxPendingHandshakes(uint32_t count);

  class Connection;

  // fork() handlers, called by the broker's after its own lock (the order
  // used everywhere): the child starts without the parent's I/O thread,
  // sockets and waiting proxies.
  static void lockForFork();
  static void unlockAfterFork();
  static void resetInChild();

 private:
  struct SListener {
    int fd;
    CZvStubBase* stub;
    std::shared_ptr<CZvServiceMailbox> mailbox;
    CZvString interfaceName;
    CZvString roleName;
  };
  struct SPending {
    CZvProxyBase* proxy;
    std::shared_ptr<CZvServiceMailbox> mailbox;
    CZvString interfaceName;
    CZvString roleName;
    std::shared_ptr<Connection> connecting;  // while the handshake runs
  };

  CZvSocketTransport();
  void ensureThread();
  void wake();
  void run();
  void attemptConnects();
  void acceptFrom(int listenFd);
  // With mMutex held: room for one more connection to listener's server,
  // made by closing a pending or idle one where the limits say so.
  bool makeRoomFor(const SListener& listener);
  void readFrom(const std::shared_ptr<Connection>& connection);
  // On the I/O thread: a connection past its deadline (handshake, or the
  // last bytes after close) is closed.
  void expire(const std::shared_ptr<Connection>& connection);
  enum HandshakeStep { HANDED_OVER, DROP };
  HandshakeStep handleHandshake(const std::shared_ptr<Connection>& connection,
                                struct SZvServiceFrame& frame);
  // On the owner's thread: the connection joins the owner's event loop.
  void adopt(const std::shared_ptr<Connection>& connection);
  // On the owner's thread: one frame (receiving first if none is buffered);
  // true while more may be buffered.
  bool serviceOnOwner(const std::shared_ptr<Connection>& connection);
  void dropOnOwner(const std::shared_ptr<Connection>& connection);
  // On the owner's thread, after a dispatch that congested a peer: stops
  // reading the sender (true) until releaseSenders() lets it go on.
  bool holdBackSender(const std::shared_ptr<Connection>& sender,
                      const std::vector<std::shared_ptr<Connection>>& congested);
  // Any thread, no lock held: the held senders are read again on their
  // owners' threads (or dropped when their owner is gone).
  void releaseSenders(std::vector<std::shared_ptr<Connection>> senders);
  void drop(const std::shared_ptr<Connection>& connection);
  // Closes a connection whose owner never took it over (its thread or
  // mailbox went first); nobody had heard of it.
  void abandon(const std::shared_ptr<Connection>& connection);
  static void stopAtExit();

  std::mutex mMutex;
  std::vector<SListener> mListeners;
  std::vector<SPending> mPending;
  std::vector<std::shared_ptr<Connection>> mConnections;
  int mWakeFd = -1;
  bool mStop = false;
  // Counts the I/O thread's turns; a descriptor taken out of the tables may
  // be closed once a new turn began (the previous poll() has let go of it,
  // and only then does a closed listening socket give up its name).
  uint64_t mTurn = 0;
  std::condition_variable mTurnDone;
  // Never deleted: a forked child leaves the parent's thread object alone.
  std::thread* mThread = nullptr;
};

#endif  // PLATFORM_QRVI_SOCKET_TRANSPORT_H
