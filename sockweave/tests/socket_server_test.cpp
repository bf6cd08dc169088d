/*
 * Tests the socket server and client over real loopback connections. Most tests build a
 * LoopbackServer, which takes a port from freePort and binds it, then call acceptClient with
 * negative, zero and positive timeouts. They also check that deleting an accepted socket, or
 * calling termServer, leaves the server with no connected client, and they exercise client bind,
 * connect and reconnect. The peer tests spawn socat and nc through sockweave_test::Peer, so the
 * library talks to programs it did not write. Timing checks measure with elapsedMs on a steady
 * clock.
 */
#include "sockweave/zv_socket_server.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "sockweave/tests/test_support.h"
#include "sockweave/zv_socket.h"
#include "sockweave/zv_socket_stream.h"

namespace {

using sockweave_test::elapsedMs;
using Clock = std::chrono::steady_clock;

// A server on an ephemeral port of 127.0.0.1.
struct LoopbackServer {
  // freePort released the port before this bind, so bindAndListen can still fail; the result goes
  // into bound so that each test can ASSERT on it instead of the constructor failing.
  explicit LoopbackServer(bool blocking, int backlog = 4)
      : port(sockweave_test::freePort()), server(port, blocking) {
    bound = server.bindAndListen("127.0.0.1", backlog);
  }
  // port must stay declared before server: members initialise in declaration order, and
  // server(port, blocking) reads port.
  uint16_t port;
  CZvSocketServer server;
  bool bound = false;
};

// On the non-blocking server, acceptClient(-1) returns nullptr within 100 ms when no client waits,
// and takes a client only once one is queued.
TEST(SocketServerTest, AcceptWithNegativeTimeoutOnlyTakesAWaitingClient) {
  LoopbackServer fixture(false);
  ASSERT_TRUE(fixture.bound);
  EXPECT_TRUE(fixture.server.isValid());
  const auto start = Clock::now();
  EXPECT_EQ(fixture.server.acceptClient(-1), nullptr);
  EXPECT_LT(elapsedMs(start), 100);

  CZvSocketClient client(fixture.port, "127.0.0.1", 1000);
  ASSERT_TRUE(client.isConnected());
  // acceptselect confirms that the listening descriptor is readable (result 1) before the second
  // accept, so that accept does not race the handshake.
  ASSERT_EQ(ZvSocket::acceptselect(fixture.server.getListeningSocket()->getDescriptor(), 1000), 1);
  CZvSocket* accepted = fixture.server.acceptClient(-1);
  ASSERT_NE(accepted, nullptr);
  EXPECT_TRUE(fixture.server.isConnected());
  ZvSocket::CZvIPv4Endpoint local;
  ZvSocket::CZvIPv4Endpoint peer;
  ASSERT_TRUE(client.getLocalName(local));
  ASSERT_TRUE(accepted->getPeerName(peer));
  // The client's local port equals the accepted socket's peer port, which shows they are the two
  // ends of one connection.
  EXPECT_EQ(local.getPort(), peer.getPort());

  delete accepted;  // the server's list drops it
  EXPECT_FALSE(fixture.server.isConnected());
}

// The client connects only once the accepting thread sleeps in the kernel:
// an accept that did not wait would already have come back empty.
TEST(SocketServerTest, AcceptWithTimeoutZeroBlocksUntilAClientComes) {
  LoopbackServer fixture(true);
  ASSERT_TRUE(fixture.bound);
  // blockedSyscall reads /proc/self/task/<tid>, so the kernel thread id of this thread is needed,
  // not the pthread handle.
  const pid_t acceptor = static_cast<pid_t>(::syscall(SYS_gettid));
  std::atomic<bool> accepting{true};
  std::thread connector([port = fixture.port, acceptor, &accepting] {
    // The accepting flag lets the connector stop polling if acceptClient returned before this
    // thread ever saw it blocked.
    while (accepting && sockweave_test::blockedSyscall(acceptor) < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The client is destroyed as soon as it is built; the connection queued by its connect is what
    // the accept takes.
    if (accepting) CZvSocketClient client(port, "127.0.0.1", 1000);
  });
  CZvSocket* accepted = fixture.server.acceptClient(0);
  accepting = false;
  connector.join();
  EXPECT_NE(accepted, nullptr);
}

// The 95 ms lower bound leaves a margin for elapsedMs truncating to whole milliseconds.
TEST(SocketServerTest, AcceptWithTimeoutWaitsThenGivesUp) {
  LoopbackServer fixture(true);
  ASSERT_TRUE(fixture.bound);
  const auto start = Clock::now();
  EXPECT_EQ(fixture.server.acceptClient(100), nullptr);
  EXPECT_GE(elapsedMs(start), 95);
}

// The server is never bound here, so acceptClient has no listener and isValid is false from the
// start.
TEST(SocketServerTest, BindRefusesMissingArgumentsAndUnboundServerAcceptsNothing) {
  CZvSocketServer server(sockweave_test::freePort(), true);
  EXPECT_EQ(server.acceptClient(-1), nullptr);
  EXPECT_FALSE(server.isValid());
  struct {
    const char* address;
    int backlog;
  } cases[] = {{nullptr, 5}, {"127.0.0.1", 0}};
  for (const auto& c : cases) {
    // errno is cleared before each call so that the EINVAL check sees only this call's value.
    errno = 0;
    EXPECT_FALSE(server.bindAndListen(c.address, c.backlog));
    EXPECT_EQ(errno, EINVAL);
  }
  // An unparsable address is also refused; errno is not checked for this case.
  EXPECT_FALSE(server.bindAndListen("not-an-address", 5));
  EXPECT_FALSE(server.isValid()) << "a failed bind leaves no listening socket";
  // After the failed binds, initServer on its own still makes the server valid.
  EXPECT_TRUE(server.initServer());
  EXPECT_TRUE(server.isValid());
}

TEST(SocketServerTest, TermServerDeletesEveryAcceptedSocket) {
  // The count is taken as a baseline, so sockets left over from other tests do not affect the
  // result.
  const int before = CZvSocket::getSocketCount();
  {
    LoopbackServer fixture(true);
    ASSERT_TRUE(fixture.bound);
    // Both clients connect before any accept; the backlog of 4 holds them until acceptClient takes
    // them.
    CZvSocketClient first(fixture.port, "127.0.0.1", 1000);
    CZvSocketClient second(fixture.port, "127.0.0.1", 1000);
    ASSERT_NE(fixture.server.acceptClient(1000), nullptr);
    ASSERT_NE(fixture.server.acceptClient(1000), nullptr);
    fixture.server.termServer();
    EXPECT_FALSE(fixture.server.isConnected());
    EXPECT_FALSE(fixture.server.isValid());
    // The listener and both accepted sockets are gone after termServer; the two clients are
    // destroyed when the scope closes, bringing the count back to before.
    EXPECT_EQ(CZvSocket::getSocketCount(), before + 2) << "only the two clients are left";
  }
  EXPECT_EQ(CZvSocket::getSocketCount(), before);
}

TEST(SocketClientTest, LocalPortIsBoundOnlyWhenAboveZero) {
  LoopbackServer fixture(true);
  ASSERT_TRUE(fixture.bound);
  const uint16_t localPort = sockweave_test::freePort();
  // A local port above zero is bound before connecting; 0 leaves the choice to the kernel, which
  // still assigns a nonzero ephemeral port.
  CZvSocketClient bound(fixture.port, "127.0.0.1", 1000, localPort);
  CZvSocketClient unbound(fixture.port, "127.0.0.1", 1000, 0);
  ASSERT_TRUE(bound.isConnected());
  ASSERT_TRUE(unbound.isConnected());
  ZvSocket::CZvIPv4Endpoint name;
  ASSERT_TRUE(bound.getLocalName(name));
  EXPECT_EQ(name.getPort(), localPort);
  ASSERT_TRUE(unbound.getLocalName(name));
  EXPECT_NE(name.getPort(), 0);
  EXPECT_FALSE(bound.bind(localPort)) << "refused while connected";
  bound.disconnect();
  EXPECT_FALSE(bound.isConnected());
  EXPECT_FALSE(bound.isValid());
}

TEST(SocketClientTest, ReconnectsAfterATimedOutAttempt) {
  // A listener with a full queue keeps the first attempt in progress.
  sockweave_test::Listener full(0);
  // Three non-blocking connects fill the backlog-0 listener's queue, so the client's handshake
  // gets no answer.
  int fillers[3];
  for (int& fd : fillers) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(full.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // Waits up to 200 ms for the second filler's connect to become writable, giving the queue time
  // to fill before the client tries.
  ZvSocket::writeselect(fillers[1], 200);
  CZvSocketClient client;
  // The 100 ms connect attempt fails, with errno ETIMEDOUT.
  EXPECT_FALSE(client.connect(full.port, "127.0.0.1", 100));
  EXPECT_EQ(errno, ETIMEDOUT);

  LoopbackServer fixture(true);
  ASSERT_TRUE(fixture.bound);
  // The same client object connects to a live server, so a timed-out attempt leaves it reusable.
  EXPECT_TRUE(client.connect(fixture.port, "127.0.0.1", 1000));
  for (int fd : fillers) ::close(fd);
}

// Real peers: socat as an echo server, nc as a client of our server.
TEST(SocketPeerTest, ClientTalksToSocatEchoServer) {
  const uint16_t port = sockweave_test::freePort();
  sockweave_test::Peer echo("exec socat TCP4-LISTEN:" + std::to_string(port) +
                            ",bind=127.0.0.1,reuseaddr PIPE 2>/dev/null");
  CZvSocketClient client;
  // socat may not be listening yet, so the connect is retried up to 100 times, 20 ms apart.
  for (int attempt = 0; attempt < 100 && !client.connect(port, "127.0.0.1", 1000); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(client.isConnected());
  CZvSocketStream stream(client);
  const char message[] = "ping over loopback";
  // sizeof message counts the terminating NUL (19 bytes), so the echoed reply is a complete C
  // string for EXPECT_STREQ.
  ASSERT_EQ(stream.write(message, sizeof message), sizeof message);
  char reply[sizeof message] = {};
  uint32_t received = 0;
  while (received < sizeof reply && stream.waitToRead(2000)) {
    stream.resetFailure(0);  // a partial arrival sets "read incomplete"
    received += stream.read(reply + received, sizeof reply - received);
  }
  ASSERT_EQ(received, sizeof reply);
  EXPECT_STREQ(reply, message);
}

// nc -N shuts down its sending side at end of input, which lets the server read until the
// connection closes.
TEST(SocketPeerTest, ServerAcceptsNcAndReadsUntilItCloses) {
  LoopbackServer fixture(true);
  ASSERT_TRUE(fixture.bound);
  sockweave_test::Peer nc("printf 'hello from nc' | nc -N 127.0.0.1 " +
                          std::to_string(fixture.port));
  CZvSocket* accepted = fixture.server.acceptClient(3000);
  ASSERT_NE(accepted, nullptr);
  CZvSocketStream stream(*accepted);
  std::string text;
  char buffer[64];
  while (stream.waitToRead(3000)) {
    // Unformatted mode keeps a short read from setting the read-incomplete bit, which would refuse
    // the next read.
    stream.setUnformattedIO(true);
    const uint32_t n = stream.read(buffer, sizeof buffer);
    // waitToRead reported readable but nothing came, so the peer has closed.
    if (n == 0) break;
    text.append(buffer, n);
  }
  EXPECT_EQ(text, "hello from nc");
  EXPECT_FALSE(stream.isConnected()) << "nc closed its end";
  delete accepted;  // nc waits for our end to close too
  EXPECT_EQ(nc.wait(), 0);
}

}  // namespace
