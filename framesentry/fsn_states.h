/* States of a frame watchdog, shared by the C++ classes and the flat C API. */
#ifndef FRAMESENTRY_FSN_STATES_H
#define FRAMESENTRY_FSN_STATES_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
  FSN_OK = 0,          /* the counter advances */
  FSN_INIT = 1,        /* not yet synchronised to the stream */
  FSN_FREEZE = 2,      /* the counter stands still */
  FSN_OUT_OF_SEQ = 3,  /* the counter jumps */
  FSN_SYNC_FAILED = 4, /* no readable pattern to synchronise to */
  FSN_INVALID = 5      /* the pattern cannot be read */
};

#define FSN_STATE_COUNT 6

/* "FSN_OK(0)" to "FSN_INVALID(5)", indexed by state. */
extern const char* const FSN_STATE_NAME[FSN_STATE_COUNT];

#ifdef __cplusplus
}
#endif

#endif /* FRAMESENTRY_FSN_STATES_H */
