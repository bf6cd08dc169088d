/*
 * Keeps the process's registry of offered stubs, proxies waiting for a stub, and proxies shared
 * per thread context, all guarded by mMutex. offer records a stub, listening through the socket
 * transport when cross-process, and connects locally every waiting proxy with the same interface
 * and role after cancelling its transport attempt. requestConnection connects at once to a local
 * offer, or else queues the proxy and hands it to the transport; connectedCrossProcess and
 * cancelConnection take it off the queue. acquireProxy and releaseProxy count uses of one proxy
 * per context and delete it on the last release.
 */
#include "platform/qrvi/service_broker.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>

#include "platform/basalt/zv_thread.h"
#include "platform/basalt/zv_trace.h"
#include "platform/qrvi/local_connection.h"
#include "platform/qrvi/proxy_base.h"
#include "platform/qrvi/socket_transport.h"
#include "platform/qrvi/stub_base.h"

namespace {

CZvTraceScopeDef gTrace("sys_qrvi_ServiceBroker", "");

// The namespace and its lock live until the process ends, like the broker:
// the transport's I/O thread may still ask for the namespace while static
// objects are destroyed at exit.
std::mutex& namespaceMutex() {
  static auto* m = new std::mutex;
  return *m;
}

CZvString& namespaceName() {
  static auto* name = [] {
    // Read once, on first use: an unset or empty variable gives "default"; setNamespace may
    // replace the value later.
    const char* env = std::getenv("ZV_QRVI_NAMESPACE");
    return new CZvString(env != nullptr && env[0] != '\0' ? env : "default");
  }();
  return *name;
}

}  // namespace

CZvServiceBroker& CZvServiceBroker::instance() {
  // A static local is initialised once even with concurrent first calls, so the fork handlers are
  // registered exactly once.
  static CZvServiceBroker* broker = [] {
    auto* b = new CZvServiceBroker();  // lives until exit
    // One set of handlers for broker and transport, so that their locks are
    // taken in the order used everywhere else.
    pthread_atfork(&CZvServiceBroker::lockForFork, &CZvServiceBroker::unlockAfterFork,
                   &CZvServiceBroker::resetInChild);
    return b;
  }();
  return *broker;
}

// Before fork, in the parent: broker lock first, then the transport's, so neither is held by
// another thread while the process is copied.
void CZvServiceBroker::lockForFork() {
  instance().mMutex.lock();
  CZvSocketTransport::lockForFork();
}

// Releases in the reverse order of lockForFork.
void CZvServiceBroker::unlockAfterFork() {
  CZvSocketTransport::unlockAfterFork();
  instance().mMutex.unlock();
}

// The child runs only the forking thread: the transport is reset, the three lists are emptied
// while the lock taken in lockForFork is still held, and only then is that lock released.
void CZvServiceBroker::resetInChild() {
  CZvSocketTransport::resetInChild();
  CZvServiceBroker& b = instance();
  b.mOffers.clear();
  b.mWaiting.clear();
  b.mShared.clear();
  b.mMutex.unlock();
}

// Null or empty falls back to "default", as the environment variable does.
void CZvServiceBroker::setNamespace(const char* name) {
  std::lock_guard<std::mutex> lock(namespaceMutex());
  namespaceName() = CZvString(name != nullptr && name[0] != '\0' ? name : "default");
}

// Returns a copy taken under the lock, not a reference to the shared name.
CZvString CZvServiceBroker::getNamespace() {
  std::lock_guard<std::mutex> lock(namespaceMutex());
  return namespaceName();
}

// Returns false when the interface/role pair is already offered or the transport does not listen;
// in both cases nothing is recorded.
bool CZvServiceBroker::offer(CZvStubBase* stub, bool crossProcess) {
  std::vector<CZvProxyBase*> waiting;
  SOffer offer{stub->getInterfaceName(), stub->getRoleName(), stub, stub->mailbox()};
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const SOffer& o : mOffers) {
      if (o.interfaceName == offer.interfaceName && o.roleName == offer.roleName) {
        CZvTraceScope(gTrace).sendFormattedError(
            "%s/%s is offered already", offer.interfaceName.c_str(), offer.roleName.c_str());
        return false;
      }
    }
    // Listening comes before the offer is recorded, so a failed listen leaves no offer behind.
    if (crossProcess && !CZvSocketTransport::instance().listen(stub)) return false;
    mOffers.push_back(offer);
    // Only proxies with the same interface and role leave mWaiting; the others stay queued.
    for (auto it = mWaiting.begin(); it != mWaiting.end();) {
      if (offer.interfaceName == it->proxy->getInterfaceName() &&
          offer.roleName == it->proxy->getRoleName()) {
        waiting.push_back(it->proxy);
        it = mWaiting.erase(it);
      } else {
        ++it;
      }
    }
    // Still under mMutex: each proxy's transport attempt is cancelled before it is connected
    // locally.
    for (CZvProxyBase* proxy : waiting) {
      CZvSocketTransport::instance().cancel(proxy);
      connectLocally(proxy, offer);
    }
  }
  // Logged after the lock is released.
  CZvTraceScope(gTrace).sendFormattedMessage("offered %s/%s", offer.interfaceName.c_str(),
                                             offer.roleName.c_str());
  return true;
}

