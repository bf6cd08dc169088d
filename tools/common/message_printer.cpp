/*
 * Renders a captured MOST message, together with what the decoder made of it, either as a text
 * block for people or as a one-line JSON object; print chooses between these and raw spy lines.
 * text and json read the same message and decoded fields and share the helpers for direction names
 * and numbers. quote turns any string into a JSON string literal, keeping only well-formed UTF-8
 * and escaping control characters, so the JSON stays parseable and on one line. print decodes with
 * the printer's namer only when the format is not raw, and flushes after every message.
 */
#include "tools/common/message_printer.h"

#include <cstdio>
#include <ctime>

#include "tools/common/spy_line.h"

namespace {

// Any other value of the enum falls through to "?" instead of returning nothing.
const char* directionName(SZvMostMessage::Direction direction) {
  switch (direction) {
    case SZvMostMessage::kSent:
      return "TX";
    case SZvMostMessage::kReceived:
      return "RX";
    case SZvMostMessage::kBounced:
      return "TX_FAILED";
  }
  return "?";
}

// hexDigits 0 means decimal; otherwise the value is upper-case hex, zero-padded to at least that
// many digits, e.g. number(0x1A, 3) gives "01A" and longer values are not cut.
std::string number(uint32_t value, int hexDigits) {
  if (hexDigits == 0) return std::to_string(value);
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", hexDigits, value);
  return text;
}

// Runs of consecutive numbers shown as "first-last", so that a FktIDs
// list of a large FBlock stays one readable line.
std::string numberList(const std::vector<uint32_t>& values, int hexDigits) {
  std::string text;
  // Example in decimal: {1,2,3,5} gives "1-3,5"; a run of one has no dash, and an empty list gives
  // an empty string.
  for (size_t i = 0; i < values.size();) {
    size_t last = i;
    while (last + 1 < values.size() && values[last + 1] == values[last] + 1) ++last;
    if (!text.empty()) text += ',';
    text += number(values[i], hexDigits);
    if (last > i) text += "-" + number(values[last], hexDigits);
    i = last + 1;
  }
  return text;
}

}  // namespace

namespace ZvJson {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], 0 when there is none
// (JSON readers refuse ill-formed text, and names and strings come from
// outside).
size_t utf8Length(const std::string& text, size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  size_t length = 0;
  uint32_t codePoint = 0;
  // Leads 0x80-0xC1 and 0xF5-0xFF are refused: they are continuation bytes or can only start
  // overlong or out-of-range sequences.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string counts as ill-formed.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  // Indexed by length, this refuses overlong forms: E0 80 80 decodes to 0, below 0x800, and gives
  // 0. UTF-16 surrogates and code points above 0x10FFFF are refused too.
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < kSmallest[length] || codePoint > 0x10FFFF || surrogate) return 0;
  return length;
}

}  // namespace

