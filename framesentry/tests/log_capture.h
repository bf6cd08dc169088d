// Collects the log lines of the communication library while in scope.
#ifndef FRAMESENTRY_TESTS_LOG_CAPTURE_H
#define FRAMESENTRY_TESTS_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "platform/communication/comm_log.h"

namespace framesentry {

class LogCapture {
 public:
  // Registers this object as the sink's context; the destructor unregisters it, so no log line
  // reaches a destroyed capture.
  LogCapture() { communication::setLogSink(&LogCapture::sink, this); }
  ~LogCapture() { communication::setLogSink(nullptr, nullptr); }

  // Returns copies, so the caller can read them while other threads go on logging.
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  std::vector<std::string> errors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    errors_.clear();
  }
  // Lines that contain |text|.
  size_t count(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t found = 0;
    // Counts matching lines, not occurrences: a line holding |text| twice adds one.
    for (const std::string& line : lines_) found += line.find(text) != std::string::npos;
    return found;
  }

 private:
  static void sink(communication::LogLevel level, const char* text, void* self) {
    LogCapture* capture = static_cast<LogCapture*>(self);
    // The sink runs on whichever thread logs, so it takes the same mutex as the readers.
    std::lock_guard<std::mutex> lock(capture->mutex_);
    capture->lines_.emplace_back(text);
    // Error lines go into both lists; errors_ is always a subset of lines_.
    if (level == communication::LogLevel::kError) capture->errors_.emplace_back(text);
  }

  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> errors_;
};

}  // namespace framesentry

#endif  // FRAMESENTRY_TESTS_LOG_CAPTURE_H
