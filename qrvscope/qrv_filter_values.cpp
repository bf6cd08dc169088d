/*
 * Turns the texts a user types for a trace filter into a service key, an update ID and flag bits,
 * and turns IDs and flags back into text for listings. The update-ID and mode readers share
 * parseNumber, which takes hex after a lowercase "0x" or a decimal number. classMarkerOf maps a
 * concrete ID onto its class marker by the ID ranges of the header.
 */
#include "qrvscope/qrv_filter_values.h"

#include <cerrno>
#include <cstdlib>

namespace ZvDebug {
namespace {

// The system library's basic control class, less the blanks that a text
// line may carry harmlessly.
bool isForbiddenControl(unsigned char c) {
  if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') return false;
  // Anything below 0x20, or DEL, makes the name invalid; for example 0x01 or 0x1B.
  return c < 0x20 || c == 0x7F;
}

// A number as "0x<hex>" or decimal, the way the command texts write it.
// Values that do not fit in 32 bits are refused rather than clipped.
bool parseNumber(const CZvString& text, uint32_t& value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  if (text.startsWith("0x")) {
    const unsigned long long v = std::strtoull(begin + 2, &end, 16);
    // If end is at begin + 2, no hex digit followed the prefix. Text after the digits is not
    // looked at, so "0x1Fzz" gives 0x1F.
    if (end == begin + 2 || errno == ERANGE || v > 0xFFFFFFFFull) return false;
    // strtoull accepts a minus sign and negates; a negative hex text is no ID.
    for (const char* p = begin + 2; p < end; ++p) {
      if (*p == '-') return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
  }
  const long long v = std::strtoll(begin, &end, 10);
  // Negative decimals down to INT32_MIN are kept and wrap in the cast, so "-1" gives 0xFFFFFFFF,
  // which is QRV_ID_ALL.
  if (end == begin || errno == ERANGE || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
    return false;
  value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

uint32_t classMarkerOf(uint32_t updateId) {
  if (updateId == QRV_ID_ALL) return QRV_ID_ALL;
  // Ranges are tested from the top down, and each marker maps to itself. For example, 0xBFFFFFFE
  // is below 0xC0000000 but not below 0x80000000, so it gives QRV_ID_RESPONSES; 5 gives
  // QRV_ID_REQUESTS.
  if (updateId >= QRV_FIRST_ATTRIBUTE_ID) return QRV_ID_ATTRIBUTES;
  if (updateId >= QRV_FIRST_RESPONSE_ID) return QRV_ID_RESPONSES;
  return QRV_ID_REQUESTS;
}

bool parseQRVServiceName(const CZvString& text, CZvString& key) {
  if (text.isEmpty() || text == "*") {
    key = QRV_KEY_ALL;
    return true;
  }
  uint32_t dots = 0;
  for (uint32_t i = 0; i < text.length(); ++i) {
    const auto c = static_cast<unsigned char>(text.at(i));
    if (c >= 0x80 || isForbiddenControl(c)) return false;
    if (c == '.') ++dots;
  }
  // The key is kept as typed: "nav.route" and ".x" pass, while "nav" and "a.b.c" fail.
  if (dots != 1) return false;
  key = text;
  return true;
}

bool parseQRVUpdateId(const CZvString& text, uint32_t& updateId) {
  // Only prefixes count, and case matters: "ATT" and "Abc" both mean attributes, while "att" or
  // "R" go to parseNumber and fail.
  if (text.isEmpty() || text.startsWith("*")) {
    updateId = QRV_ID_ALL;
  } else if (text.startsWith("A")) {
    updateId = QRV_ID_ATTRIBUTES;
  } else if (text.startsWith("RES")) {
    updateId = QRV_ID_RESPONSES;
  } else if (text.startsWith("REQ")) {
    updateId = QRV_ID_REQUESTS;
  } else {
    return parseNumber(text, updateId);
  }
  return true;
}

bool parseQRVMode(const CZvString& text, uint32_t& flags) {
  uint32_t value = 0;
  if (text.isEmpty()) {
    value = QRV_FLAG_INPUT | QRV_FLAG_OUTPUT;
  } else if (parseNumber(text, value)) {
    // Bits outside the mask are dropped: 0x47 stays 0x47, while 0x08 becomes 0 and is refused
    // below.
    value &= QRV_FLAG_MASK;
  } else {
    value = 0;
    for (uint32_t i = 0; i < text.length(); ++i) {
      switch (text.at(i)) {
        case 'i':
          value |= QRV_FLAG_INPUT;
          break;
        case 'o':
          value |= QRV_FLAG_OUTPUT;
          break;
        case 'p':
          value |= QRV_FLAG_PAYLOAD;
          break;
        case 's':
          value |= QRV_FLAG_STATISTICS;
          break;
        default:
          break;
      }
    }
  }
  if (value == 0) return false;
  flags = value;
  return true;
}

CZvString describeQRVUpdateId(uint32_t updateId) {
  switch (updateId) {
    case QRV_ID_ALL:
      return "ALL";
    case QRV_ID_ATTRIBUTES:
      return "ATTRIBUTES";
    case QRV_ID_RESPONSES:
      return "RESPONSES";
    case QRV_ID_REQUESTS:
      return "REQUESTS";
    default:
      return CZvString::formatted("0x%.8X", updateId);
  }
}

CZvString describeQRVMode(uint32_t flags) {
  static const struct {
    uint32_t bit;
    const char* word;
  } kWords[] = {{QRV_FLAG_INPUT, "input"},
                {QRV_FLAG_OUTPUT, "output"},
                {QRV_FLAG_PAYLOAD, "payload"},
                {QRV_FLAG_STATISTICS, "statistics"}};
  CZvString text;
  for (const auto& word : kWords) {
    // Words follow the table order and bits outside it are skipped: 0x45 gives "input, payload,
    // statistics", and 0 gives an empty text.
    if ((flags & word.bit) == 0) continue;
    if (!text.isEmpty()) text.append(", ");
    text.append(word.word);
  }
  return text;
}

}  // namespace ZvDebug
