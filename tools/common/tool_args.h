// Argument handling shared by the command-line tools: numbers in C notation
// with their range checked, and the messages for --version and for a wrong
// argument, so that every tool says which argument is wrong in the same way.
#ifndef TOOLS_COMMON_TOOL_ARGS_H
#define TOOLS_COMMON_TOOL_ARGS_H

#include <cstdint>
#include <functional>
#include <initializer_list>

/// @ingroup fbkit_tools
/// Argument checks and the --help and --version messages of a program.
namespace ZvToolArgs {

/// An unsigned number as 0x12, 18 or 022, no larger than max. Rejects empty
/// text, signs, blanks and trailing characters.
bool parseNumber(const char* text, unsigned long max, unsigned long& value);

/// An FBlock key: FBlock ID and instance ID as exactly four hex digits,
/// with or without 0x ("2201", "0x2201"). Keys are always written in hex, so
/// "3001" is 0x3001; anything shorter or longer ("22", "0x201", "12345") or
/// not hex is refused rather than guessed at.
bool parseFBlockKey(const char* text, uint16_t& key);

/// "<tool> (zvunit) <version>" on standard output; returns exit status 0.
int printVersion(const char* tool);

/// "<tool>: <message>" and a hint to --help on standard error; returns the
/// exit status for wrong usage (2).
int badArgument(const char* tool, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// True when text is the option --help or -h.
bool isHelp(const char* text);
/// True when text is the option --version.
bool isVersion(const char* text);

/// What parseOptions answers when the program is to go on.
constexpr int kGoOn = -1;

/// An option that takes the next argument as its value ("--name value").
struct SZvValueOption {
  /// The option as written, "--name".
  const char* name;
  /// Takes value: kGoOn, or the exit status after saying what is wrong.
  std::function<int(const char* tool, const char* value)> take;
};

/// "--name TEXT": any text but the empty one ("<name> needs a name").
SZvValueOption textOption(const char* name, const char*& target);
/// An FBlock key: FBlock ID and instance ID as exactly four hex digits,
/// with or without 0x ("2201", "0x2201"). Keys are always written in hex, so
/// "3001" is 0x3001; anything shorter or longer ("22", "0x201", "12345") or
/// not hex is refused rather than guessed at.
bool parseFBlockKey(const char* text, uint16_t& key);

/// "--name KEY": an FBlock key as parseFBlockKey reads it.
SZvValueOption fblockKeyOption(const char* name, uint16_t& target);
/// "--name N": a number from 0 to max.
SZvValueOption numberOption(const char* name, unsigned long max, uint32_t& target);

/// Reads argv[1] to argv[argc - 1] for a program whose arguments are
/// options with values: --help or -h prints usage and --version the version
/// (exit status 0), each of options takes the argument after it, anything
/// else is a wrong argument (badArgument). Returns kGoOn when the program is
/// to run, else the status to exit with.
int parseOptions(const char* tool, const char* usage, int argc, char** argv,
                 std::initializer_list<SZvValueOption> options);

}  // namespace ZvToolArgs

#endif  // TOOLS_COMMON_TOOL_ARGS_H
