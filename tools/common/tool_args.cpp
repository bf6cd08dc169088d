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
  const unsigned long parsed = std::strtoul(text, &end, 0);
  if (errno != 0 || *end != '\0' || parsed > max) return false;
  value = parsed;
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

}  // namespace ZvToolArgs
