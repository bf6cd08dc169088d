// dsysmost_arch_sample_writer <dir>: writes the DSYSMOSTServer frames and
// trace records of dsysmost_arch_samples.h into dir. Run it from the armhf
// build to renew fbkit/client/tests/armhf_data/.
#include <cstdio>

#include "fbkit/client/tests/dsysmost_arch_samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dsysmost_arch_sample_writer <dir>\n");
    return 2;
  }
  if (!zv_test::writeArchSamples(argv[1])) {
    std::fprintf(stderr, "dsysmost_arch_sample_writer: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
