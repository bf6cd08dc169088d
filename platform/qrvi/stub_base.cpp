/*
 * CZvStubBase is the serving end of one interface and role: it holds a link per connected peer,
 * the listeners of each update ID, the open registrations with their session numbers and the
 * requests whose answer is still owed. onFrame takes each request frame from a known peer and
 * routes it by kind into processRequestFrame or the listener tables. Listeners live twice, in
 * mListeners (ID to list) and mListening (peer, registration, ID), and every add or remove changes
 * both. onPeerDown and withdraw clear what a peer or the whole stub held, and answers go out
 * through sendToListener as response frames.
 */
#include "platform/qrvi/stub_base.h"

#include <algorithm>

#include "platform/basalt/zv_trace.h"
#include "platform/qrvi/control_codec.h"
#include "platform/qrvi/service_broker.h"
#include "platform/qrvi/service_frame.h"

namespace {
CZvTraceScopeDef gTrace("sys_qrvi_StubBase", "");

// Predicate for removeListeners: ctx points at the one SZvStubListener to remove.
bool matchListener(const SZvStubListener& l, const void* ctx) {
  return l == *static_cast<const SZvStubListener*>(ctx);
}
}  // namespace

CZvStubBase::CZvStubBase(const SZvServiceInterface& iface, const CZvString& roleName)
    : mInterface(iface),
      mRoleName(roleName),
      mMailbox(std::make_shared<CZvServiceMailbox>()),
      mTap(iface, roleName) {}

CZvStubBase::~CZvStubBase() {
  // Withdrawing first clears the tables; the links still held are then closed.
  withdraw();
  mMailbox->close();
  for (auto& peer : mPeers) peer.second->close();
}

bool CZvStubBase::offer(bool crossProcess) {
  // Offering twice is a no-op; a failed offer leaves mOffered false, so it may be tried again.
  if (mOffered) return true;
  mOffered = CZvServiceBroker::instance().offer(this, crossProcess);
  return mOffered;
}

void CZvStubBase::withdraw() {
  if (!mOffered) return;
  // Cleared before the broker is told, so an onPeerUp that comes afterwards closes its link
  // instead of keeping it.
  mOffered = false;
  CZvServiceBroker::instance().withdraw(this);
  // Every connected proxy loses its stub.
  std::map<uint64_t, std::shared_ptr<IZvServiceLink>> peers;
  // mPeers is already empty while the links close, so an onPeerDown reached from a close finds no
  // entry and returns early.
  peers.swap(mPeers);
  for (auto& peer : peers) peer.second->close();
  mListeners.clear();
  mListening.clear();
  mRegistrations.clear();
  mSessions.clear();
  mPending.clear();
}

uint32_t CZvStubBase::getListenerCount(uint32_t id) const {
  auto it = mListeners.find(id);
  // An ID nobody listens to has no entry and counts 0.
  return it == mListeners.end() ? 0 : static_cast<uint32_t>(it->second.size());
}

std::vector<SZvStubListener> CZvStubBase::getListeners(uint32_t id) const {
  auto it = mListeners.find(id);
  return it == mListeners.end() ? std::vector<SZvStubListener>() : it->second;
}

void CZvStubBase::clearListeners(uint32_t id) {
  removeListeners(
      id, [](const SZvStubListener&, const void*) { return true; }, nullptr);
}

bool CZvStubBase::sendToListener(const SZvStubListener& listener, uint32_t kind, uint32_t id,
                                 uint32_t sequence, const CZvQRVOStream* params) {
  auto peer = mPeers.find(listener.peer);
  // False when the listener's peer has no link any more; nothing is sent or tapped.
  if (peer == mPeers.end()) return false;
  CZvOutgoingFrame outgoing;
  SZvServiceFrame& frame = *outgoing;
  frame.type = ZvServices::FRAME_RESPONSE;
  frame.kind = kind;
  frame.updateID = id;
  frame.sequence = sequence;
  frame.registration = listener.registration;
  if (params != nullptr) frame.body.assign(params->data(), params->data() + params->size());
  // The frame is tapped as outgoing before it is sent, even when sendFrame then fails.
  mTap.pass(frame, false, listener.peer);
  return peer->second->sendFrame(frame);
}

