/*
 * Converts between typed words and the parameter values of an FBlock description. write builds a
 * ranged parameter with makeParameter, fills it through assign, which parses the word and checks
 * it against the description, and then serializes it for an op type. shown renders a parameter
 * that was read, scaling numbers by the exponent and naming enum values and bits. Numbers pass
 * through int64_t, which holds every 8-, 16- and 32-bit value, signed or not.
 */
#include "tools/fbkit_gen/catalog_values.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// A signed width of 8 gives -128 here and 127 from typeMax; an unsigned width of 8 gives 0 and
// 255.
int64_t typeMin(const SZvDescParam& p) { return p.isSigned ? -(int64_t{1} << (p.width - 1)) : 0; }

int64_t typeMax(const SZvDescParam& p) {
  return p.isSigned ? (int64_t{1} << (p.width - 1)) - 1 : (int64_t{1} << p.width) - 1;
}

CZvParaNumber::EType numberType(const SZvDescParam& p) {
  // Every width other than 8 and 16 maps to a 32-bit type.
  switch (p.width) {
    case 8:
      return p.isSigned ? CZvParaNumber::INT8 : CZvParaNumber::UINT8;
    case 16:
      return p.isSigned ? CZvParaNumber::INT16 : CZvParaNumber::UINT16;
    default:
      return p.isSigned ? CZvParaNumber::INT32 : CZvParaNumber::UINT32;
  }
}

// cache picks the getCacheValue getters over getValue, and either result is widened to int64_t.
int64_t numberValue(const CZvParaNumber& n, bool cache) {
  switch (n.getType()) {
    case CZvParaNumber::INT8:
      return cache ? n.getCacheValueINT8() : n.getValueINT8();
    case CZvParaNumber::INT16:
      return cache ? n.getCacheValueINT16() : n.getValueINT16();
    case CZvParaNumber::INT32:
      return cache ? n.getCacheValueINT32() : n.getValueINT32();
    case CZvParaNumber::UINT16:
      return cache ? n.getCacheValueUINT16() : n.getValueUINT16();
    case CZvParaNumber::UINT32:
      return cache ? n.getCacheValueUINT32() : n.getValueUINT32();
    default:
      return cache ? n.getCacheValueUINT8() : n.getValueUINT8();
  }
}

// The casts truncate; for numbers, assign checks against typeMin and typeMax before calling this.
bool setNumber(CZvParaNumber& n, int64_t v) {
  switch (n.getType()) {
    case CZvParaNumber::INT8:
      return n.setValueINT8(static_cast<int8_t>(v));
    case CZvParaNumber::INT16:
      return n.setValueINT16(static_cast<int16_t>(v));
    case CZvParaNumber::INT32:
      return n.setValueINT32(static_cast<int32_t>(v));
    case CZvParaNumber::UINT16:
      return n.setValueUINT16(static_cast<uint16_t>(v));
    case CZvParaNumber::UINT32:
      return n.setValueUINT32(static_cast<uint32_t>(v));
    default:
      return n.setValueUINT8(static_cast<uint8_t>(v));
  }
}

// value * 10^exponent, then the unit.
std::string scaled(int64_t value, const SZvDescParam& p) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (p.exponent > 0) {
    // Exponent 2 turns 3 into "300".
    digits.append(static_cast<size_t>(p.exponent), '0');
  } else if (p.exponent < 0) {
    const size_t decimals = static_cast<size_t>(-p.exponent);
    // With too few digits, zeros are padded in front: 5 with exponent -2 becomes "005" and then
    // "0.05". -505 with exponent -1 gives "50.5" and then "-50.5".
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    digits.insert(digits.size() - decimals, ".");
  }
  std::string out = (value < 0 ? "-" : "") + digits;
  if (!p.unit.empty()) out += " " + p.unit;
  return out;
}

