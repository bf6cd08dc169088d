/*
 * Implements the flat C API by forwarding each call on an opaque pointer to the matching
 * FrameSentryServer, FrameSentryClient or watchdog entry. Most functions that take a server or
 * client handle check it for null first and then return a neutral value. The entry accessors use
 * the entry as given. Pattern buffers cross the boundary as raw byte arrays and are viewed in
 * place as PatternBytes, so callers must supply FSN_PATTERN_BYTES bytes.
 */
#include "framesentry/fsn.h"

#include <atomic>
#include <cstring>

#include "framesentry/frame_sentry_client.h"
#include "framesentry/frame_sentry_server.h"
#include "platform/communication/comm_log.h"

using framesentry::FrameSentryClient;
using framesentry::FrameSentryCounter;
using framesentry::FrameSentryPattern;
using framesentry::FrameSentryServer;
using framesentry::PatternBytes;

namespace {

// Views the caller's buffer as the fixed-size PatternBytes array without copying, so the buffer
// must be at least that long.
const PatternBytes& asPattern(const unsigned char* bytes) {
  return *reinterpret_cast<const PatternBytes*>(bytes);
}

}  // namespace

extern "C" {

FsnServer* fsnServerCreate(void) {
  // The atomic exchange lets exactly one creation per process log the build stamp, even when
  // servers are created on several threads at once.
  static std::atomic<bool> announced{false};
  if (!announced.exchange(true)) COMM_LOG("[FSN] build date = %s %s", __DATE__, __TIME__);
  return new FrameSentryServer();
}

void fsnServerDestroy(FsnServer* server) { delete server; }

FsnWatchdog* fsnServerAddWatchdog(FsnServer* server, uint32_t id, uint32_t surface, uint32_t x,
                                  uint32_t y) {
  return server ? server->addWatchdog(id, surface, x, y) : nullptr;
}

void fsnServerRemoveWatchdog(FsnServer* server, FsnWatchdog* entry) {
  if (server && entry) server->removeWatchdog(*entry);
}

int32_t fsnServerVerifyWatchdog(FsnServer* server, FsnWatchdog* entry, uint32_t* rawCounter,
                                const unsigned char pattern[FSN_PATTERN_BYTES]) {
  if (!server || !entry || !pattern) return FSN_INVALID;
  // The counter is decoded into this local and only its raw value is copied out, so a null
  // rawCounter costs nothing.
  FrameSentryCounter counter;
  const uint32_t state = server->verifyWatchdog(*entry, &counter, asPattern(pattern));
  if (rawCounter) *rawCounter = counter.raw;
  return static_cast<int32_t>(state);
}

FsnWatchdog* fsnServerWaitForErrorOnSurface(FsnServer* server, uint32_t surface) {
  return server ? server->waitForErrorOnSurface(surface) : nullptr;
}

// Sets the verifier's last counter and error count to 0 and its state to FSN_INIT; the entry's
// history, synced flag and other fields are left as they are.
void fsnServerReset(FsnServer*, FsnWatchdog* entry) {
  if (entry) entry->verifier.reset();
}

void fsnSetGuardCallback(FsnServer* server, FsnGuardCallback callback, void* data) {
  if (server) server->setGuardCallback(callback, data);
}

void fsnServerRegisterWatchdogAddedListener(FsnServer* server, FsnWatchdogListener listener) {
  if (server) server->setWatchdogAddedListener(listener);
}

void fsnServerRegisterWatchdogRemovedListener(FsnServer* server, FsnWatchdogListener listener) {
  if (server) server->setWatchdogRemovedListener(listener);
}

FsnClient* fsnClientCreate(void) { return new FrameSentryClient(); }

FsnClient* fsnClientCreateOn(const char* channelName) {
  return channelName ? new FrameSentryClient(channelName) : nullptr;
}

void fsnClientDestroy(FsnClient* client) { delete client; }

int32_t fsnClientAddWatchdog(FsnClient* client, uint32_t id, uint32_t surface, uint32_t x,
                             uint32_t y) {
  if (!client) return 0;
  client->addWatchdog(id, surface, x, y);
  return 1;
}

int32_t fsnClientRemoveWatchdog(FsnClient* client, uint32_t id) {
  return client ? static_cast<int32_t>(client->removeWatchdog(id)) : 0;
}

int32_t fsnClientAnalyze(FsnClient* client, uint32_t mode) {
  return client ? static_cast<int32_t>(client->analyze(mode)) : 0;
}

int32_t fsnClientDumpWatchdogs(FsnClient* client) {
  return client ? static_cast<int32_t>(client->dumpWatchdogs()) : 0;
}

int32_t fsnClientHistoryScreenshot(FsnClient* client, uint32_t id, const char* path) {
  return client ? static_cast<int32_t>(client->historyScreenshot(id, path)) : 0;
}

int32_t fsnClientHistoryScreenshotAll(FsnClient* client, const char* path) {
  return client ? static_cast<int32_t>(client->historyScreenshot(path)) : 0;
}

void fsnClientRegisterWatchdogOccuredListener(FsnClient* client,
                                              FsnWatchdogOccuredListener listener) {
  if (client) client->setWatchdogOccurredListener(listener);
}

void fsnClientRegisterWatchdogDumpListener(FsnClient* client, FsnWatchdogDumpListener listener) {
  if (client) client->setDumpListener(listener);
}

uint32_t fsnGetId(FsnWatchdog* entry) { return entry->id(); }

uint32_t fsnGetSurfaceId(FsnWatchdog* entry) { return entry->surfaceId(); }

// This is the verifier's stored state, not the last return value: after a single tolerated jump
// verify returns FSN_OK but this reads FSN_INVALID until the counter progresses.
uint32_t fsnGetErrorCode(FsnWatchdog* entry) { return entry->verifier.state; }

// Only the stored state changes; the error count and last counter stay, and the next verified
// frame usually replaces this value.
void fsnSetErrorCode(FsnWatchdog* entry, uint32_t state) { entry->verifier.state = state; }

void fsnStart(FsnWatchdog* entry) { entry->started = 1; }

void fsnStop(FsnWatchdog* entry) { entry->started = 0; }

// Example: x = 10, y = 3, 4 bytes per pixel and a stride of 1024 give 10*4 + 3*1024 = 3112; the
// arithmetic is unsigned 32-bit.
uint32_t fsnCalcOffset(FsnWatchdog* entry, uint32_t bytesPerPixel, uint32_t stride) {
  return entry->pattern.x * bytesPerPixel + entry->pattern.y * stride;
}

void fsnGetLastCheckTimeUs(FsnWatchdog* entry, uint64_t* timeUs) {
  // A null timeUs makes this do nothing at all.
  if (timeUs) *timeUs = entry ? entry->lastCheckTimeUs : 0;
}

void fsnSetCounter(uint32_t raw, unsigned char out[FSN_PATTERN_BYTES]) {
  if (!out) return;
  FrameSentryCounter counter;
  // Example: raw 0x1234 is encoded as 0x34, matching the 8-bit range the decoder reports.
  counter.raw = raw & 0xFFu;
  // Encodes straight into the caller's buffer.
  FrameSentryPattern::encode(counter, *reinterpret_cast<PatternBytes*>(out));
}

}  // extern "C"
