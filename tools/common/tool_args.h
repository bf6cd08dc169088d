// Argument handling shared by the command-line tools: numbers in C notation
// with their range checked, and the messages for --version and for a wrong
// argument, so that every tool says which argument is wrong in the same way.
#ifndef TOOLS_COMMON_TOOL_ARGS_H
#define TOOLS_COMMON_TOOL_ARGS_H

namespace ZvToolArgs {

// An unsigned number as 0x12, 18 or 022, no larger than max. Rejects empty
// text, signs, blanks and trailing characters.
bool parseNumber(const char* text, unsigned long max, unsigned long& value);

// "<tool> (zvunit) <version>" on standard output; returns exit status 0.
int printVersion(const char* tool);

// "<tool>: <message>" and a hint to --help on standard error; returns the
// exit status for wrong usage (2).
int badArgument(const char* tool, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True when text is the option --help or -h.
bool isHelp(const char* text);
// True when text is the option --version.
bool isVersion(const char* text);

}  // namespace ZvToolArgs

#endif  // TOOLS_COMMON_TOOL_ARGS_H
