// The values of a description's parameters as the tools show and take
// them: the framework's own parameter object for a parameter (so a value is
// read and written exactly as an FBlock would), its value shown by name or
// scaled with its unit ("-50.0 mm", "FM", "0x81 (Front|Rear)"), and one
// typed word checked against the description and written as a command
// carries it.
//
// Plain functions: nothing here belongs to a thread.
#ifndef TOOLS_FBKIT_GEN_CATALOG_VALUES_H
#define TOOLS_FBKIT_GEN_CATALOG_VALUES_H

#include <cstdint>
#include <memory>
#include <string>

#include "fbkit/params/parameters.h"
#include "tools/fbkit_gen/fblock_description.h"

namespace ZvCatalogValues {

std::string hexByte(uint8_t b);
// "01 A2 FF"
std::string hexBytes(const uint8_t* data, uint32_t size);

// The parameter object for p: the whole range of its type for reading (a
// value outside the description is shown, and marked), the description's
// range for writing (ranged). Null for records and arrays, which are rows
// of their elements' objects.
std::unique_ptr<CZvParameterBase> makeParameter(const SZvDescParam& p, bool ranged);

// The value of parameter (read as p) as a person reads it.
std::string shown(const SZvDescParam& p, CZvParameterBase& parameter);

// Appends word, typed as p (a number, decimals when the description has a
// negative exponent; an enumeration value's name; true/false; a bit field
// as a number; text; stream bytes in hex, "01a2ff"), to out as a command of
// opType carries it. False, with "LABEL 'word' is ..." in error, when the
// word is malformed or the description does not allow the value.
bool write(const std::string& label, const SZvDescParam& p, const std::string& word, uint8_t opType,
           CZvByteStream& out, std::string& error);

}  // namespace ZvCatalogValues

#endif  // TOOLS_FBKIT_GEN_CATALOG_VALUES_H