uint32_t CZvStubBase::sendToAllListeners(uint32_t kind, uint32_t id, const CZvQRVOStream* params) {
  uint32_t sent = 0;
  // One sequence number is shared by every copy of the broadcast; getListeners returns a copy, so
  // the loop is not disturbed by changes to the table.
  uint32_t sequence = nextSequence();
  for (const SZvStubListener& listener : getListeners(id)) {
    if (sendToListener(listener, kind, id, sequence, params)) ++sent;
  }
  return sent;
}

// Picks the receiver of an answer in this order: a pending request for responseId (consumed here),
// the selected session if it still listens, the listener whose peer sent the current request, else
// the first listener. E.g. listeners A (peer 1) and B (peer 2), no session selected, request from
// peer 2: B is chosen.
bool CZvStubBase::prepareAnswer(uint32_t responseId, SZvStubListener& target) {
  auto pending = mPending.find(responseId);
  if (pending != mPending.end()) {
    target.peer = pending->second.peer;
    target.registration = pending->second.registration;
    mPending.erase(pending);
    return true;
  }
  auto listeners = mListeners.find(responseId);
  if (listeners == mListeners.end() || listeners->second.empty()) return false;
  const std::vector<SZvStubListener>& all = listeners->second;
  if (mSelectedSession != 0) {
    auto session = mSessions.find(mSelectedSession);
    // A few listeners are looked through faster than the index is asked.
    constexpr size_t kFewListeners = 16;
    const bool listening = session != mSessions.end() &&
                           (all.size() <= kFewListeners
                                ? std::find(all.begin(), all.end(), session->second) != all.end()
                                : isListening(responseId, session->second));
    if (listening) {
      target = session->second;
      return true;
    }
  }
  if (mCurrent != nullptr) {
    // mCurrent is set only while onFrame runs processRequestFrame, so outside a request this step
    // is skipped.
    for (const SZvStubListener& l : all) {
      if (l.peer == mCurrent->peer) {
        target = l;
        return true;
      }
    }
  }
  target = all.front();
  return true;
}

uint32_t CZvStubBase::openRegistration(const SZvRequestContext& ctx, uint32_t unregistrationId) {
  // Session 0 means no session, so it is skipped when the counter wraps: after 0xFFFFFFFF comes 1.
  uint32_t session = ++mLastSession;
  if (session == 0) session = ++mLastSession;
  mRegistrations.push_back(SRegistration{ctx.peer, ctx.registration, unregistrationId, session});
  mSessions[session] = SZvStubListener{ctx.peer, ctx.registration};
  mCurrentSession = session;
  return session;
}

bool CZvStubBase::closeRegistration(const SZvRequestContext& ctx, uint32_t& unregistrationId,
                                    uint32_t& sessionNumber) {
  // The listeners of just this registration go first; the out parameters stay untouched when no
  // registration matches and false is returned.
  removeListenersOf(ctx.peer, ctx.registration, ctx.registration);
  for (auto it = mRegistrations.begin(); it != mRegistrations.end(); ++it) {
    if (it->peer == ctx.peer && it->registration == ctx.registration) {
      unregistrationId = it->unregistrationId;
      sessionNumber = it->session;
      mSessions.erase(it->session);
      mRegistrations.erase(it);
      return true;
    }
  }
  return false;
}

bool CZvStubBase::isAnswerPending(uint32_t responseId) const {
  return mPending.find(responseId) != mPending.end();
}

void CZvStubBase::setAnswerPending(uint32_t responseId, const SZvRequestContext& ctx) {
  mPending[responseId] = ctx;
}

void CZvStubBase::clearAnswerPending(uint32_t responseId) { mPending.erase(responseId); }

