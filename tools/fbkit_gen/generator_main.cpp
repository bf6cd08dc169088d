// fbkit-gen: code for an FBlock and its controllers from an FBlock
// description (docs/fblock-description.md).
// Usage: fbkit-gen DESCRIPTION.xml --out DIR [--stem STEM]
// Writes into DIR, for an FBlock named Climate (STEM, by default the
// FBlock's name in lower case with _ between words):
//   climate_types.h                    FBlock ID, FktIDs, enumerations
//   climate_fblock.{h,cpp}             IClimateApplication and CClimateFBlock
//   climate_proxy.{h,cpp}              CClimateProxy, the controller side
//   climate_skeleton.cpp               main of climate_fblock, a runnable FBlock
//   climate_description.{h,cpp}        the description, for the tools
// A file whose content would not change is left alone, so that builds
// depending on it do not run again. Exit status 0, 1 when the description
// is refused or a file cannot be written, 2 for wrong usage.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "tools/common/tool_args.h"
#include "tools/fbkit_gen/code_names.h"
#include "tools/fbkit_gen/code_writer.h"
#include "tools/fbkit_gen/fblock_description.h"

namespace {

const char kTool[] = "fbkit-gen";
const char kUsage[] =
    "usage: fbkit-gen DESCRIPTION.xml --out DIR [--stem STEM]\n"
    "  writes the FBlock side, the controller proxy, a runnable skeleton and the\n"
    "  embedded description of the FBlock that DESCRIPTION.xml describes into DIR,\n"
    "  as STEM_fblock.h, STEM_proxy.h, ... (STEM: the FBlock's name, climate for Climate)\n";

// A stem names files: letters, digits and _ only.
bool isStem(const char* text) {
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (!isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
  }
  return true;
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return static_cast<bool>(in) || in.eof();
}

bool writeIfChanged(const std::string& path, const std::string& text) {
  std::string old;
  if (readFile(path, old) && old == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", kTool, path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* input = nullptr;
  const char* out = nullptr;
  const char* stem = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (ZvToolArgs::isHelp(argv[i])) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (ZvToolArgs::isVersion(argv[i])) return ZvToolArgs::printVersion(kTool);
    if (std::strcmp(argv[i], "--out") == 0) {
      if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "--out needs a folder");
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--stem") == 0) {
      if (i + 1 >= argc || !isStem(argv[i + 1]))
        return ZvToolArgs::badArgument(kTool, "--stem needs letters, digits and _");
      stem = argv[++i];
    } else if (argv[i][0] == '-' || input != nullptr) {
      return ZvToolArgs::badArgument(kTool, "unexpected argument '%s'", argv[i]);
    } else {
      input = argv[i];
    }
  }
  if (input == nullptr || out == nullptr)
    return ZvToolArgs::badArgument(kTool, "needs DESCRIPTION.xml and --out DIR");

  std::string text;
  SZvFBlockDescription d;
  SZvDescError error;
  if (!readFile(input, text)) {
    std::fprintf(stderr, "%s: %s: cannot be read\n", kTool, input);
    return 1;
  }
  if (!ZvReadFBlockDescription(text, input, d, error)) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 1;
  }
  std::string unusable;
  int line = 0;
  if (ZvCodeNames::unusableName(d, unusable, line)) {
    std::fprintf(
        stderr,
        "%s:%d: name '%s' cannot be used in generated C++ (a keyword, an argument the generated "
        "code has, or a record's name given twice)\n",
        input, line, unusable.c_str());
    return 1;
  }
  // The folder itself, not its parents: a mistyped path should not grow a tree.
  if (mkdir(out, 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "%s: cannot make %s: %s\n", kTool, out, std::strerror(errno));
    return 1;
  }
  const std::string name = stem != nullptr ? stem : ZvCodeNames::fileStem(d.name);
  const std::string base = std::string(out) + "/" + name;
  const struct {
    const char* suffix;
    std::string text;
  } files[] = {
      {"_types.h", ZvCodeWriter::typesHeader(d, name)},
      {"_fblock.h", ZvCodeWriter::fblockHeader(d, name)},
      {"_fblock.cpp", ZvCodeWriter::fblockSource(d, name)},
      {"_proxy.h", ZvCodeWriter::proxyHeader(d, name)},
      {"_proxy.cpp", ZvCodeWriter::proxySource(d, name)},
      {"_skeleton.cpp", ZvCodeWriter::skeletonSource(d, name)},
      {"_description.h", ZvCodeWriter::descriptionHeader(d, name)},
      {"_description.cpp", ZvCodeWriter::descriptionSource(d, name, text)},
  };
  for (const auto& file : files) {
    if (!writeIfChanged(base + file.suffix, file.text)) return 1;
  }
  return 0;
}
