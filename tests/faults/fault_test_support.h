// What the tests of real processes on the desk network share: waiting for an
// event while this thread's loop runs, the number of rounds a test repeats,
// and keys written as the tools read them.
//
// Plain functions for the test's main thread.
#ifndef TESTS_FAULTS_FAULT_TEST_SUPPORT_H
#define TESTS_FAULTS_FAULT_TEST_SUPPORT_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/basalt/zv_event_loop.h"
#include "tools/tests/child_process.h"
#include "tools/tests/loop_wait.h"

namespace ZvFaultTest {

// Runs this thread's loop until done() holds; the other processes answer
// through sockets, so this waits in real time, for the event itself.
inline bool pumpUntil(const std::function<bool()>& done, int ms = CZvChildProcess::kDefaultWaitMs) {
  return ZvRunLoopUntil(done, ms);
}

// The rounds a test repeats: the positive number in environment variable
// name, fallback when it is unset or not one.
inline int rounds(const char* name, int fallback) {
  const char* text = std::getenv(name);
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

// A 16-bit value as four hex digits ("0x2201"), as keys and node addresses
// are given to the tools.
inline std::string hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

}  // namespace ZvFaultTest

#endif  // TESTS_FAULTS_FAULT_TEST_SUPPORT_H
