// Runs the tools as real processes for their tests: one run to its end with
// its output captured, or a background process whose output goes to a file.
#ifndef TOOLS_TESTS_RUN_PROGRAM_H
#define TOOLS_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

#include <sys/types.h>

struct SZvProgramRun {
  bool exited = false;  // false when a signal ended it
  int status = -1;      // exit status when exited
  std::string out;
  std::string err;
};

// Runs path with args to its end; stdin is /dev/null.
SZvProgramRun ZvRunProgram(const std::string& path, const std::vector<std::string>& args);

// Starts path with args, stdout and stderr into outputFile.
pid_t ZvStartProgram(const std::string& path, const std::vector<std::string>& args,
                     const std::string& outputFile);
// SIGTERM, then waits for it.
void ZvStopProgram(pid_t pid);

std::string ZvReadFile(const std::string& path);
// Waits until the file holds text; false after timeoutMs.
bool ZvWaitForText(const std::string& path, const std::string& text, int timeoutMs = 30000);

#endif  // TOOLS_TESTS_RUN_PROGRAM_H
