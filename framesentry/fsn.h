/* The flat API of the frame watchdog: plain functions with C linkage over
 * opaque pointers, for programs in C or C++ that do not use the classes.
 *
 * A null server or client makes a server or client function do nothing and
 * return 0 unless stated otherwise. Entry functions (fsnGetId to
 * fsnCalcOffset) need an entry returned by fsnServerAddWatchdog. */
#ifndef FRAMESENTRY_FSN_H
#define FRAMESENTRY_FSN_H

#include <stdint.h>

#include "framesentry/fsn_states.h"

#ifdef __cplusplus
namespace framesentry {
class FrameSentryServer;
class FrameSentryClient;
struct FrameSentryWatchdog;
}  // namespace framesentry
typedef framesentry::FrameSentryServer FsnServer;
typedef framesentry::FrameSentryClient FsnClient;
typedef framesentry::FrameSentryWatchdog FsnWatchdog;
extern "C" {
#else
typedef struct FsnServer FsnServer;
typedef struct FsnClient FsnClient;
typedef struct FsnWatchdog FsnWatchdog;
#endif

#define FSN_PATTERN_BYTES 144

typedef void (*FsnGuardCallback)(void* data);
typedef void (*FsnWatchdogListener)(FsnServer* server, FsnWatchdog* entry);
typedef void (*FsnWatchdogOccuredListener)(uint32_t id, uint32_t error, uint32_t size);
typedef void (*FsnWatchdogDumpListener)(const char* text, uint32_t error, uint32_t size);

/* Server: verifies frames in this process; guard thread, no channel. */
FsnServer* fsnServerCreate(void);
void fsnServerDestroy(FsnServer* server);
FsnWatchdog* fsnServerAddWatchdog(FsnServer* server, uint32_t id, uint32_t surface, uint32_t x,
                                  uint32_t y);
void fsnServerRemoveWatchdog(FsnServer* server, FsnWatchdog* entry);
/* The state of this frame; FSN_INVALID when server or entry is null.
 * |rawCounter| (may be null) receives the decoded raw value, 0 while the
 * watchdog is not yet synchronised. */
int32_t fsnServerVerifyWatchdog(FsnServer* server, FsnWatchdog* entry, uint32_t* rawCounter,
                                const unsigned char pattern[FSN_PATTERN_BYTES]);
/* Blocks until a watchdog of |surface| fails (returned) or is removed (0). */
FsnWatchdog* fsnServerWaitForErrorOnSurface(FsnServer* server, uint32_t surface);
/* Resets the entry's verifier; the server is not used. */
void fsnServerReset(FsnServer* server, FsnWatchdog* entry);
void fsnSetGuardCallback(FsnServer* server, FsnGuardCallback callback, void* data);
void fsnServerRegisterWatchdogAddedListener(FsnServer* server, FsnWatchdogListener listener);
void fsnServerRegisterWatchdogRemovedListener(FsnServer* server, FsnWatchdogListener listener);

/* Client: controls a server in another process over its channel. */
FsnClient* fsnClientCreate(void);
/* The same on a channel of another name (tests, several servers). */
FsnClient* fsnClientCreateOn(const char* channelName);
void fsnClientDestroy(FsnClient* client);
/* Returns 1; the write status is not passed on. */
int32_t fsnClientAddWatchdog(FsnClient* client, uint32_t id, uint32_t surface, uint32_t x,
                             uint32_t y);
/* These return the channel's write status (284, or -1). */
int32_t fsnClientRemoveWatchdog(FsnClient* client, uint32_t id);
int32_t fsnClientAnalyze(FsnClient* client, uint32_t mode);
int32_t fsnClientDumpWatchdogs(FsnClient* client);
/* A path of 256 characters or more is not sent; its length is returned. */
int32_t fsnClientHistoryScreenshot(FsnClient* client, uint32_t id, const char* path);
int32_t fsnClientHistoryScreenshotAll(FsnClient* client, const char* path);
void fsnClientRegisterWatchdogOccuredListener(FsnClient* client,
                                              FsnWatchdogOccuredListener listener);
void fsnClientRegisterWatchdogDumpListener(FsnClient* client, FsnWatchdogDumpListener listener);

/* Entries. */
uint32_t fsnGetId(FsnWatchdog* entry);
uint32_t fsnGetSurfaceId(FsnWatchdog* entry);
uint32_t fsnGetErrorCode(FsnWatchdog* entry);
void fsnSetErrorCode(FsnWatchdog* entry, uint32_t state);
void fsnStart(FsnWatchdog* entry);
void fsnStop(FsnWatchdog* entry);
/* x * bytesPerPixel + y * stride: where the pattern starts in a buffer. */
uint32_t fsnCalcOffset(FsnWatchdog* entry, uint32_t bytesPerPixel, uint32_t stride);
/* Writes the last check time (monotonic microseconds); 0 for a null entry. */
void fsnGetLastCheckTimeUs(FsnWatchdog* entry, uint64_t* timeUs);

/* Producers: writes the pattern of |raw| (its low 8 bits) to |out|. */
void fsnSetCounter(uint32_t raw, unsigned char out[FSN_PATTERN_BYTES]);

#ifdef __cplusplus
}
#endif

#endif /* FRAMESENTRY_FSN_H */