// "21", or "-50.5" with exponent -1 (-505): the value as sent, which is
// the shown value / 10^exponent; false unless that is a whole number.
bool parseScaled(const std::string& word, const SZvDescParam& p, int64_t& out) {
  std::string digits = word;
  const size_t point = word.find('.');
  int shift = -p.exponent;
  if (point != std::string::npos) {
    if (point + 1 == word.size()) return false;
    // Each digit after the point lowers the shift by one, so "2.25" with exponent -1 leaves a
    // shift of -1.
    shift -= static_cast<int>(word.size() - point - 1);
    digits.erase(point, 1);
  }
  char* end = nullptr;
  errno = 0;
  // Base 0 lets a whole word be written in hex or octal; with a point, base 10 keeps a leading
  // zero from making it octal.
  long long v = std::strtoll(digits.c_str(), &end, point == std::string::npos ? 0 : 10);
  if (digits.empty() || *end != '\0' || errno == ERANGE) return false;
  // Every value of the description fits in 33 bits: beyond that it is out
  // of range anyway, and the scaling cannot overflow.
  constexpr long long kLimit = 1LL << 33;
  for (; shift > 0; --shift) {
    // The check before each multiplication keeps v within 10 * 2^33, far inside the range of long
    // long.
    if (v > kLimit || v < -kLimit) return false;
    v *= 10;
  }
  for (; shift < 0; ++shift) {
    // Dividing back must be exact. "2.25" gives 225 with shift -1, and 225 % 10 is 5, so it is
    // refused; "21" with exponent -1 gives 210.
    if (v % 10 != 0) return false;
    v /= 10;
  }
  out = v;
  return true;
}