// Removes every offer of this stub; proxies connected to it are not touched here.
void CZvServiceBroker::withdraw(CZvStubBase* stub) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mOffers.erase(std::remove_if(mOffers.begin(), mOffers.end(),
                                 [stub](const SOffer& o) { return o.stub == stub; }),
                  mOffers.end());
  }
  // Without the broker's lock: this waits for the I/O thread, which may itself
  // need that lock meanwhile.
  CZvSocketTransport::instance().stopListening(stub);
}

// Joins the proxy's mailbox to the stub's mailbox recorded when it was offered.
void CZvServiceBroker::connectLocally(CZvProxyBase* proxy, const SOffer& offer) {
  CZvLocalConnection::connect(proxy, proxy->mailbox(), offer.stub, offer.mailbox);
}

// A local offer wins, and the proxy is never queued. A proxy already waiting is not queued again,
// so the transport is asked only once for it.
void CZvServiceBroker::requestConnection(CZvProxyBase* proxy) {
  std::lock_guard<std::mutex> lock(mMutex);
  for (const SOffer& o : mOffers) {
    if (o.interfaceName == proxy->getInterfaceName() && o.roleName == proxy->getRoleName()) {
      connectLocally(proxy, o);
      return;
    }
  }
  for (const SWaiting& w : mWaiting) {
    if (w.proxy == proxy) return;
  }
  mWaiting.push_back(SWaiting{proxy});
  // Called with mMutex still held.
  CZvSocketTransport::instance().connectWhenAvailable(proxy);
}

// The proxy leaves the queue first; the transport cancel then runs without the broker lock.
void CZvServiceBroker::cancelConnection(CZvProxyBase* proxy) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mWaiting.erase(std::remove_if(mWaiting.begin(), mWaiting.end(),
                                  [proxy](const SWaiting& w) { return w.proxy == proxy; }),
                   mWaiting.end());
  }
  CZvSocketTransport::instance().cancel(proxy);
}

// Takes the proxy off the waiting list, so a later offer no longer picks it up for a local
// connection.
void CZvServiceBroker::connectedCrossProcess(CZvProxyBase* proxy) {
  std::lock_guard<std::mutex> lock(mMutex);
  mWaiting.erase(std::remove_if(mWaiting.begin(), mWaiting.end(),
                                [proxy](const SWaiting& w) { return w.proxy == proxy; }),
                 mWaiting.end());
}

// A match found under the lock gets its use count raised and is returned; otherwise the factory
// builds a proxy outside the lock, which is then recorded with one use.
CZvProxyBase* CZvServiceBroker::acquireProxy(const char* interfaceName, const CZvString& roleName,
                                             const std::function<CZvProxyBase*()>& factory,
                                             IZvProxyConnectListener* listener) {
  // Sharing is keyed by this ID, so callers in different contexts get separate proxies.
  uintptr_t context = CZvThread::currentContextID();
  CZvProxyBase* proxy = nullptr;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (SSharedProxy& shared : mShared) {
      if (shared.context == context && shared.interfaceName == interfaceName &&
          shared.roleName == roleName) {
        ++shared.uses;
        proxy = shared.proxy;
        break;
      }
    }
  }
  if (proxy != nullptr) {
    proxy->addConnectListener(listener);
    // For a proxy that is already connected, componentConnected is posted to its mailbox; the
    // check is repeated when the post runs, so a disconnect or removal of the listener in between
    // suppresses it.
    if (listener != nullptr && proxy->isConnected()) {
      // Tell the newcomer the way the first user was told: from the loop.
      std::shared_ptr<CZvServiceMailbox> box = proxy->mailbox();
      box->post([proxy, listener] {
        if (proxy->isConnected() && proxy->hasConnectListener(listener)) {
          listener->componentConnected(proxy);
        }
      });
    }
    return proxy;
  }
  proxy = factory();
  // Nothing is recorded for a null proxy.
  if (proxy == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mShared.push_back(SSharedProxy{proxy, interfaceName, roleName, context, 1});
  }
  proxy->addConnectListener(listener);
  // Connecting starts only after the proxy is recorded and the listener added.
  proxy->startConnecting();
  return proxy;
}

// Returns false when this context holds no use of the proxy. Example: two acquires in one context,
// then one release leaves one use and keeps the proxy; the second release deletes it outside the
// lock.
bool CZvServiceBroker::releaseProxy(CZvProxyBase* proxy, IZvProxyConnectListener* listener) {
  uintptr_t context = CZvThread::currentContextID();
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = std::find_if(mShared.begin(), mShared.end(), [&](const SSharedProxy& s) {
      return s.proxy == proxy && s.context == context;
    });
    if (it == mShared.end()) return false;
    if (--it->uses == 0) {
      mShared.erase(it);
      last = true;
    }
  }
  proxy->removeConnectListener(listener);
  if (last) delete proxy;
  return true;
}

// Local offers first, then the roles the transport reports, each role listed once; the transport
// is asked without mMutex held.
std::vector<CZvString> CZvServiceBroker::getAvailableRoles(const char* interfaceName) {
  std::vector<CZvString> roles;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    for (const SOffer& o : mOffers) {
      if (o.interfaceName == interfaceName) roles.push_back(o.roleName);
    }
  }
  for (const CZvString& role : CZvSocketTransport::offeredRoles(interfaceName)) {
    if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(role);
  }
  return roles;
}
