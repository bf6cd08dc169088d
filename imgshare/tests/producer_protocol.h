// What the end-to-end tests and their producer process agree on.
#ifndef IMGSHARE_TESTS_PRODUCER_PROTOCOL_H
#define IMGSHARE_TESTS_PRODUCER_PROTOCOL_H

#include <signal.h>

namespace imgshare_test {

// The consumer acknowledges each frame (and gives the go) with this signal.
inline int ackSignal() { return SIGRTMIN + 1; }

// Value the producer sends with each update.
constexpr int kSignalValue = 0x5EED;

// Generous bound for anything one process waits for from the other.
constexpr int kBoundSeconds = 60;

}  // namespace imgshare_test

#endif  // IMGSHARE_TESTS_PRODUCER_PROTOCOL_H
