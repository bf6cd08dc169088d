// The generated code of properties whose value is a record or an array
// (positional properties: a command or Status addresses the whole value or
// a part of it by position). Both sides keep one row of parameter objects
// per record (a record property has one row, an array one per position)
// and see the value as a typed struct or a std::vector of them; these
// writers give the FBlock side and the controller side what differs from a
// plain property.
//
// Plain functions: nothing here belongs to a thread.
#ifndef TOOLS_FBKIT_GEN_POSITIONAL_CODE_H
#define TOOLS_FBKIT_GEN_POSITIONAL_CODE_H

#include <ostream>
#include <string>

#include "tools/fbkit_gen/fblock_description.h"

namespace ZvPositionalCode {

// The records' structs of d, for the types header (empty when d has none).
std::string recordStructs(const SZvFBlockDescription& d);

// ", int32_t index, int32_t element": the position arguments of f's value
// (a record: the element; an array: the index; an array of records: both),
// with " = kAll" defaults when defaults is set.
std::string partParameters(const SZvDescFunction& f, bool defaults);
// ", index, element": the names of those arguments.
std::string partNames(const SZvDescFunction& f);

// The FBlock side: the members of f's struct (rows of parameter objects and
// the framework's function), its constructor's body, the body of its
// handler's onSet, the typed members' declarations and definitions, and
// the functions the code of f calls (into the anonymous namespace).
void fblockStructMembers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void fblockConstructor(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void fblockOnSet(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void fblockDeclarations(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void fblockMembers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void fblockHelpers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);

// The controller side, likewise: the proxy's struct members, constructor
// body, the handler's onStatus body, declarations, definitions and helpers.
void proxyStructMembers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void proxyConstructor(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void proxyOnStatus(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void proxyDeclarations(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void proxyMembers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);
void proxyHelpers(std::ostream& o, const SZvFBlockDescription& d, const SZvDescFunction& f);

// The framework's function class of f on the FBlock side and the
// controller side.
const char* fblockFunctionClass(const SZvDescFunction& f);
const char* proxyFunctionClass(const SZvDescFunction& f);

// The value type the typed members take and give ("GadgetTypes::SStation",
// "std::vector<GadgetTypes::SPreset>").
std::string valueType(const SZvFBlockDescription& d, const SZvDescFunction& f);

}  // namespace ZvPositionalCode

#endif  // TOOLS_FBKIT_GEN_POSITIONAL_CODE_H
