/*
 * Rewrites a tool's argv before the tool parses it. Each "--catalog PATH" is taken out and loaded
 * into one process-wide catalog, a typed FBlock command may be replaced by its numeric words, and
 * spy output gets a decoder backed by the same catalog. The new argv points into strings kept in
 * function-local statics and stays valid until apply runs again.
 */
#include "tools/fbkit_gen/catalog_option.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/common/spy_line.h"
#include "tools/common/tool_args.h"
#include "tools/fbkit_gen/fblock_catalog.h"

namespace {

// What the tool's main reads after apply(): kept for the whole run.
CZvFBlockCatalog& catalog() {
  static CZvFBlockCatalog theCatalog;
  return theCatalog;
}
std::vector<std::string>& words() {
  // Owns the strings that the rewritten argv points into, so reassigning it invalidates that argv.
  static std::vector<std::string> theWords;
  return theWords;
}
std::vector<char*>& arguments() {
  static std::vector<char*> theArguments;
  return theArguments;
}

std::string hex(unsigned value) {
  char text[12];
  // Twelve bytes hold "0x", eight hex digits and the terminator.
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// mostcall reads an FBlock key as exactly four hex digits.
std::string fblockKey(uint8_t fblockID, uint8_t instID) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X%02X", fblockID, instID);
  return text;
}

bool takesValue(const char* option, const std::vector<const char*>& valueOptions) {
  for (const char* o : valueOptions) {
    if (std::strcmp(option, o) == 0) return true;
  }
  return false;
}

// The typed positionals from first on, rewritten into numbers; kGoOn or
// the exit status.
int rewrite(const char* tool, std::vector<std::string>& all, size_t first, bool subscribe) {
  unsigned long number = 0;
  // A first positional that is already a number up to 0xFFFF is left alone, and so is a command
  // line with no positional.
  if (first >= all.size() || ZvToolArgs::parseNumber(all[first].c_str(), 0xFFFF, number))
    return ZvToolArgs::kGoOn;
  if (all.size() - first < (subscribe ? 2u : 3u))
    return ZvToolArgs::badArgument(tool, "'%s' needs FUNCTION%s", all[first].c_str(),
                                   subscribe ? "" : " OPTYPE");
  std::vector<std::string> out;
  if (subscribe) {
    // Subscriptions name properties; Get stands for "it exists and is one".
    for (size_t i = first + 1; i < all.size(); ++i) {
      CZvFBlockCatalog::SCommand command;
      std::string error;
      if (!catalog().encode(all[first], all[i], "Get", {}, command, error))
        return ZvToolArgs::badArgument(tool, "%s", error.c_str());
      // All the functions name the same FBlock, so its key is emitted once, taken from the first
      // encoded function.
      if (out.empty()) out.push_back(fblockKey(command.fblockID, command.instID));
      out.push_back(hex(command.fktID));
    }
  } else {
    CZvFBlockCatalog::SCommand command;
    std::string error;
    const std::vector<std::string> values(all.begin() + static_cast<long>(first) + 3, all.end());
    if (!catalog().encode(all[first], all[first + 1], all[first + 2], values, command, error))
      return ZvToolArgs::badArgument(tool, "%s", error.c_str());
    out.push_back(fblockKey(command.fblockID, command.instID));
    out.push_back(hex(command.fktID));
    out.push_back(all[first + 2]);
    // Each payload byte becomes a word of its own, so bytes 0x00 and 0x15 become "0x0" and "0x15".
    for (uint8_t b : command.payload) out.push_back(hex(b));
  }
  // Everything from the first positional on, later options included, is replaced by the numeric
  // words.
  all.resize(first);
  all.insert(all.end(), out.begin(), out.end());
  return ZvToolArgs::kGoOn;
}

}  // namespace

namespace ZvCatalogOption {

int apply(const char* tool, int& argc, char**& argv, const std::vector<const char*>& valueOptions,
          bool typed) {
  std::vector<std::string>& all = words();
  all.assign(argv, argv + argc);
  bool subscribe = false;
  size_t first = all.size();
  for (size_t i = 1; i < all.size(); ++i) {
    if (all[i] == "--catalog") {
      if (i + 1 >= all.size())
        return ZvToolArgs::badArgument(tool, "--catalog needs a file or folder");
      std::string error;
      if (!catalog().load(all[i + 1], error))
        return ZvToolArgs::badArgument(tool, "--catalog %s", error.c_str());
      all.erase(all.begin() + static_cast<long>(i), all.begin() + static_cast<long>(i) + 2);
      // Both words were erased, so stepping back makes the loop's ++i look at the word that moved
      // into position i.
      --i;
      continue;
    }
    if (all[i] == "--") {
      // Nothing after "--" is scanned, so a "--catalog" placed there stays as an argument.
      first = std::min(first, i + 1);
      break;
    }
    if (all[i] == "--subscribe") subscribe = true;
    // Any word longer than one character that starts with '-' counts as an option, while a lone
    // "-" counts as a positional. The loop goes on past positionals, so --catalog and --subscribe
    // may follow the command.
    if (all[i].size() > 1 && all[i][0] == '-') {
      if (takesValue(all[i].c_str(), valueOptions)) ++i;
      continue;
    }
    first = std::min(first, i);
  }
  if (!catalog().empty()) {
    if (typed) {
      const int status = rewrite(tool, all, first, subscribe);
      if (status != ZvToolArgs::kGoOn) return status;
    }
    ZvSetSpyDecoder([](const SZvSpyFields& f) {
      return catalog().describe(f.fblockID, f.functionID, f.opType, f.data, f.size);
    });
  }
  std::vector<char*>& pointers = arguments();
  pointers.clear();
  for (std::string& w : all) pointers.push_back(&w[0]);
  // The new array ends with a null pointer, as main's argv does.
  pointers.push_back(nullptr);
  argc = static_cast<int>(all.size());
  argv = pointers.data();
  return ZvToolArgs::kGoOn;
}

}  // namespace ZvCatalogOption
