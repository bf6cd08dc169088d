#include "tools/fbkit_gen/fblock_catalog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fbkit/client/most_protocol.h"
#include "fbkit/params/parameters.h"

using namespace ZvMOSTTypes;

namespace {

// The functions every FBlock answers itself.
const char* fblockWideName(uint16_t fktID) {
  switch (fktID) {
    case FKTID_FKTIDS:
      return "FktIDs";
    case FKTID_NOTIFICATION:
      return "Notification";
    case FKTID_NOTIFICATIONCHECK:
      return "NotificationCheck";
    case FKTID_VERSION:
      return "Version";
    case FKTID_FBLOCKINFO:
      return "FBlockInfo";
    default:
      return nullptr;
  }
}

std::string hexByte(uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

std::string hexBytes(const uint8_t* data, uint32_t size) {
  std::string out;
  for (uint32_t i = 0; i < size; ++i) out += (i == 0 ? "" : " ") + hexByte(data[i]);
  return out;
}

int64_t typeMin(const SZvDescParam& p) { return p.isSigned ? -(int64_t{1} << (p.width - 1)) : 0; }
int64_t typeMax(const SZvDescParam& p) {
  return p.isSigned ? (int64_t{1} << (p.width - 1)) - 1 : (int64_t{1} << p.width) - 1;
}

CZvParaNumber::EType numberType(const SZvDescParam& p) {
  switch (p.width) {
    case 8:
      return p.isSigned ? CZvParaNumber::INT8 : CZvParaNumber::UINT8;
    case 16:
      return p.isSigned ? CZvParaNumber::INT16 : CZvParaNumber::UINT16;
    default:
      return p.isSigned ? CZvParaNumber::INT32 : CZvParaNumber::UINT32;
  }
}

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

// The framework's parameter object for p: the whole range of its type for
// reading (a value out of the description is shown, and marked), the
// description's range for writing.
std::unique_ptr<CZvParameterBase> makeParameter(const SZvDescParam& p, bool ranged) {
  switch (p.type) {
    case EZvDescType::Number:
    case EZvDescType::Enum: {
      auto n = std::make_unique<CZvParaNumber>(numberType(p));
      if (!ranged) return n;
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
      auto s = p.maxLength != 0 && ranged
                   ? std::make_unique<CZvParaString>(CZvString(""), p.maxLength, false)
                   : std::make_unique<CZvParaString>();
      static const int32_t kEncodings[] = {CZvParaString::STR_UTF8, CZvParaString::STR_ISO8859_15,
                                           CZvParaString::STR_UTF16};
      s->setStringEncoding(kEncodings[static_cast<int>(p.encoding)]);
      return s;
    }
    case EZvDescType::Stream:
      return p.maxLength != 0 ? std::make_unique<CZvParaStream>(p.maxLength)
                              : std::make_unique<CZvParaStream>();
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return nullptr;
}

// value * 10^exponent, then the unit.
std::string scaled(int64_t value, const SZvDescParam& p) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (p.exponent > 0) {
    digits.append(static_cast<size_t>(p.exponent), '0');
  } else if (p.exponent < 0) {
    const size_t decimals = static_cast<size_t>(-p.exponent);
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    digits.insert(digits.size() - decimals, ".");
  }
  std::string out = (value < 0 ? "-" : "") + digits;
  if (!p.unit.empty()) out += " " + p.unit;
  return out;
}

std::string shown(const SZvDescParam& p, CZvParameterBase& parameter) {
  switch (p.type) {
    case EZvDescType::Number: {
      const int64_t v = numberValue(static_cast<CZvParaNumber&>(parameter), false);
      std::string out = scaled(v, p);
      if (v < p.min || v > p.max)
        out += " (outside " + std::to_string(p.min) + ".." + std::to_string(p.max) + ")";
      return out;
    }
    case EZvDescType::Enum: {
      const int64_t v = numberValue(static_cast<CZvParaNumber&>(parameter), false);
      for (const SZvDescNamedValue& n : p.values) {
        if (n.value == v) return n.name;
      }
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
        if ((bits.data >> n.value) & 1u) names += (names.empty() ? "" : "|") + n.name;
      }
      return names.empty() ? text : std::string(text) + " (" + names + ")";
    }
    case EZvDescType::String:
      return "\"" + parameter.getValueString().toStdString() + "\"";
    case EZvDescType::Stream: {
      const CZvByteStream& s = parameter.getValueStream();
      return "[" + hexBytes(s.getData(), s.getSize()) + "]";
    }
    case EZvDescType::Record:
    case EZvDescType::Array:
      break;
  }
  return "?";
}

// The parameters an OPType of f carries, after a sender handle for the
// acknowledged forms; null for a payload this reader leaves as bytes.
const std::vector<SZvDescParam>* listOf(const SZvDescFunction& f, uint8_t opType, bool& handle,
                                        bool& steps) {
  static const std::vector<SZvDescParam> kNone;
  handle = false;
  steps = false;
  if (f.kind == SZvDescFunction::Property) {
    switch (opType) {
      case OPTYPE_SET:
      case OPTYPE_SETGET:
      case OPTYPE_STATUS:
        return &f.params;
      case OPTYPE_GET:
        return &kNone;
      case OPTYPE_INCREMENT:
      case OPTYPE_DECREMENT:
        steps = true;
        return &kNone;
      default:
        return nullptr;
    }
  }
  switch (opType) {
    case OPTYPE_START:
    case OPTYPE_STARTRESULT:
      return &f.params;
    case OPTYPE_STARTACK:
    case OPTYPE_STARTRESULTACK:
      handle = true;
      return &f.params;
    case OPTYPE_RESULT:
      return &f.result;
    case OPTYPE_RESULTACK:
      handle = true;
      return &f.result;
    case OPTYPE_ABORT:
    case OPTYPE_PROCESSING:
      return &kNone;
    case OPTYPE_ABORTACK:
    case OPTYPE_PROCESSINGACK:
      handle = true;
      return &kNone;
    default:
      return nullptr;
  }
}

// A record or an array: two position bytes that address the whole value or
// a part, then the elements of that part ("[2] frequency=101.50 MHz
// name=\"Jazz\""); a Get carries only the positions ("[*].name").
std::string positionalPart(const SZvDescFunction& f, uint8_t opType, CZvByteStream& payload) {
  const SZvDescParam& p = f.params[0];
  const bool record = p.type == EZvDescType::Record;
  const bool ofRecords = !record && p.elements[0].type == EZvDescType::Record;
  const std::vector<SZvDescParam>& columns = ofRecords ? p.elements[0].elements : p.elements;
  const uint32_t rows = record ? 1 : p.maxCount;
  uint8_t pos0 = 0;
  uint8_t pos1 = 0;
  if (opType == OPTYPE_GET && payload.getRemaining() == 0) return "";
  if (!payload.readU8(pos0) || !payload.readU8(pos1)) return " (shorter than the description)";
  // 1-based; 0: every row, or every element.
  const uint32_t row = record ? 1 : pos0;
  const uint32_t element = record ? pos0 : (ofRecords ? pos1 : 0);
  if (row > rows || element > columns.size()) {
    char text[48];
    std::snprintf(text, sizeof text, " (position %u.%u outside the description)", pos0, pos1);
    return text;
  }
  if (opType == OPTYPE_GET) {
    std::string out = record || (pos0 == 0 && element == 0)
                          ? ""
                          : " [" + (row == 0 ? std::string("*") : std::to_string(row)) + "]";
    if (element != 0) out += (record ? " " : ".") + columns[element - 1].name;
    return out;
  }
  std::string out;
  for (uint32_t r = row == 0 ? 1 : row; r <= (row == 0 ? rows : row); ++r) {
    // A whole array ends with its last row.
    if (row == 0 && payload.getRemaining() == 0) break;
    if (!record) out += " [" + std::to_string(r) + "]";
    for (uint32_t c = 1; c <= columns.size(); ++c) {
      if (element != 0 && c != element) continue;
      const SZvDescParam& column = columns[c - 1];
      std::unique_ptr<CZvParameterBase> parameter = makeParameter(column, false);
      if (!parameter || !parameter->readFromStream(&payload, false, opType))
        return out + " (shorter than the description)";
      out += " " + (ofRecords || record ? column.name + "=" : "") + shown(column, *parameter);
    }
  }
  return out;
}

bool compound(const std::vector<SZvDescParam>& list) {
  for (const SZvDescParam& p : list) {
    if (p.type == EZvDescType::Record || p.type == EZvDescType::Array) return true;
  }
  return false;
}

// "21", or "-50.5" with exponent -1 (-505): the value as sent, which is
// the shown value / 10^exponent; false unless that is a whole number.
bool parseScaled(const std::string& word, const SZvDescParam& p, int64_t& out) {
  std::string digits = word;
  const size_t point = word.find('.');
  int shift = -p.exponent;
  if (point != std::string::npos) {
    if (point + 1 == word.size()) return false;
    shift -= static_cast<int>(word.size() - point - 1);
    digits.erase(point, 1);
  }
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(digits.c_str(), &end, point == std::string::npos ? 0 : 10);
  if (digits.empty() || *end != '\0' || errno == ERANGE) return false;
  // Every value of the description fits in 33 bits: beyond that it is out
  // of range anyway, and the scaling cannot overflow.
  constexpr long long kLimit = 1LL << 33;
  for (; shift > 0; --shift) {
    if (v > kLimit || v < -kLimit) return false;
    v *= 10;
  }
  for (; shift < 0; ++shift) {
    if (v % 10 != 0) return false;
    v /= 10;
  }
  out = v;
  return true;
}

// UTF-8 characters: the bytes that do not continue one.
uint32_t characters(const std::string& text) {
  uint32_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

bool parseHexBytes(const std::string& word, CZvByteStream& out) {
  if (word.size() % 2 != 0) return false;
  for (size_t i = 0; i < word.size(); i += 2) {
    const std::string pair = word.substr(i, 2);
    char* end = nullptr;
    const unsigned long b = std::strtoul(pair.c_str(), &end, 16);
    if (*end != '\0' || !isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    out.writeU8(static_cast<uint8_t>(b));
  }
  return true;
}

// Sets parameter (of p's description) from word; false with a message.
bool assign(const SZvDescFunction& f, const SZvDescParam& p, const std::string& word,
            CZvParameterBase& parameter, std::string& error) {
  const std::string what = f.name + ": " + p.name + " '" + word + "'";
  switch (p.type) {
    case EZvDescType::Number: {
      int64_t v = 0;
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

bool CZvFBlockCatalog::load(const std::string& path, std::string& error) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
      error = path + ": cannot be read";
      return false;
    }
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
        files.push_back(path + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      if (!load(file, error)) return false;
    }
    return true;
  }
  SZvFBlockDescription d;
  SZvDescError fault;
  if (!ZvLoadFBlockDescription(path, d, fault)) {
    error = fault.text();
    return false;
  }
  return add(std::move(d), error);
}

bool CZvFBlockCatalog::add(SZvFBlockDescription d, std::string& error) {
  const auto known = mFBlocks.find(d.fblockID);
  if (known != mFBlocks.end()) {
    error = d.file + ": FBlock ID 0x" + hexByte(d.fblockID) + " is described by " +
            known->second.file + " too";
    return false;
  }
  for (const auto& entry : mFBlocks) {
    if (entry.second.name == d.name) {
      error = d.file + ": FBlock name " + d.name + " is described by " + entry.second.file + " too";
      return false;
    }
  }
  mFBlocks.emplace(d.fblockID, std::move(d));
  return true;
}

const SZvFBlockDescription* CZvFBlockCatalog::find(uint8_t fblockID) const {
  const auto it = mFBlocks.find(fblockID);
  return it != mFBlocks.end() ? &it->second : nullptr;
}

std::string CZvFBlockCatalog::describe(uint8_t fblockID, uint16_t fktID, uint8_t opType,
                                       const uint8_t* data, uint32_t size) const {
  const SZvFBlockDescription* d = find(fblockID);
  if (d == nullptr) return "";
  const SZvDescFunction* f = d->find(fktID);
  const SZvDescFunction::EKind kind = f != nullptr ? f->kind : SZvDescFunction::Property;
  const char* opName = ZvDescOPTypeName(kind, opType);
  if (opName == nullptr) opName = ZvDescOPTypeName(SZvDescFunction::Method, opType);
  std::string out = d->name + ".";
  if (f != nullptr) {
    out += f->name;
  } else if (const char* wide = fblockWideName(fktID)) {
    out += wide;
  } else {
    char text[8];
    std::snprintf(text, sizeof text, "0x%03X", fktID);
    out += text;
  }
  out += ".";
  out += opName != nullptr ? opName : std::to_string(opType);
  if (f == nullptr || size == 0) return out;

  CZvByteStream payload(data, size);
  if (opType == OPTYPE_ERROR || opType == OPTYPE_ERRORACK) {
    if (opType == OPTYPE_ERRORACK && payload.getRemaining() >= 2) {
      uint16_t handle = 0;
      payload.readU16BE(handle);
      char text[24];
      std::snprintf(text, sizeof text, " handle=0x%04X", handle);
      out += text;
    }
    uint8_t code = 0;
    if (!payload.readU8(code)) return out;
    out += " code=0x" + hexByte(code);
    const uint32_t rest = payload.getRemaining();
    if (rest > 0) out += " info=[" + hexBytes(data + size - rest, rest) + "]";
    return out;
  }
  bool handle = false;
  bool steps = false;
  const std::vector<SZvDescParam>* list = listOf(*f, opType, handle, steps);
  if (list == nullptr) return out + " [" + hexBytes(data, size) + "]";
  if (compound(f->params) && f->kind == SZvDescFunction::Property && !steps) {
    out += positionalPart(*f, opType, payload);
  } else if (handle) {
    uint16_t h = 0;
    if (!payload.readU16BE(h)) return out + " (shorter than the description)";
    char text[24];
    std::snprintf(text, sizeof text, " handle=0x%04X", h);
    out += text;
  }
  if (steps) {
    uint8_t n = 0;
    if (payload.readU8(n)) out += " steps=" + std::to_string(n);
  }
  for (size_t i = 0; i < list->size() && !compound(*list); ++i) {
    const SZvDescParam& p = (*list)[i];
    std::unique_ptr<CZvParameterBase> parameter = makeParameter(p, false);
    if (!parameter || !parameter->readFromStream(&payload, false, opType)) {
      return out + " (shorter than the description)";
    }
    out += " " + (list->size() == 1 ? "" : p.name + "=") + shown(p, *parameter);
  }
  if (payload.getRemaining() > 0)
    out += " (" + std::to_string(payload.getRemaining()) + " bytes more than described)";
  return out;
}

bool CZvFBlockCatalog::encode(const std::string& fblock, const std::string& function,
                              const std::string& opType, const std::vector<std::string>& values,
                              SCommand& out, std::string& error) const {
  const size_t dot = fblock.find('.');
  const std::string name = fblock.substr(0, dot);
  const SZvFBlockDescription* d = nullptr;
  for (const auto& entry : mFBlocks) {
    if (entry.second.name == name) d = &entry.second;
  }
  if (d == nullptr) {
    error = "no description names the FBlock '" + name + "'";
    return false;
  }
  out = SCommand();
  out.fblockID = d->fblockID;
  if (dot != std::string::npos) {
    char* end = nullptr;
    const unsigned long inst = std::strtoul(fblock.c_str() + dot + 1, &end, 0);
    if (dot + 1 == fblock.size() || *end != '\0' || inst > 0xFF) {
      error = "'" + fblock + "': the instance after the dot is a number from 0 to 0xFF";
      return false;
    }
    out.instID = static_cast<uint8_t>(inst);
  }
  const SZvDescFunction* f = d->find(function);
  if (f == nullptr) {
    error = d->name + " has no function '" + function + "'";
    return false;
  }
  out.fktID = f->fktID;
  if (!ZvDescOPTypeOf(f->kind, opType, out.opType) || !isCommand(out.opType) ||
      !f->has(out.opType)) {
    error = d->name + "." + f->name + " does not take " + opType;
    return false;
  }
  bool handle = false;
  bool steps = false;
  const std::vector<SZvDescParam>* list = listOf(*f, out.opType, handle, steps);
  if (list == nullptr || compound(*list)) {
    error = d->name + "." + f->name + ": records and arrays are not typed in";
    return false;
  }
  CZvByteStream payload;
  if (steps) {
    if (values.size() > 1) {
      error = d->name + "." + f->name + "." + opType + " takes at most a number of steps";
      return false;
    }
    int64_t n = 1;
    char* end = nullptr;
    if (!values.empty()) n = std::strtoll(values[0].c_str(), &end, 0);
    if (!values.empty() && (values[0].empty() || *end != '\0' || n < 1 || n > f->maxSteps)) {
      error = f->name + ": steps '" + values[0] + "' is not a number from 1 to " +
              std::to_string(f->maxSteps);
      return false;
    }
    payload.writeU8(static_cast<uint8_t>(n));
  } else {
    if (values.size() != list->size()) {
      std::string names;
      for (const SZvDescParam& p : *list) names += " " + p.name;
      error = d->name + "." + f->name + "." + opType + " takes " + std::to_string(list->size()) +
              " value" + (list->size() == 1 ? "" : "s") + (names.empty() ? "" : ":" + names);
      return false;
    }
    for (size_t i = 0; i < list->size(); ++i) {
      std::unique_ptr<CZvParameterBase> parameter = makeParameter((*list)[i], true);
      if (!parameter || !assign(*f, (*list)[i], values[i], *parameter, error)) return false;
      if (!parameter->writeToStream(&payload, out.opType)) {
        error = f->name + ": " + (*list)[i].name + " '" + values[i] + "' cannot be written";
        return false;
      }
    }
  }
  out.payload.assign(payload.getData(), payload.getData() + payload.getSize());
  return true;
}
