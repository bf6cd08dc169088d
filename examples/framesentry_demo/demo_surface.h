/* The demo's video surface: a file mapped by the producer and by the
 * watching process, holding a small header and 640 x 480 pixels of packed
 * 4:2:2 YUV (2 bytes a pixel). The producer writes a frame, publishes its
 * number in frameSeq and waits until the watcher has read it back and
 * copied the number to ackSeq, so both sides go frame by frame. */
#ifndef EXAMPLES_FRAMESENTRY_DEMO_DEMO_SURFACE_H
#define EXAMPLES_FRAMESENTRY_DEMO_DEMO_SURFACE_H

#include <stdint.h>

#define DEMO_SURFACE_WIDTH 640u
#define DEMO_SURFACE_HEIGHT 480u
#define DEMO_BYTES_PER_PIXEL 2u
#define DEMO_STRIDE (DEMO_SURFACE_WIDTH * DEMO_BYTES_PER_PIXEL)
#define DEMO_HEADER_BYTES 64u
#define DEMO_SURFACE_BYTES (DEMO_HEADER_BYTES + DEMO_STRIDE * DEMO_SURFACE_HEIGHT)

typedef struct DemoSurfaceHeader {
  uint32_t frameSeq;      /* number of the frame the producer published */
  uint32_t ackSeq;        /* number of the frame the watcher has verified */
  uint32_t surfaceFilter; /* 0: every watchdog sees the frame; else only this surface's */
} DemoSurfaceHeader;

#endif /* EXAMPLES_FRAMESENTRY_DEMO_DEMO_SURFACE_H */
