// qrv_probe: a process that only carries the service-interface tracing and
// its trace client, and accepts any command-line options (such as -qrvtp),
// so that tests can look at the filters a process starts with. Runs until
// SIGTERM or SIGINT. Serves its trace commands when ZV_TRACE_SOCKET is set.
#include <signal.h>

#include <cstdio>

#include "qrvscope/qrv_trace_flags.h"

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  std::printf("qrv_probe: ready\n");
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
