/*
 * Starts the tools as child processes through fork and execv. ZvRunProgram runs one to its end and
 * collects its stdout and stderr through two pipes. ZvStartProgram leaves one running with both
 * streams in a file, which ZvWaitForText rereads through ZvReadFile until a text appears;
 * ZvStopProgram then ends that process and reaps it.
 */
#include "tools/tests/run_program.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The pointers point into path and args, so the vector is only usable while those strings live;
// the closing nullptr ends the list for execv.
std::vector<char*> argvOf(const std::string& path, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// Reads both pipes until both are closed, so that neither can fill up.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    // A failed poll, such as one interrupted by a signal, is retried instead of ending the drain.
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        // A read of 0 (end of file) or an error retires this pipe; a negative fd makes poll skip
        // the entry from then on.
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

SZvProgramRun ZvRunProgram(const std::string& path, const std::vector<std::string>& args) {
  SZvProgramRun run;
  int outPipe[2];
  int errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return run;
  std::vector<char*> argv = argvOf(path, args);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  // Without closing the parent's write ends, read would never see end of file and drain would
  // block forever.
  close(outPipe[1]);
  close(errPipe[1]);
  // Draining before waitpid matters: a child that writes more than a pipe holds would block and
  // never exit.
  drain(outPipe[0], errPipe[0], run.out, run.err);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exited = WIFEXITED(status);
  // A child ended by SIGTERM gives exited false and status -1; one whose execv fails gives exited
  // true and status 127.
  run.status = run.exited ? WEXITSTATUS(status) : -1;
  return run;
}

pid_t ZvStartProgram(const std::string& path, const std::vector<std::string>& args,
                     const std::string& outputFile) {
  std::vector<char*> argv = argvOf(path, args);
  const pid_t pid = fork();
  if (pid == 0) {
    // O_TRUNC empties output from an earlier run, so ZvWaitForText cannot match old text.
    const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

void ZvStopProgram(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

std::string ZvReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ZvWaitForText(const std::string& path, const std::string& text, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (ZvReadFile(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