void CZvStubBase::addListener(uint32_t id, const SZvStubListener& listener) {
  // A listener already present for this ID is ignored; onFirstListener runs before the first one
  // is stored.
  if (!mListening.insert(std::make_tuple(listener.peer, listener.registration, id)).second) return;
  std::vector<SZvStubListener>& listeners = mListeners[id];
  if (listeners.empty()) onFirstListener(id);
  listeners.push_back(listener);
}

void CZvStubBase::removeListeners(uint32_t id, bool (*match)(const SZvStubListener&, const void*),
                                  const void* ctx) {
  auto it = mListeners.find(id);
  if (it == mListeners.end()) return;
  std::vector<SZvStubListener>& listeners = it->second;
  const size_t before = listeners.size();
  // mListening is erased inside the predicate so both tables keep the same entries.
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                 [&](const SZvStubListener& l) {
                                   if (!match(l, ctx)) return false;
                                   mListening.erase(std::make_tuple(l.peer, l.registration, id));
                                   return true;
                                 }),
                  listeners.end());
  if (!listeners.empty()) return;
  mListeners.erase(it);
  // The callback comes only when the list held entries and now holds none.
  if (before > 0) onLastListenerRemoved(id);
}

// mListening is ordered by peer and registration first, so the IDs a session
// (or a peer) listens to are one range of it: closing a session costs its own
// IDs, not a walk over every listener of every client.
void CZvStubBase::removeListenersOf(uint64_t peer, uint32_t firstRegistration,
                                    uint32_t lastRegistration) {
  // The bounds take IDs 0 to the largest value: peer 7 with registrations 3 to 3 covers (7, 3, 0)
  // up to (7, 3, 0xFFFFFFFF).
  const auto first = mListening.lower_bound(std::make_tuple(peer, firstRegistration, 0u));
  const auto last =
      mListening.upper_bound(std::make_tuple(peer, lastRegistration, ~static_cast<uint32_t>(0)));
  std::vector<uint32_t> emptied;
  for (auto listening = first; listening != last; ++listening) {
    const SZvStubListener gone{std::get<0>(*listening), std::get<1>(*listening)};
    const uint32_t id = std::get<2>(*listening);
    auto it = mListeners.find(id);
    if (it == mListeners.end()) continue;
    std::vector<SZvStubListener>& listeners = it->second;
    auto at = std::find(listeners.begin(), listeners.end(), gone);
    if (at != listeners.end()) listeners.erase(at);
    if (listeners.empty()) {
      mListeners.erase(it);
      emptied.push_back(id);
    }
  }
  mListening.erase(first, last);
  // Callbacks run in ascending ID order, after both tables are updated.
  std::sort(emptied.begin(), emptied.end());
  for (uint32_t id : emptied) onLastListenerRemoved(id);
}

void CZvStubBase::handleIdList(const SZvServiceFrame& frame, uint64_t peer, bool set) {
  std::vector<uint32_t> ids;
  // A list that fails to decode is dropped whole; none of its IDs is applied.
  if (!ZvServices::decodeIdList(frame.body.data(), static_cast<uint32_t>(frame.body.size()), ids)) {
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: malformed notification list from peer %llu",
                                             mInterface.name, mRoleName.c_str(),
                                             static_cast<unsigned long long>(peer));
    return;
  }
  // The listener is the frame's registration, unlike the plain notifications of onFrame, which use
  // registration 0.
  SZvStubListener listener{peer, frame.registration};
  for (uint32_t id : ids) {
    if (set) {
      addListener(id, listener);
    } else {
      removeListeners(id, &matchListener, &listener);
    }
  }
}

void CZvStubBase::closeRegistrationsOf(uint64_t peer,
                                       bool (*match)(const SRegistration&, const void*),
                                       const void* ctx) {
  // Registrations are collected and removed first; onRegistrationClosed is called only after the
  // tables are consistent.
  std::vector<SRegistration> closing;
  for (auto it = mRegistrations.begin(); it != mRegistrations.end();) {
    if (it->peer == peer && match(*it, ctx)) {
      closing.push_back(*it);
      mSessions.erase(it->session);
      it = mRegistrations.erase(it);
    } else {
      ++it;
    }
  }
  for (const SRegistration& r : closing) onRegistrationClosed(r.unregistrationId, r.session);
}

