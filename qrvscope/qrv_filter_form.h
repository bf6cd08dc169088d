// The two outside forms of the trace filters: the persistent form "QRVTRACE"
// kept through the trace client's persistence, and the text filter file
// (section "QRVFILTERS") named by the option qrvtp.
#ifndef QRVSCOPE_QRV_FILTER_FORM_H
#define QRVSCOPE_QRV_FILTER_FORM_H

#include <cstddef>
#include <cstdint>

#include "platform/basalt/zv_byte_stream.h"
#include "platform/basalt/zv_trace.h"
#include "qrvscope/qrv_filter_set.h"

namespace ZvDebug {

// Persistent form, integers little-endian, written field by field:
//   8 bytes magic "QRVTRACE", u32 version 1, u32 reserved 0, u8 flag,
//   u32 entry count, then per entry the key in the base library's string
//   stream form (u32 length, bytes) and u32 update ID, u32 flags.
constexpr char QRV_FORM_MAGIC[8] = {'Q', 'R', 'V', 'T', 'R', 'A', 'C', 'E'};
constexpr uint32_t QRV_FORM_VERSION = 1;
constexpr uint32_t QRV_FORM_RESERVED = 0;
constexpr uint8_t QRV_FORM_FLAG = 1;
// Stored data of this size or less holds no header.
constexpr uint32_t QRV_FORM_MIN_SIZE = 8;

void writeQRVFilterForm(const CZvQRVFilterSet& set, uint8_t flag, CZvByteStream& out);

// Reads the form. The set is replaced only when the header matches and the
// whole list reads cleanly; entries whose key or flags could not have been
// added by a command are left out. False (set unchanged) otherwise.
bool readQRVFilterForm(CZvByteStream& in, CZvQRVFilterSet& set, uint8_t& flag);

// The text filter file, one line at a time. Lines are cut to
// QRV_TEXT_LINE_MAX bytes by the caller. Invalid lines of the section are
// reported as errors on the given scope and skipped.
constexpr size_t QRV_TEXT_LINE_MAX = 1023;

class CZvQRVFilterTextParser {
 public:
  CZvQRVFilterTextParser(CZvQRVFilterSet& set, const CZvTraceScopeDef& errors)
      : mSet(set), mErrors(errors) {}
  void parseLine(const char* line, size_t length);

 private:
  CZvQRVFilterSet& mSet;
  const CZvTraceScopeDef& mErrors;
  bool mInSection = false;
};

// Reads the file at path line by line into set; an unreadable file is
// reported on the scope and changes nothing.
void readQRVFilterTextFile(const char* path, CZvQRVFilterSet& set, const CZvTraceScopeDef& errors);

}  // namespace ZvDebug

#endif  // QRVSCOPE_QRV_FILTER_FORM_H
