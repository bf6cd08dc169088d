// CZvTraceFileReader: turns the bytes of a multi-core trace file, fed in
// pieces as they arrive, into one readable line per record. Records cut
// short wait for more bytes; damaged ones are reported with their offset
// and the reader carries on at the next possible record start.
#ifndef TOOLS_MTRACE_READER_TRACE_FILE_READER_H
#define TOOLS_MTRACE_READER_TRACE_FILE_READER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qrvscope/multicore_record.h"

// "pid 1234 tid 5 console 7 time 1000 flags 0x00000306 (out payload last
//  names) type 0 name "a.b" (1 2) payload 3: 01 02 03"
std::string ZvFormatTraceRecord(const ZvMulticoreRecord::SRecord& record);

class CZvTraceFileReader {
 public:
  using LineSink = std::function<void(const std::string& line)>;
  explicit CZvTraceFileReader(LineSink sink) : mSink(std::move(sink)) {}

  // The next bytes of the file.
  void feed(const uint8_t* data, size_t size);
  // The file stopped growing for now: a record cut short that whole records
  // follow has a wrong length; it is reported and reading goes on after it.
  void settle();
  // The file ends here (no more bytes will come): settles, then reports a
  // record cut short.
  void finish();
  // Forgets everything: the file starts anew.
  void restart() {
    mPending.clear();
    mOffset = 0;
  }
  // Offset in the file of the first byte not yet consumed.
  uint64_t offset() const { return mOffset; }

 private:
  // What a record cut short means: more bytes may come (WAIT), or the file
  // has stopped growing, so it is damaged when whole records follow it.
  enum class Cut { WAIT, SKIP_IF_FOLLOWED };
  void drain(Cut cut);

  LineSink mSink;
  std::vector<uint8_t> mPending;
  uint64_t mOffset = 0;
};

#endif  // TOOLS_MTRACE_READER_TRACE_FILE_READER_H