void CZvStubBase::onPeerUp(uint64_t peer, const std::shared_ptr<IZvServiceLink>& link) {
  if (!mOffered) {
    // A stub not offered keeps no peers: the link is closed at once.
    link->close();
    return;
  }
  mPeers[peer] = link;
  CZvTraceScope(gTrace).sendFormattedMessage(
      "%s/%s: peer %llu connected (%s)", mInterface.name, mRoleName.c_str(),
      static_cast<unsigned long long>(peer), link->isCrossProcess() ? "process" : "local");
}

void CZvStubBase::onPeerDown(uint64_t peer) {
  auto it = mPeers.find(peer);
  if (it == mPeers.end()) return;
  mPeers.erase(it);
  CZvTraceScope(gTrace).sendFormattedMessage("%s/%s: peer %llu gone", mInterface.name,
                                             mRoleName.c_str(),
                                             static_cast<unsigned long long>(peer));
  // Teardown order: owed answers to the peer, then its listeners of every registration, then its
  // registrations with their callbacks.
  for (auto pending = mPending.begin(); pending != mPending.end();) {
    pending = pending->second.peer == peer ? mPending.erase(pending) : std::next(pending);
  }
  removeListenersOf(peer, 0, ~static_cast<uint32_t>(0));
  closeRegistrationsOf(
      peer, [](const SRegistration&, const void*) { return true; }, nullptr);
}

void CZvStubBase::onFrame(uint64_t peer, const SZvServiceFrame& frame) {
  // Frames from a peer no longer in mPeers are ignored without being tapped.
  if (mPeers.find(peer) == mPeers.end()) return;  // arrived after the peer was dropped
  mTap.pass(frame, true, peer);
  if (frame.type != ZvServices::FRAME_REQUEST) {
    CZvTraceScope(gTrace).sendFormattedError("%s/%s: dropped frame type %u", mInterface.name,
                                             mRoleName.c_str(), frame.type);
    return;
  }
  // Registration 0 marks notifications set outside any session.
  SZvStubListener plain{peer, 0};
  switch (frame.kind) {
    case ZvServices::KIND_REQUEST: {
      SZvRequestContext ctx{peer, frame.sequence, frame.registration};
      // mCurrent points at a stack value and is reset once processRequestFrame returns;
      // mCurrentSession, set by openRegistration during the request, is cleared too.
      mCurrent = &ctx;
      processRequestFrame(ctx, frame);
      mCurrent = nullptr;
      mCurrentSession = 0;
      break;
    }
    case ZvServices::KIND_SET_NOTIFICATION: {
      // onNewListener fires only the first time this peer listens to the ID; a repeated set adds
      // nothing.
      const bool known = isListening(frame.updateID, plain);
      addListener(frame.updateID, plain);
      if (!known) onNewListener(frame.updateID, plain);
      break;
    }
    case ZvServices::KIND_CLEAR_NOTIFICATION:
      removeListeners(frame.updateID, &matchListener, &plain);
      break;
    case ZvServices::KIND_CLEAR_ALL_NOTIFICATIONS:
      // Only the plain notifications (registration 0) are cleared; session listeners stay.
      removeListenersOf(peer, 0, 0);
      break;
    case ZvServices::KIND_SET_SESSION_NOTIFICATION:
      handleIdList(frame, peer, true);
      break;
    case ZvServices::KIND_CLEAR_SESSION_NOTIFICATION:
      handleIdList(frame, peer, false);
      break;
    case ZvServices::KIND_CLEAR_REGISTRATION:
      // Clears the listeners of one registration but leaves the registration and its session open.
      removeListenersOf(peer, frame.registration, frame.registration);
      break;
    default:
      CZvTraceScope(gTrace).sendFormattedError("%s/%s: unknown request kind %u", mInterface.name,
                                               mRoleName.c_str(), frame.kind);
      break;
  }
}