// UTF-8 characters: the bytes that do not continue one.
uint32_t characters(const std::string& text) {
  uint32_t n = 0;
  // Continuation bytes have the form 10xxxxxx, so "°C", the bytes C2 B0 43, counts as two
  // characters.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool parseHexBytes(const std::string& word, CZvByteStream& out) {
  if (word.size() % 2 != 0) return false;
  for (size_t i = 0; i < word.size(); i += 2) {
    const std::string pair = word.substr(i, 2);
    char* end = nullptr;
    const unsigned long b = std::strtoul(pair.c_str(), &end, 16);
    // strtoul would accept a leading blank or sign in a pair such as " 1" or "+1", and testing the
    // first character refuses them. An empty word gives no bytes.
    if (*end != '\0' || !isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    out.writeU8(static_cast<uint8_t>(b));
  }
  return true;
}

// Sets parameter (of p's description) from word; false with a message.
bool assign(const std::string& label, const SZvDescParam& p, const std::string& word,
            CZvParameterBase& parameter, std::string& error) {
  // Starts every message, naming the parameter and the word as typed.
  const std::string what = label + " '" + word + "'";
  switch (p.type) {
    case EZvDescType::Number: {
      int64_t v = 0;
      // The word must first fit the parameter's type and then the description's range; the second
      // message gives the bounds scaled as the user sees them.
      if (!parseScaled(word, p, v) || v < typeMin(p) || v > typeMax(p)) {
        error = what + " is not a number of the description";
        return false;
      }
      if (v < p.min || v > p.max) {
        error = what + " is outside " + scaled(p.min, p) + ".." + scaled(p.max, p);
        return false;
      }
      return setNumber(static_cast<CZvParaNumber&>(parameter), v);
    }
    case EZvDescType::Enum: {
      for (const SZvDescNamedValue& n : p.values) {
        // An enum word must match a value's name exactly, and numbers are not accepted.
        if (n.name == word) return setNumber(static_cast<CZvParaNumber&>(parameter), n.value);
      }
      std::string names;
      for (const SZvDescNamedValue& n : p.values) names += (names.empty() ? "" : ", ") + n.name;
      error = what + " is none of " + names;
      return false;
    }
    case EZvDescType::Boolean:
      if (word != "true" && word != "false") {
        error = what + " is neither true nor false";
        return false;
      }
      return parameter.setValueBool(word == "true");
    case EZvDescType::BitField: {
      char* end = nullptr;
      errno = 0;
      const unsigned long long v = std::strtoull(word.c_str(), &end, 0);
      // strtoull would wrap a minus sign around, so '-' is refused outright, and the bits < 64
      // test keeps the shift defined. With 12 bits, 0xFFF passes and 0x1000 is refused.
      if (word.empty() || word[0] == '-' || *end != '\0' || errno == ERANGE ||
          (p.bits < 64 && (v >> p.bits) != 0)) {
        error = what + " is not a number of " + std::to_string(p.bits) + " bits";
        return false;
      }
      for (uint32_t pos = 0; pos < p.bits; ++pos)
        parameter.setValueBit(((v >> pos) & 1u) != 0, pos);
      return true;
    }
    case EZvDescType::String:
      // Counted here, so that the refusal is this message alone.
      if (p.maxLength != 0 && characters(word) > p.maxLength) {
        error = what + " is longer than " + std::to_string(p.maxLength) + " characters";
        return false;
      }
      return parameter.setValueString(CZvString(word));
    case EZvDescType::Stream: {
      CZvByteStream bytes;
      if (!parseHexBytes(word, bytes)) {
        error = what + " is not bytes in hex (01a2ff)";
        return false;
      }
      // Streams are limited in bytes after decoding, so "01a2ff" counts as three.
      if (p.maxLength != 0 && bytes.getSize() > p.maxLength) {
        error = what + " is longer than " + std::to_string(p.maxLength) + " bytes";
        return false;
      }
      return parameter.setValueStream(&bytes);
    }
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  error = what + ": records and arrays are not typed in";
  return false;
}

}  // namespace

namespace ZvCatalogValues {

// Four bytes hold two hex digits and the terminator, so 10 becomes "0A".
std::string hexByte(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

std::string hexBytes(const uint8_t* data, uint32_t size) {
  std::string out;
  // Bytes are joined with single spaces, with none at the ends.
  for (uint32_t i = 0; i < size; ++i) out += (i == 0 ? "" : " ") + hexByte(data[i]);
  return out;
}

// The framework's parameter object for p: the whole range of its type for
// reading (a value out of the description is shown, and marked), the
// description's range for writing.
std::unique_ptr<CZvParameterBase> makeParameter(const SZvDescParam& p, bool ranged) {
  switch (p.type) {
    case EZvDescType::Number:
    case EZvDescType::Enum: {
      auto n = std::make_unique<CZvParaNumber>(numberType(p));
      if (!ranged) return n;
      // numberType picks the width, and min and max are cast to it so that the constructor
      // overload of that width is chosen.
      switch (numberType(p)) {
        case CZvParaNumber::INT8:
          return std::make_unique<CZvParaNumber>(
              static_cast<int8_t>(p.min), static_cast<int8_t>(p.min), static_cast<int8_t>(p.max));
        case CZvParaNumber::INT16:
          return std::make_unique<CZvParaNumber>(static_cast<int16_t>(p.min),
                                                 static_cast<int16_t>(p.min),
                                                 static_cast<int16_t>(p.max));
        case CZvParaNumber::INT32:
          return std::make_unique<CZvParaNumber>(static_cast<int32_t>(p.min),
                                                 static_cast<int32_t>(p.min),
                                                 static_cast<int32_t>(p.max));
        case CZvParaNumber::UINT16:
          return std::make_unique<CZvParaNumber>(static_cast<uint16_t>(p.min),
                                                 static_cast<uint16_t>(p.min),
                                                 static_cast<uint16_t>(p.max));
        case CZvParaNumber::UINT32:
          return std::make_unique<CZvParaNumber>(static_cast<uint32_t>(p.min),
                                                 static_cast<uint32_t>(p.min),
                                                 static_cast<uint32_t>(p.max));
        default:
          return std::make_unique<CZvParaNumber>(static_cast<uint8_t>(p.min),
                                                 static_cast<uint8_t>(p.min),
                                                 static_cast<uint8_t>(p.max));
      }
    }
    case EZvDescType::Boolean:
      return std::make_unique<CZvParaBool>();
    case EZvDescType::BitField:
      return std::make_unique<CZvParaBitField>(p.bits);
    case EZvDescType::String: {
      // A string limit applies only when writing and only if maxLength is nonzero; zero means no
      // limit.
      auto s = p.maxLength != 0 && ranged
                   ? std::make_unique<CZvParaString>(CZvString(""), p.maxLength, false)
                   : std::make_unique<CZvParaString>();
      static const int32_t kEncodings[] = {CZvParaString::STR_UTF8, CZvParaString::STR_ISO8859_15,
                                           CZvParaString::STR_UTF16};
      // The table is indexed by p.encoding, so its order must follow that enumeration: UTF-8, ISO
      // 8859-15, UTF-16.
      s->setStringEncoding(kEncodings[static_cast<int>(p.encoding)]);
      return s;
    }
    case EZvDescType::Stream:
      // Unlike a string, a stream gets its limit whether or not it is ranged.
      return p.maxLength != 0 ? std::make_unique<CZvParaStream>(p.maxLength)
                              : std::make_unique<CZvParaStream>();
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  // Records and arrays have no single parameter object, so they give null.
  return nullptr;
}

std::string shown(const SZvDescParam& p, CZvParameterBase& parameter) {
  switch (p.type) {
    case EZvDescType::Number: {
      const int64_t v = numberValue(static_cast<CZvParaNumber&>(parameter), false);
      std::string out = scaled(v, p);
      // The out-of-range note shows the raw min and max, not scaled like the value.
      if (v < p.min || v > p.max)
        out += " (outside " + std::to_string(p.min) + ".." + std::to_string(p.max) + ")";
      return out;
    }
    case EZvDescType::Enum: {
      const int64_t v = numberValue(static_cast<CZvParaNumber&>(parameter), false);
      for (const SZvDescNamedValue& n : p.values) {
        if (n.value == v) return n.name;
      }
      // A value missing from the enumeration is shown as its number with a note rather than
      // refused.
      return std::to_string(v) + " (no value of the enumeration)";
    }
    case EZvDescType::Boolean:
      return parameter.getValueBool() ? "true" : "false";
    case EZvDescType::BitField: {
      const SZvBitFieldValue bits = static_cast<CZvParaBitField&>(parameter).extractBitField();
      char text[24];
      std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(bits.data));
      std::string names;
      for (const SZvDescNamedValue& n : p.values) {
        // Each named value is a bit position, so data 0x5 with First at 0 shows "0x5 (First)".
        if ((bits.data >> n.value) & 1u) names += (names.empty() ? "" : "|") + n.name;
      }
      return names.empty() ? text : std::string(text) + " (" + names + ")";
    }
    case EZvDescType::String:
      return "\"" + parameter.getValueString().toStdString() + "\"";
    case EZvDescType::Stream: {
      const CZvByteStream& s = parameter.getValueStream();
      // Streams are shown as "[01 A2 FF]".
      return "[" + hexBytes(s.getData(), s.getSize()) + "]";
    }
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  // Records and arrays have nothing to show here.
  return "?";
}

bool write(const std::string& label, const SZvDescParam& p, const std::string& word, uint8_t opType,
           CZvByteStream& out, std::string& error) {
  // The parameter is ranged, so the description's limits also apply to the written value.
  std::unique_ptr<CZvParameterBase> parameter = makeParameter(p, true);
  if (!parameter || !assign(label, p, word, *parameter, error)) return false;
  // The value is serialized into out for opType only after it passed assign, and a failure at this
  // step gets its own message.
  if (!parameter->writeToStream(&out, opType)) {
    error = label + " '" + word + "' cannot be written";
    return false;
  }
  return true;
}

}  // namespace ZvCatalogValues
