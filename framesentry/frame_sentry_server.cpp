/*
 * Keeps a fixed table of watchdog slots and a table of waiting-party slots, both guarded by
 * mutex_, and runs two threads over them. The communication thread reads channel messages and
 * passes them to handleCommand(). The guard thread wakes every kGuardPeriodMs and calls
 * runGuardPass(). The frame reader calls verifyWatchdog() for each frame: the pattern is decoded,
 * the frame is stored in the watchdog's history, the counter goes through a sync phase and then
 * the verifier, and parties waiting on that surface are woken. The destructor ends the threads
 * first and then frees the waiting parties.
 */
#include "framesentry/frame_sentry_server.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "framesentry/history_image.h"
#include "framesentry/support/util.h"
#include "platform/communication/comm_log.h"

namespace framesentry {
namespace {

unsigned long asUl(uint32_t value) { return static_cast<unsigned long>(value); }

}  // namespace

FrameSentryServer::FrameSentryServer() : FrameSentryServer(false, true, kChannelName) {}

FrameSentryServer::FrameSentryServer(bool serve) : FrameSentryServer(serve, true, kChannelName) {}

FrameSentryServer::FrameSentryServer(bool serve, bool startGuardThread, const char* channelName)
    : channel_(channelName) {
  // The guard is started before the channel, so it may already be sleeping when the communication
  // thread starts.
  if (startGuardThread) startGuard();
  if (serve) {
    startServer();
    COMM_LOG("[FSN] pid = %d watchdog server started", getpid());
  }
}

// The flag is set under shutdownMutex_ so the predicate in guardSleep() sees it and the guard
// leaves its wait at once instead of after up to 200 ms; stop() then ends the communication loop
// before the guard is joined.
FrameSentryServer::~FrameSentryServer() {
  {
    std::lock_guard<std::mutex> lock(shutdownMutex_);
    shuttingDown_ = true;
  }
  shutdownSignal_.notify_all();
  stop();
  guardThread_.join();
  // Parties still waiting are let go with no result; the slots (and so the
  // mutex) must stay alive until each of them has left.
  for (;;) {
    bool waiting = false;
    {
      communication::MutexLocker lock(mutex_);
      for (size_t i = 0; i < notifications_.count(); ++i) {
        FSNNotification& slot = notifications_[i];
        if (slot.use == FSNNotification::Use::kWaiting) {
          slot.result = nullptr;
          slot.use = FSNNotification::Use::kTriggered;
          slot.trigger.trigger();
        }
        // Triggered slots still count: a woken party has not yet taken the mutex to set its slot
        // back to kFree.
        waiting = waiting || slot.use != FSNNotification::Use::kFree;
      }
    }
    if (!waiting) break;
    // The lock is dropped before sleeping so woken parties can take mutex_ and free their slots.
    communication::Util::uninterruptedSleepMs(1);
  }
}

bool FrameSentryServer::startServer() {
  if (!channel_.start()) return false;
  if (!communicationThread_.start(&FrameSentryServer::communicationMain, this)) {
    // Without this the channel would stay open with no thread reading it.
    channel_.stop();
    return false;
  }
  communicationThread_.setName("FrameSentryServer::communication");
  return true;
}

bool FrameSentryServer::startGuard() {
  if (guardThread_.isRunning()) return true;
  if (!guardThread_.start(&FrameSentryServer::guardMain, this)) return false;
  guardThread_.setName("FrameSentryServer::guard");
  return true;
}

void FrameSentryServer::stop() {
  // Stopping the channel first ends the loop in communicationLoop(), either through a failed read
  // or a handle of -1; otherwise the join would wait forever.
  channel_.stop();
  communicationThread_.join();
}

void* FrameSentryServer::communicationMain(void* self) {
  static_cast<FrameSentryServer*>(self)->communicationLoop();
  return nullptr;
}

void* FrameSentryServer::guardMain(void* self) {
  static_cast<FrameSentryServer*>(self)->guardLoop();
  return nullptr;
}

void FrameSentryServer::communicationLoop() {
  // One byte more than a message: a longer message is cut, never read past.
  unsigned char message[FrameSentryCommand::kWireSize];
  while (channel_.getHandle() != -1) {
    uint64_t client = 0;
    communication::IoState state;
    const long received = channel_.read(&client, message, sizeof(message), state);
    if (received < 0) break;
    if (received == 0) continue;
    handleCommand(client, message, static_cast<size_t>(received));
  }
}

bool FrameSentryServer::guardSleep(unsigned ms) {
  std::unique_lock<std::mutex> lock(shutdownMutex_);
  // wait_for with a predicate returns true only when shuttingDown_ is set, so a full,
  // uninterrupted period yields true.
  return !shutdownSignal_.wait_for(lock, std::chrono::milliseconds(ms),
                                   [this] { return shuttingDown_; });
}

void FrameSentryServer::guardLoop() {
  // The first pass comes one full period after start, which gives new watchdogs time to be
  // checked.
  if (!guardSleep(kGuardPeriodMs)) return;
  COMM_ERROR("[FSN] guard thread started");
  while (channel_.getHandle() != -1) {
    runGuardPass();
    if (!guardSleep(kGuardPeriodMs)) return;
  }
}

void FrameSentryServer::runGuardPass() {
  communication::MutexLocker lock(mutex_);
  for (size_t i = 0; i < watchdogs_.count(); ++i) {
    FSN& entry = watchdogs_[i];
    // A slot is skipped and rearmed when it is free, not yet armed, checked at least twice in the
    // period, or already reported. Example: an added watchdog is armed by the next pass; if it
    // gets one check before the pass after that, it is reported. Because reported is also set by
    // verifyWatchdog(), a watchdog that already logged a verification error is not reported here.
    if (entry.isFree() || !entry.guardArmed || entry.checks >= kMinChecksPerGuardPeriod ||
        entry.reported) {
      entry.guardArmed = 1;
      entry.checks = 0;
      continue;
    }
    COMM_ERROR("[FSN] ERROR: watchdog %lu not checked for at least %lums", asUl(entry.id()),
               static_cast<unsigned long>(kGuardPeriodMs));
    entry.reported = 1;
    // The callback runs with mutex_ held.
    if (guardCallback_) guardCallback_(guardData_);
  }
}

void FrameSentryServer::setEntry(FSN& entry, uint32_t id, uint32_t surfaceId, uint32_t x,
                                 uint32_t y) {
  // started, synced and lastCheckTimeUs are not touched here, so a replaced watchdog keeps them.
  entry.pattern.id = id;
  entry.pattern.surfaceId = surfaceId;
  entry.pattern.x = x;
  entry.pattern.y = y;
  entry.frameCount = 0;
  entry.reported = 0;
  entry.verifier.reset();
  // A watchdog set just before a guard pass gets a whole period before the
  // guard may call it unchecked.
  entry.guardArmed = 0;
  entry.checks = 0;
}

void FrameSentryServer::freeEntry(FSN& entry) {
  entry.checks = 0;
  // Both id and surface id take the kFree mark.
  entry.pattern.surfaceId = FSN::kFree;
  entry.pattern.id = FSN::kFree;
  entry.started = 1;
  entry.lastCheckTimeUs = 0;
  entry.synced = 0;
  entry.reported = 0;
  entry.frameCount = 0;
  entry.verifier.reset();
  entry.guardArmed = 0;
}

FrameSentryServer::FSN* FrameSentryServer::addWatchdog(uint32_t id, uint32_t surfaceId, uint32_t x,
                                                       uint32_t y) {
  communication::MutexLocker lock(mutex_);
  // A watchdog with the same id is replaced in place; otherwise the first free slot is used, and
  // only then is a slot appended, up to 16.
  FSN* entry = getWatchdog(id);
  const char* how = "replace";
  if (!entry) {
    how = "new";
    for (size_t i = 0; i < watchdogs_.count() && !entry; ++i) {
      if (watchdogs_[i].isFree()) entry = &watchdogs_[i];
    }
  }
  // A surface id that marks free slots would make the new entry look free.
  if (!entry && surfaceId != FSN::kFree) entry = watchdogs_.pushIfPossible(FSN());
  // Also refuses a table that is full: no same id, no free slot and no room to append.
  if (!entry || surfaceId == FSN::kFree) {
    COMM_ERROR(
        "[FSN] pid = %d, ERROR: add failed: watchdog [id = %lu, surface = %lu, x = %d, y = %d]",
        getpid(), asUl(id), asUl(surfaceId), static_cast<int>(x), static_cast<int>(y));
    return nullptr;
  }
  // A slot taken over from a removed watchdog starts with a history of its
  // own; only a replaced watchdog keeps the frames it had.
  if (entry->isFree())
    entry->history = communication::CRef<FrameSentryHistory>(new FrameSentryHistory);
  setEntry(*entry, id, surfaceId, x, y);
  COMM_LOG(
      "[FSN] pid = %d, added (%s) watchdog [id = %lu, surface = %lu, x = %d, y = %d], lst = 0x%p",
      getpid(), how, asUl(id), asUl(surfaceId), static_cast<int>(x), static_cast<int>(y),
      reinterpret_cast<void*>(addedListener_));
  // The listener is read while locked and then called with the mutex released, so other threads
  // may change the entry during the call.
  if (WatchdogListener listener = addedListener_) {
    communication::MutexUnlocker unlock(mutex_);
    listener(this, entry);
  }
  return entry;
}

bool FrameSentryServer::removeWatchdog(uint32_t id) {
  communication::MutexLocker lock(mutex_);
  COMM_LOG("[FSN] pid = %d, remove watchdog [id = %lu]", getpid(), asUl(id));
  FSN* entry = getWatchdog(id);
  if (!entry) return false;
  // Runs with mutex_ held, before the slot is freed, so the listener still sees the watchdog's
  // fields.
  if (removedListener_) removedListener_(this, entry);
  // The listener may have removed or replaced it meanwhile.
  entry = getWatchdog(id);
  if (!entry) return true;
  const uint32_t surfaceId = entry->surfaceId();
  freeEntry(*entry);
  // Whoever waits for an error on this surface would otherwise wait forever.
  notifySurface(surfaceId, nullptr);
  return true;
}

void FrameSentryServer::removeWatchdog(FSN& entry) {
  communication::MutexLocker lock(mutex_);
  const uint32_t id = entry.id();
  const uint32_t surfaceId = entry.surfaceId();
  const bool wasUsed = !entry.isFree();
  // An entry that was already free still gets logged but wakes nobody.
  freeEntry(entry);
  COMM_LOG("[FSN] pid = %d, remove watchdog [id = %lu]", getpid(), asUl(id));
  if (wasUsed) notifySurface(surfaceId, nullptr);
}

FrameSentryServer::FSN* FrameSentryServer::getWatchdog(uint32_t id) {
  communication::MutexLocker lock(mutex_);
  for (size_t i = 0; i < watchdogs_.count(); ++i) {
    // A linear search that skips free slots; the first match wins.
    if (!watchdogs_[i].isFree() && watchdogs_[i].id() == id) return &watchdogs_[i];
  }
  return nullptr;
}

size_t FrameSentryServer::getWatchdogCount() {
  communication::MutexLocker lock(mutex_);
  size_t used = 0;
  for (size_t i = 0; i < watchdogs_.count(); ++i) used += watchdogs_[i].isFree() ? 0 : 1;
  return used;
}

bool FrameSentryServer::startWatchdog(uint32_t id) {
  communication::MutexLocker lock(mutex_);
  FSN* entry = getWatchdog(id);
  if (entry) entry->started = 1;
  return entry != nullptr;
}

bool FrameSentryServer::stopWatchdog(uint32_t id) {
  communication::MutexLocker lock(mutex_);
  FSN* entry = getWatchdog(id);
  if (entry) entry->started = 0;
  return entry != nullptr;
}

bool FrameSentryServer::resetWatchdog(uint32_t id) {
  communication::MutexLocker lock(mutex_);
  FSN* entry = getWatchdog(id);
  // Only the verifier is reset; reported stays set, so a later verification error is not logged
  // again.
  if (entry) entry->verifier.reset();
  return entry != nullptr;
}

void FrameSentryServer::logPattern(const FSN& entry, FrameSentryCounter counter,
                                   const PatternBytes& bytes) {
  text_.clear();
  entry.pattern.toString(counter, bytes, text_);
  COMM_LOG("[FSN] PATTERN = %s", text_.start());
}

void FrameSentryServer::reportError(FSN& entry, uint32_t state, FrameSentryCounter counter,
                                    const PatternBytes& bytes) {
  COMM_ERROR("[FSN] ERROR: %s, COUNTER = %d, FRAME = %lu", stateName(state),
             static_cast<int>(counter.raw), asUl(entry.frameCount));
  logPattern(entry, counter, bytes);
  dumpHistory(entry);
}

uint32_t FrameSentryServer::verifyWatchdog(FSN& entry, FrameSentryCounter* out,
                                           const PatternBytes& bytes) {
  communication::MutexLocker lock(mutex_);
  if (entry.isFree()) return 0;
  // The counters and the history advance even for unreadable frames, so frameCount counts every
  // call, not only readable ones.
  ++entry.frameCount;
  ++entry.checks;
  entry.lastCheckTimeUs = communication::Util::getTimeUs();

  const FrameSentryCounter counter = entry.pattern.decode(bytes);
  if (counter.error != 0) {
    text_.clear();
    entry.pattern.toString(counter, bytes, text_);
    COMM_ERROR("[FSN][%lu] INVALID PATTERN frame:%6lu | err:%2u | %s", asUl(entry.id()),
               asUl(entry.frameCount), entry.verifier.errorCount, text_.start());
  }

  FrameSentryHistory& history = *entry.history;
  // The history keeps the latest frames: the oldest is dropped once it is full.
  if (history.full()) history.pop();
  FrameSentryHistoryEntry frame;
  frame.pattern = entry.pattern;
  memcpy(frame.bytes, bytes, kPatternBytes);
  frame.counter = counter;
  frame.errorCountBefore = entry.verifier.errorCount;
  history.push(frame);

  uint32_t result;
  if (!entry.synced) {
    if (counter.error != 0) {
      // frameCount was incremented above, so the first call sees 1. Unreadable frames 1 to 29
      // return FSN_INIT, and from frame 30 on they return FSN_SYNC_FAILED with a full report.
      if (entry.frameCount < kSyncFailedFrame) {
        result = FSN_INIT;
        if (dumpMode_) logPattern(entry, counter, bytes);
      } else {
        result = FSN_SYNC_FAILED;
        reportError(entry, result, counter, bytes);
      }
    } else if (entry.frameCount < kSyncFrame) {
      result = FSN_INIT;
    } else {
      // Readable frames before frame 15 return FSN_INIT; the first readable frame from 15 on seeds
      // the verifier with its counter, and the error count it produced is cleared.
      entry.synced = 1;
      entry.verifier.verify(counter);
      entry.verifier.errorCount = 0;
      result = FSN_OK;
    }
  } else {
    result = entry.verifier.verify(counter);
    if (result == FSN_OK || result == FSN_INIT) {
      if (dumpMode_) logPattern(entry, counter, bytes);
    } else if (!entry.reported) {
      reportError(entry, result, counter, bytes);
      entry.reported = 1;
    }
    if (out) *out = counter;
  }
  // A stream that never synchronises is as broken as one that freezes, so
  // its waiting parties hear of it too.
  if (result > FSN_INIT) notifySurface(entry.surfaceId(), &entry);
  return result;
}

// Called with mutex_ held; wakes every party waiting on the surface, not just the first one.
void FrameSentryServer::notifySurface(uint32_t surfaceId, FSN* result) {
  for (size_t i = 0; i < notifications_.count(); ++i) {
    FSNNotification& slot = notifications_[i];
    if (slot.use != FSNNotification::Use::kWaiting || slot.surfaceId != surfaceId) continue;
    slot.result = result;
    // A removal result clears the slot's surface id.
    if (!result) slot.surfaceId = 0;
    slot.use = FSNNotification::Use::kTriggered;
    slot.trigger.trigger();
  }
}

FrameSentryServer::FSN* FrameSentryServer::waitForErrorOnSurface(uint32_t surfaceId) {
  FSNNotification* slot = nullptr;
  {
    communication::MutexLocker lock(mutex_);
    for (size_t i = 0; i < notifications_.count() && !slot; ++i) {
      if (notifications_[i].use == FSNNotification::Use::kFree) slot = &notifications_[i];
    }
    // Reuses a free slot first; appending fails once 32 slots exist.
    if (!slot) slot = notifications_.appendIfPossible();
    if (!slot) return nullptr;
    slot->surfaceId = surfaceId;
    slot->result = nullptr;
    slot->use = FSNNotification::Use::kWaiting;
  }
  // Each wait is triggered exactly once, so the semaphore is free of stale
  // posts when the slot is taken again.
  slot->trigger.wait();
  // Freeing the slot under the mutex is what the destructor's loop waits for before the slots may
  // go away.
  communication::MutexLocker lock(mutex_);
  FSN* result = slot->result;
  slot->use = FSNNotification::Use::kFree;
  return result;
}

size_t FrameSentryServer::getWaitingCount() {
  communication::MutexLocker lock(mutex_);
  size_t waiting = 0;
  for (size_t i = 0; i < notifications_.count(); ++i) {
    waiting += notifications_[i].use == FSNNotification::Use::kWaiting ? 1 : 0;
  }
  return waiting;
}

void FrameSentryServer::setGuardCallback(GuardCallback callback, void* data) {
  communication::MutexLocker lock(mutex_);
  guardCallback_ = callback;
  guardData_ = data;
}

void FrameSentryServer::setWatchdogAddedListener(WatchdogListener listener) {
  communication::MutexLocker lock(mutex_);
  addedListener_ = listener;
}

void FrameSentryServer::setWatchdogRemovedListener(WatchdogListener listener) {
  communication::MutexLocker lock(mutex_);
  removedListener_ = listener;
}

void FrameSentryServer::setDumpMode(uint32_t mode) {
  communication::MutexLocker lock(mutex_);
  dumpMode_ = mode;
}

uint32_t FrameSentryServer::dumpMode() {
  communication::MutexLocker lock(mutex_);
  return dumpMode_;
}

void FrameSentryServer::dump(communication::Buffer& out) {
  communication::MutexLocker lock(mutex_);
  size_t used = 0;
  // Counted before the rows so the header can come first.
  for (size_t i = 0; i < watchdogs_.count(); ++i) used += watchdogs_[i].isFree() ? 0 : 1;
  out.append("watchdog count: ");
  out.appendFormat("%lu", static_cast<unsigned long>(used));
  out.append("\n");
  out.append("watchdog id | surface id |   x   |   y   | state\n");
  for (size_t i = 0; i < watchdogs_.count(); ++i) {
    const FSN& entry = watchdogs_[i];
    if (entry.isFree()) continue;
    out.append(" ");
    out.appendFormat("%-10lu", asUl(entry.id()));
    out.append(" | ");
    out.appendFormat("%-10lu", asUl(entry.surfaceId()));
    out.append(" | ");
    out.appendFormat("%-5u", entry.pattern.x);
    out.append(" | ");
    out.appendFormat("%-5u", entry.pattern.y);
    out.append(" | ");
    out.append(stateName(entry.verifier.state));
    out.append("\n");
  }
}

void FrameSentryServer::dumpHistory(FSN& entry) {
  communication::MutexLocker lock(mutex_);
  COMM_ERROR("[FSN] HISTORY[%lu]:", asUl(entry.id()));
  const FrameSentryHistory& history = *entry.history;
  // Uses the shared text_ buffer, so the mutex must stay held while each line is built and logged.
  for (unsigned long i = 0; i < history.size(); ++i) {
    const FrameSentryHistoryEntry& frame = history.at(i);
    text_.clear();
    text_.appendFormat("err:%2u | ", frame.errorCountBefore);
    frame.pattern.toString(frame.counter, frame.bytes, text_);
    COMM_ERROR("[FSN] %s", text_.start());
  }
}

bool FrameSentryServer::historyScreenshot(uint32_t id, const char* path) {
  communication::MutexLocker lock(mutex_);
  COMM_LOG("[FSN] do screenshot of %lu to %s", asUl(id), path ? path : "(null)");
  FSN* entry = getWatchdog(id);
  if (!entry) {
    COMM_ERROR("[FSN] ERROR: watchdog %lu not found - can not do screenshot", asUl(id));
    return false;
  }
  std::vector<unsigned char> pixels;
  appendHistoryRows(*entry->history, pixels);
  return writeHistoryPng(path, pixels);
}

bool FrameSentryServer::historyScreenshot(const char* path) {
  communication::MutexLocker lock(mutex_);
  COMM_LOG("[FSN] do screenshot to %s", path ? path : "(null)");
  std::vector<unsigned char> pixels;
  bool first = true;
  for (size_t i = 0; i < watchdogs_.count(); ++i) {
    const FSN& entry = watchdogs_[i];
    if (entry.isFree()) continue;
    // The image opens with the first watchdog's block, which then appears
    // again in the list below, so that it sits at the top of the picture.
    if (first) appendHistoryRows(*entry.history, pixels);
    first = false;
    appendSeparatorRows(pixels);
    appendHistoryRows(*entry.history, pixels);
  }
  // No used watchdog means no image is written.
  if (first) return false;
  return writeHistoryPng(path, pixels);
}

void FrameSentryServer::answerDump(uint64_t client, const FrameSentryCommand& request) {
  communication::Buffer text(kDumpCapacity);
  dump(text);
  COMM_LOG("[FSN] %s", text.start());
  FrameSentryCommand answer = request;
  // Example: dump text of 99 characters gives size 100 and a write of 384 bytes.
  answer.size = static_cast<uint32_t>(text.length() + 1);  // with the NUL
  // Message and text go out as one write: a client that stops reading gets
  // either both or neither, so its stream never falls out of step, and the
  // server never waits for it.
  std::vector<unsigned char> bytes(FrameSentryCommand::kWireSize + answer.size);
  // Views the head of the vector as the fixed-size array that encode() takes.
  unsigned char(&head)[FrameSentryCommand::kWireSize] =
      *reinterpret_cast<unsigned char(*)[FrameSentryCommand::kWireSize]>(bytes.data());
  answer.encode(head);
  // Copies size bytes from the text, which relies on the NUL that dump() leaves after the text.
  memcpy(bytes.data() + FrameSentryCommand::kWireSize, text.start(), answer.size);
  if (channel_.tryWrite(client, bytes.data(), bytes.size()) < 0) {
    // errno is read at once, before logging can change it.
    const int error = errno;
    COMM_ERROR("[FSN] pid = %d, ERROR: %d:%s can not answer dump to client %llu", getpid(), error,
               strerror(error), static_cast<unsigned long long>(client));
  }
}

void FrameSentryServer::handleCommand(uint64_t client, const unsigned char* bytes, size_t length) {
  FrameSentryCommand command;
  // Fails only when fewer than 284 bytes arrived; longer input is decoded from its first 284
  // bytes.
  if (!command.decode(bytes, length)) {
    COMM_ERROR("[FSN] pid = %d, ERROR: command of %lu bytes ignored, %lu expected", getpid(),
               static_cast<unsigned long>(length),
               static_cast<unsigned long>(FrameSentryCommand::kWireSize));
    return;
  }
  COMM_LOG("[FSN] pid = %d, command %d received, size = %lu", getpid(),
           static_cast<int>(command.type), asUl(command.size));
  switch (command.type) {
    case FrameSentryCommand::kAddWatchdog:
      addWatchdog(command.id, command.surfaceId, command.x, command.y);
      break;
    case FrameSentryCommand::kRemoveWatchdog:
      removeWatchdog(command.id);
      break;
    case FrameSentryCommand::kAnalyze:
      // A nonzero mode makes verifyWatchdog() log every pattern it reads.
      setDumpMode(command.id);
      break;
    case FrameSentryCommand::kDump:
      answerDump(client, command);
      break;
    case FrameSentryCommand::kScreenshot:
    case FrameSentryCommand::kScreenshotAll:
      // The path is used as a C string below, so it must end within its 256 bytes.
      if (!command.pathIsTerminated()) {
        COMM_ERROR("[FSN] pid = %d, ERROR: path without end in command %d ignored", getpid(),
                   static_cast<int>(command.type));
        break;
      }
      if (command.type == FrameSentryCommand::kScreenshot) {
        historyScreenshot(command.id, command.path);
      } else {
        historyScreenshot(command.path);
      }
      break;
    // kWatchdogOccurred goes only to clients, so it lands here with unknown types and is ignored.
    default:
      break;
  }
}

}  // namespace framesentry
