/*
 * Builds a lookup of FBlock descriptions by FBlock ID and uses it two ways: describe reads a
 * received payload back into named, typed values, and encode builds a command payload from words.
 * load reads one file, or a folder's .xml files in name order, and hands each parsed description
 * to add, which refuses a second FBlock with the same ID or name. describe and encode both ask
 * listOf which parameter list an OPType carries. For a property whose value is a record or an
 * array, they switch to the position-addressed form. Only load fills the catalog; describe, encode
 * and find only read it.
 */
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
#include "tools/fbkit_gen/catalog_values.h"
#include "tools/fbkit_gen/positional_input.h"

using namespace ZvMOSTTypes;
using ZvCatalogValues::hexByte;
using ZvCatalogValues::hexBytes;
using ZvCatalogValues::makeParameter;
using ZvCatalogValues::shown;

namespace {

// The functions every FBlock answers itself.
const char* fblockWideName(uint16_t fktID) {
  // Gives describe a name for a FktID that the description does not list; null sends describe on
  // to the hex form.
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

// The parameters an OPType of f carries, after a sender handle for the
// acknowledged forms; null for a payload this reader leaves as bytes.
const std::vector<SZvDescParam>* listOf(const SZvDescFunction& f, uint8_t opType, bool& handle,
                                        bool& steps) {
  // Static, so the pointer returned for an empty payload stays valid after the call.
  static const std::vector<SZvDescParam> kNone;
  handle = false;
  steps = false;
  // A property's Set, SetGet and Status carry its value, Get carries nothing, and Increment and
  // Decrement carry only a steps byte. Error and any other OPType return null; describe handles
  // the error forms before it calls this.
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
  // For methods, the start forms carry the start parameters and Result carries the result list.
  // The Ack forms set handle because their payload begins with a 16-bit sender handle. describe
  // reads that handle; encode never writes it, since SCommand's payload starts after it.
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
  // Only the first parameter is read: a description allows a record or array only as its
  // property's sole parameter.
  const SZvDescParam& p = f.params[0];
  const bool record = p.type == EZvDescType::Record;
  // Columns are the record's elements, or the elements of the record an array repeats, or the
  // array's one element. An array of plain values therefore has one column, and its values print
  // without name=.
  const bool ofRecords = !record && p.elements[0].type == EZvDescType::Record;
  const std::vector<SZvDescParam>& columns = ofRecords ? p.elements[0].elements : p.elements;
  const uint32_t rows = record ? 1 : p.maxCount;
  uint8_t pos0 = 0;
  uint8_t pos1 = 0;
  // A Get with no positions asks for the whole value and prints nothing more.
  if (opType == OPTYPE_GET && payload.getRemaining() == 0) return "";
  if (!payload.readU8(pos0) || !payload.readU8(pos1)) return " (shorter than the description)";
  // 1-based; 0: every row, or every element.
  const uint32_t row = record ? 1 : pos0;
  // A record has one row, and pos0 picks its element. An array uses pos0 as the row and, only when
  // it repeats records, pos1 as the element, so pos1 is ignored for an array of plain values.
  // Example: an array of records with pos0=2, pos1=0 gives row 2, element 0, that is, every column
  // of row 2.
  const uint32_t element = record ? pos0 : (ofRecords ? pos1 : 0);
  // Zero always passes this check, so positions 0.0 address the whole value.
  if (row > rows || element > columns.size()) {
    char text[48];
    std::snprintf(text, sizeof text, " (position %u.%u outside the description)", pos0, pos1);
    return text;
  }
  if (opType == OPTYPE_GET) {
    // A Get prints only the address. For an array of records, pos0=0 with pos1=3 gives " [*]."
    // plus the third column's name, and pos0=3 with pos1=0 gives " [3]". A record prints only a
    // space and the element's name.
    std::string out = record || (pos0 == 0 && element == 0)
                          ? ""
                          : " [" + (row == 0 ? std::string("*") : std::to_string(row)) + "]";
    if (element != 0) out += (record ? " " : ".") + columns[element - 1].name;
    return out;
  }
  std::string out;
  // Row 0 walks every row from 1 to maxCount; any other row is walked alone. Inside a row, only
  // the addressed column is read when element is not 0.
  for (uint32_t r = row == 0 ? 1 : row; r <= (row == 0 ? rows : row); ++r) {
    // A whole array ends with its last row.
    if (row == 0 && payload.getRemaining() == 0) break;
    if (!record) out += " [" + std::to_string(r) + "]";
    for (uint32_t c = 1; c <= columns.size(); ++c) {
      if (element != 0 && c != element) continue;
      const SZvDescParam& column = columns[c - 1];
      // Each value is read with the framework's parameter class for its column. On a short
      // payload, the text read so far is kept and the fault is appended to it.
      std::unique_ptr<CZvParameterBase> parameter = makeParameter(column, false);
      if (!parameter || !parameter->readFromStream(&payload, false, opType))
        return out + " (shorter than the description)";
      out += " " + (ofRecords || record ? column.name + "=" : "") + shown(column, *parameter);
    }
  }
  return out;
}

// True when a list holds a record or an array; such a list is read and written by position instead
// of one value after another.
bool compound(const std::vector<SZvDescParam>& list) {
  for (const SZvDescParam& p : list) {
    if (p.type == EZvDescType::Record || p.type == EZvDescType::Array) return true;
  }
  return false;
}

}  // namespace

bool CZvFBlockCatalog::load(const std::string& path, std::string& error) {
  struct stat info;
  // A folder is read as its .xml files. A path that stat cannot read, or that is not a folder,
  // goes to ZvLoadFBlockDescription, which reports it as unreadable.
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
      error = path + ": cannot be read";
      return false;
    }
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // The length test skips a file named only ".xml".
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
        files.push_back(path + "/" + name);
    }
    closedir(dir);
    // Sorting fixes the load order, so which of two clashing files is refused does not depend on
    // readdir's order.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
      // The first failing file stops the loading; files loaded before it stay in the catalog.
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

