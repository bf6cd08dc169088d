// The names and C++ spellings that the generated FBlock side, controller
// side and skeleton share: file stem, type and member names, the typed
// accessors of each parameter type, and C++ literals.
//
// Plain functions: nothing here belongs to a thread.
#ifndef TOOLS_FBKIT_GEN_CODE_NAMES_H
#define TOOLS_FBKIT_GEN_CODE_NAMES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/fbkit_gen/fblock_description.h"

namespace ZvCodeNames {

// The two acknowledged starts of a method, as every writer names them: the
// OPType, the name in callbacks ("StartAck"), the framework's constant and the
// FBlock side's list of their parameters.
struct SZvAckForm {
  uint8_t opType;
  const char* name;
  const char* constant;
  const char* paramList;
};
extern const SZvAckForm kAckForms[2];

// "MediaPlayer" -> "media_player": the stem of every generated file.
std::string fileStem(const std::string& fblockName);
// "celsius" -> "Celsius".
std::string upperFirst(const std::string& name);
// "Temperature" -> "temperature".
std::string lowerFirst(const std::string& name);
// The namespace of an FBlock's types and IDs ("ClimateTypes").
std::string typesNamespace(const SZvFBlockDescription& d);
// The enum type of a parameter: E<Function> for a function's only
// parameter, else E<Function><Parameter> (an element of a record or array
// is never its function's only parameter).
std::string enumName(const SZvDescFunction& f, const SZvDescParam& p);
std::string qualifiedEnumName(const SZvFBlockDescription& d, const SZvDescFunction& f,
                              const SZvDescParam& p);

// The struct of a record in the types namespace ("ClimateTypes::SPreset").
std::string recordType(const SZvFBlockDescription& d, const SZvDescParam& record);

// The framework's parameter class.
const char* paraClass(const SZvDescParam& p);
// The C++ type of a value of p in the typed interfaces, and as an argument.
std::string valueType(const SZvFBlockDescription& d, const SZvDescFunction& f,
                      const SZvDescParam& p);
std::string argType(const SZvFBlockDescription& d, const SZvDescFunction& f, const SZvDescParam& p);
// The integer type of a number or enum ("uint8_t") and its accessor suffix ("UINT8").
std::string intType(const SZvDescParam& p);
std::string accessor(const SZvDescParam& p);
// A member declaration of p's parameter object named member, with its
// range and initial value.
std::string declaration(const SZvDescParam& p, const std::string& member);
// The braces of that declaration, for a new object of the class
// ("{uint8_t{0}, uint8_t{1}, uint8_t{9}}", "{}").
std::string constructorArguments(const SZvDescParam& p);
// The statement that makes a string parameter (object: "member." or
// "pointer->") send in its described encoding; empty for other types.
std::string encoding(const SZvDescParam& p, const std::string& object, const std::string& indent);
// Statements (one per line, indented by indent) that give p its initial
// value for sending; empty when the declaration already did.
std::string initialValue(const SZvDescParam& p, const std::string& member,
                         const std::string& indent);
// The received value of member, as valueType.
std::string received(const SZvFBlockDescription& d, const SZvDescFunction& f, const SZvDescParam& p,
                     const std::string& member);
// The value for sending of member, as valueType.
std::string forSending(const SZvFBlockDescription& d, const SZvDescFunction& f,
                       const SZvDescParam& p, const std::string& member);
// A bool expression that sets the value for sending of member to expr.
std::string assign(const SZvDescParam& p, const std::string& member, const std::string& expr);
// A bool expression: expr is a value p can take (range, named enum value),
// or empty when every value of the type is.
std::string validity(const SZvFBlockDescription& d, const SZvDescFunction& f, const SZvDescParam& p,
                     const std::string& expr);
// Helper functions the expressions above call for bit fields and streams,
// for the parameters of d (only those of types d has; one side may still
// leave one unused).
std::string helpers(const SZvFBlockDescription& d);

// The declaration of the steps parameter of Increment and Decrement, 1 to
// the function's most steps.
std::string stepsDeclaration(const SZvDescFunction& f);

// The definition of <owner>::CMethod::InitializeSession of an acknowledged
// method: each session gets its own start and result parameters (the same
// on both sides).
std::string initializeSession(const SZvDescFunction& f, const std::string& owner);

// The OPTypes a function's framework object offers: the description's
// commands and the reports they need, as a C++ mask expression of either side.
std::string opTypeMask(const SZvDescFunction& f, bool fblockSide);

// A C++ expression of p's initial value, as valueType.
std::string initialLiteral(const SZvFBlockDescription& d, const SZvDescFunction& f,
                           const SZvDescParam& p);

// A C++ string literal of text; an integer literal of v.
std::string quoted(const std::string& text);
std::string hex(unsigned value, int digits);

// The typed parameters "uint8_t celsius, bool on" and the names "celsius, on".
std::string parameterList(const SZvFBlockDescription& d, const SZvDescFunction& f,
                          const std::vector<SZvDescParam>& params);
std::string nameList(const std::vector<SZvDescParam>& params);
// "uint8_t /*celsius*/, bool /*on*/": the parameters of an override that uses none.
std::string typeList(const SZvFBlockDescription& d, const SZvDescFunction& f,
                     const std::vector<SZvDescParam>& params);
// "GENERATED_CLIMATE_FBLOCK_H": the include guard of a generated header.
std::string upperGuard(const std::string& stem, const char* what);

// What a function's commands need: a session (the acknowledged starts),
// the unacknowledged starts, a new value, a number of steps; single: a
// property of one plain parameter; positional: a property whose value is a
// record or an array (its parts are addressed by position).
bool acknowledged(const SZvDescFunction& f);
bool plainStart(const SZvDescFunction& f);
bool takesSet(const SZvDescFunction& f);
bool takesSteps(const SZvDescFunction& f);
bool single(const SZvDescFunction& f);
bool positional(const SZvDescFunction& f);

// The first name of d that the generated C++ cannot carry (a C++ keyword,
// a method parameter named like the generated session or callback
// arguments, a record named like another, whose struct it would repeat),
// with its line; false when there is none.
bool unusableName(const SZvFBlockDescription& d, std::string& name, int& line);

}  // namespace ZvCodeNames

#endif  // TOOLS_FBKIT_GEN_CODE_NAMES_H