std::string quote(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      const size_t length = utf8Length(text, i);
      // Only the lead byte is replaced; the loop then looks at the next byte on its own, so each
      // stray byte becomes one U+FFFD.
      if (length == 0) {
        out += "\\uFFFD";
      } else {
        out.append(text, i, length);
        // One less because the loop's ++i steps past the last byte of the sequence.
        i += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

}  // namespace ZvJson

uint64_t CZvMessagePrinter::nowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic microseconds, e.g. 3 s and 250000 ns give 3000250.
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

std::string CZvMessagePrinter::text(const SZvMostMessage& m, const SZvDecodedMessage& d) {
  char line[256];
  // timeUs is split into seconds and six microsecond digits, e.g. 1234567 prints as "1.234567".
  std::snprintf(line, sizeof line, "%llu.%06llu %s [%04X->%04X] ",
                static_cast<unsigned long long>(m.timeUs / 1000000u),
                static_cast<unsigned long long>(m.timeUs % 1000000u), directionName(m.direction),
                m.source, m.target);
  std::string out = line;
  // A bounced message always shows its TI, even without a name; any other message shows it only
  // when the decoder named it.
  if (m.direction == SZvMostMessage::kBounced || d.transmissionInfoName != nullptr) {
    out += "TI " + std::to_string(m.transmissionInfo);
    if (d.transmissionInfoName != nullptr) out += std::string(" ") + d.transmissionInfoName;
    out += ' ';
  }
  // Client ID 0 is printed as EXT.
  out += m.clientID == 0 ? std::string("EXT") : "client " + std::to_string(m.clientID);
  if (!m.clientName.empty()) out += " (" + m.clientName + ")";
  std::snprintf(line, sizeof line, " FBlock %02X.%02X", m.fblockID, m.instID);
  out += line;
  if (d.fblockName != nullptr) out += std::string(" ") + d.fblockName;
  std::snprintf(line, sizeof line, " Fkt %03X", m.functionID);
  out += line;
  if (d.functionName != nullptr) out += std::string(" ") + d.functionName;
  out += std::string(" ") + d.opTypeName + " len " + std::to_string(m.size) + "\n";
  if (m.size > 0) out += "       Data: " + ZvMostDecoder::hexBytes(m.data, m.size, " ") + "\n";
  const std::string name = ZvSpyName(m);
  if (!name.empty()) out += "       Name: " + name + "\n";
  // The line appears when there are fields or the decoding was marked malformed, so a malformed
  // message without fields still shows "(malformed)".
  if (!d.fields.empty() || d.malformed) {
    out += "      ";
    for (const SZvDecodedField& f : d.fields) {
      out += " " + f.name + "=";
      switch (f.kind) {
        case SZvDecodedField::kNumber:
          out += number(f.number, f.hexDigits);
          break;
        case SZvDecodedField::kNumberList:
          out += numberList(f.numbers, f.hexDigits);
          break;
        case SZvDecodedField::kText:
          out += ZvJson::quote(f.text);
          break;
      }
    }
    if (d.malformed) out += " (malformed)";
    out += "\n";
  }
  return out;
}

std::string CZvMessagePrinter::json(const SZvMostMessage& m, const SZvDecodedMessage& d) {
  char time[48];
  std::snprintf(time, sizeof time, "%llu.%06llu",
                static_cast<unsigned long long>(m.timeUs / 1000000u),
                static_cast<unsigned long long>(m.timeUs % 1000000u));
  // Unlike text, every string here goes through quote and every number is decimal whatever
  // hexDigits says, so a newline in a name cannot break the single line.
  std::string out = std::string("{\"time\":") + time;
  out += ",\"direction\":\"" + std::string(directionName(m.direction)) + "\"";
  out += ",\"transmissionInfo\":" + std::to_string(m.transmissionInfo);
  if (d.transmissionInfoName != nullptr) {
    out += ",\"transmissionInfoName\":" + ZvJson::quote(d.transmissionInfoName);
  }
  out += ",\"client\":" + std::to_string(m.clientID);
  out += ",\"clientName\":" + ZvJson::quote(m.clientName);
  out += ",\"source\":" + std::to_string(m.source);
  out += ",\"target\":" + std::to_string(m.target);
  out += ",\"fblock\":" + std::to_string(m.fblockID);
  if (d.fblockName != nullptr) out += ",\"fblockName\":" + ZvJson::quote(d.fblockName);
  out += ",\"instance\":" + std::to_string(m.instID);
  out += ",\"fktID\":" + std::to_string(m.functionID);
  if (d.functionName != nullptr) out += ",\"function\":" + ZvJson::quote(d.functionName);
  out += ",\"opType\":" + std::to_string(m.opType);
  out += ",\"opTypeName\":" + ZvJson::quote(d.opTypeName);
  out += ",\"length\":" + std::to_string(m.size);
  // The whole payload as hex without separators; the text form puts spaces between the bytes.
  out += ",\"payload\":\"" + ZvMostDecoder::hexBytes(m.data, m.size, "") + "\"";
  out += ",\"decoded\":{";
  bool first = true;
  for (const SZvDecodedField& f : d.fields) {
    out += (first ? "" : ",") + ZvJson::quote(f.name) + ":";
    first = false;
    switch (f.kind) {
      case SZvDecodedField::kNumber:
        out += std::to_string(f.number);
        break;
      case SZvDecodedField::kText:
        out += ZvJson::quote(f.text);
        break;
      case SZvDecodedField::kNumberList: {
        out += "[";
        for (size_t i = 0; i < f.numbers.size(); ++i) {
          // Lists are written in full here; only the text form folds runs into ranges.
          out += (i == 0 ? "" : ",") + std::to_string(f.numbers[i]);
        }
        out += "]";
        break;
      }
    }
  }
  out += "}";
  out += std::string(",\"malformed\":") + (d.malformed ? "true" : "false");
  const std::string name = ZvSpyName(m);
  if (!name.empty()) out += ",\"name\":" + ZvJson::quote(name);
  return out + "}\n";
}

void CZvMessagePrinter::print(const SZvMostMessage& message) {
  std::string line;
  // Raw output skips the decoder entirely and prints ZvSpyLines as they come.
  if (mFormat == EZvOutputFormat::kRaw) {
    line = ZvSpyLines(message);
  } else {
    const SZvDecodedMessage decoded = ZvMostDecoder::decode(message, mNamer);
    line = mFormat == EZvOutputFormat::kJson ? json(message, decoded) : text(message, decoded);
  }
  std::fputs(line.c_str(), mOut);
  // Flushed per message so that a reader on a pipe sees each message as soon as it is printed.
  std::fflush(mOut);
}