// Keyed by FBlock ID, so a duplicate ID is found by lookup, while a duplicate name is found by
// comparing every entry; the error names both files.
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

// Builds "FBlock.Function.OPType", then reads the payload in order: the error code and info for
// the error forms, or the positions of a compound property, or the sender handle; then a steps
// count; then each listed parameter.
std::string CZvFBlockCatalog::describe(uint8_t fblockID, uint16_t fktID, uint8_t opType,
                                       const uint8_t* data, uint32_t size) const {
  const SZvFBlockDescription* d = find(fblockID);
  if (d == nullptr) return "";
  const SZvDescFunction* f = d->find(fktID);
  // An unknown function's OPType is looked up among the property names first, then among the
  // method names. An OPType named by neither is printed in decimal.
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
    // FktIDs print as three hex digits, e.g. 161 as "0x0A1".
    std::snprintf(text, sizeof text, "0x%03X", fktID);
    out += text;
  }
  out += ".";
  out += opName != nullptr ? opName : std::to_string(opType);
  // An unknown function or an empty payload ends the text at the name.
  if (f == nullptr || size == 0) return out;

  CZvByteStream payload(data, size);
  // Error payloads are not in the description. ErrorAck starts with the big-endian sender handle;
  // both forms then carry one code byte and any remaining bytes as hex info. rest counts back from
  // the end of data because the stream reads data in order.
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
  // A payload that listOf leaves untyped prints as hex, whole.
  if (list == nullptr) return out + " [" + hexBytes(data, size) + "]";
  // Only properties carry records or arrays, since method lists are read with compound false;
  // positionalPart consumes the positions and values itself.
  if (compound(f->params) && f->kind == SZvDescFunction::Property && !steps) {
    out += positionalPart(*f, opType, payload);
  } else if (handle) {
    uint16_t h = 0;
    if (!payload.readU16BE(h)) return out + " (shorter than the description)";
    char text[24];
    std::snprintf(text, sizeof text, " handle=0x%04X", h);
    out += text;
  }
  // steps is set only for Increment and Decrement, whose one byte is the step count; a missing
  // byte prints nothing.
  if (steps) {
    uint8_t n = 0;
    if (payload.readU8(n)) out += " steps=" + std::to_string(n);
  }
  // A compound list was already read by positionalPart, so the loop does not run for it. A single
  // parameter prints its value alone; several print name=value.
  for (size_t i = 0; i < list->size() && !compound(*list); ++i) {
    const SZvDescParam& p = (*list)[i];
    std::unique_ptr<CZvParameterBase> parameter = makeParameter(p, false);
    if (!parameter || !parameter->readFromStream(&payload, false, opType)) {
      return out + " (shorter than the description)";
    }
    out += " " + (list->size() == 1 ? "" : p.name + "=") + shown(p, *parameter);
  }
  // Leftover bytes are reported rather than dropped, so a payload longer than its description
  // shows.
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
  // Reset so that instID stays 0 when no instance is given and nothing of an earlier command
  // remains.
  out = SCommand();
  out.fblockID = d->fblockID;
  if (dot != std::string::npos) {
    char* end = nullptr;
    // Base 0 takes decimal, 0x hex or leading-0 octal, so "Climate.0x10" gives instance 16. An
    // empty instance, trailing characters and values above 0xFF are refused.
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
  // The OPType must be a known name for the function's kind, a command, and one of the commands
  // the description lists.
  if (!ZvDescOPTypeOf(f->kind, opType, out.opType) || !isCommand(out.opType) ||
      !f->has(out.opType)) {
    error = d->name + "." + f->name + " does not take " + opType;
    return false;
  }
  bool handle = false;
  bool steps = false;
  const std::vector<SZvDescParam>* list = listOf(*f, out.opType, handle, steps);
  if (list == nullptr) {
    error = d->name + "." + f->name + "." + opType + " is not typed in";
    return false;
  }
  // The payload never holds a sender handle, even for the acknowledged forms, where listOf sets
  // handle.
  CZvByteStream payload;
  if (compound(f->params)) {
    if (!ZvPositionalInput::write(*f, out.opType, values, payload, error)) return false;
  } else if (steps) {
    if (values.size() > 1) {
      error = d->name + "." + f->name + "." + opType + " takes at most a number of steps";
      return false;
    }
    // Without a word, Increment and Decrement take one step. A given word must be a whole number
    // from 1 to maxSteps; "3" writes the single byte 3.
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
    // The values must match the listed parameters one for one; the error lists the parameters'
    // names.
    if (values.size() != list->size()) {
      std::string names;
      for (const SZvDescParam& p : *list) names += " " + p.name;
      error = d->name + "." + f->name + "." + opType + " takes " + std::to_string(list->size()) +
              " value" + (list->size() == 1 ? "" : "s") + (names.empty() ? "" : ":" + names);
      return false;
    }
    for (size_t i = 0; i < list->size(); ++i) {
      // Each word is checked and written according to its parameter's description; the label puts
      // the function and parameter names into any message.
      if (!ZvCatalogValues::write(f->name + ": " + (*list)[i].name, (*list)[i], values[i],
                                  out.opType, payload, error))
        return false;
    }
  }
  out.payload.assign(payload.getData(), payload.getData() + payload.getSize());
  return true;
}
