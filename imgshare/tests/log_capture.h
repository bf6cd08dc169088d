// Collects the communication library's log lines while it lives.
#ifndef IMGSHARE_TESTS_LOG_CAPTURE_H
#define IMGSHARE_TESTS_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "platform/communication/comm_log.h"

namespace imgshare_test {

class LogCapture {
 public:
  LogCapture() { communication::setLogSink(&LogCapture::collect, this); }
  ~LogCapture() { communication::setLogSink(nullptr, nullptr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // True when some line contains |text|.
  bool contains(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  std::string all() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string joined;
    for (const std::string& line : lines_) joined += line + "\n";
    return joined;
  }

 private:
  static void collect(communication::LogLevel, const char* text, void* context) {
    auto* self = static_cast<LogCapture*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back(text);
  }

  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace imgshare_test

#endif  // IMGSHARE_TESTS_LOG_CAPTURE_H
