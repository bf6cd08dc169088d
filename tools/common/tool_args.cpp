/*
 * Turns command-line words into checked values and exit statuses. The parse functions read numbers
 * and FBlock keys, the option makers wrap them in closures that write into variables the caller
 * owns, and parseOptions walks argv and hands each value to its closure. Every error goes through
 * badArgument (status 2), help and version return 0, and kGoOn (-1) means the program runs on.
 */
#include "tools/common/tool_args.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zvunit_version.h"

namespace ZvToolArgs {

bool parseNumber(const char* text, unsigned long max, unsigned long& value) {
  // strtoul would skip blanks and wrap a minus sign around.
  if (text == nullptr || !std::isdigit(static_cast<unsigned char>(*text))) return false;
  errno = 0;
  char* end = nullptr;
  // Base 0 reads 0x12 and 18 as 18, and reads 022 as octal 18. With "08" parsing stops at the 8,
  // so end is not at the terminator and the text is refused; overflow sets ERANGE.
  const unsigned long parsed = std::strtoul(text, &end, 0);
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  value = parsed;
  return true;
}

bool parseFBlockKey(const char* text, uint16_t& key) {
  constexpr size_t kDigits = 4;
  if (text == nullptr) return false;
  // Only the prefix is skipped and four digits are still required after it, so "0x201" leaves
  // three digits and is refused.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (std::strlen(text) != kDigits) return false;
  uint16_t value = 0;
  for (size_t i = 0; i < kDigits; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!std::isxdigit(c)) return false;
    const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    // Each digit shifts in from the right, so "2201" builds 0x2, 0x22, 0x220 and then 0x2201. key
    // is written only after all four digits pass.
    value = static_cast<uint16_t>((value << 4) | digit);
  }
  key = value;
  return true;
}

int printVersion(const char* tool) {
  std::printf("%s (zvunit) %s\n", tool, ZVUNIT_VERSION_STRING);
  return 0;
}

int badArgument(const char* tool, const char* format, ...) {
  std::fprintf(stderr, "%s: ", tool);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\nTry '%s --help' for more information.\n", tool);
  return 2;
}

bool isHelp(const char* text) {
  return std::strcmp(text, "--help") == 0 || std::strcmp(text, "-h") == 0;
}

bool isVersion(const char* text) { return std::strcmp(text, "--version") == 0; }

SZvValueOption textOption(const char* name, const char*& target) {
  return {name, [name, &target](const char* tool, const char* value) {
            if (*value == '\0') return badArgument(tool, "%s needs a name", name);
            target = value;
            return kGoOn;
          }};
}

SZvValueOption fblockKeyOption(const char* name, uint16_t& target) {
  return {name, [name, &target](const char* tool, const char* value) {
            if (!parseFBlockKey(value, target)) {
              return badArgument(
                  tool, "%s '%s' is not an FBlock key (four hex digits, e.g. 0x2201)", name, value);
            }
            return kGoOn;
          }};
}

SZvValueOption numberOption(const char* name, unsigned long max, uint32_t& target) {
  return {name, [name, max, &target](const char* tool, const char* value) {
            unsigned long parsed = 0;
            // A max above UINT32_MAX refuses every value, which keeps the later cast to uint32_t
            // lossless.
            if (max > UINT32_MAX || !parseNumber(value, max, parsed)) {
              return badArgument(tool, "%s '%s' is not a number from 0 to %lu", name, value, max);
            }
            target = static_cast<uint32_t>(parsed);
            return kGoOn;
          }};
}

int parseOptions(const char* tool, const char* usage, int argc, char** argv,
                 std::initializer_list<SZvValueOption> options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (isHelp(arg)) {
      std::printf("%s", usage);
      return 0;
    }
    if (isVersion(arg)) return printVersion(tool);
    const SZvValueOption* option = nullptr;
    for (const SZvValueOption& o : options) {
      // There is no break, so if two options share a name the later one is used.
      if (std::strcmp(arg, o.name) == 0) option = &o;
    }
    if (option == nullptr) return badArgument(tool, "unknown argument '%s'", arg);
    if (i + 1 >= argc) return badArgument(tool, "%s needs a value", arg);
    // The next word is taken as the value whatever it looks like, so "--name --help" passes
    // "--help" as the value.
    const int status = option->take(tool, argv[++i]);
    if (status != kGoOn) return status;
  }
  return kGoOn;
}

}  // namespace ZvToolArgs
