/*
 * Reads the text configuration line by line into a copy of the given config. The copy is assigned
 * back only when every line parses, so a bad line leaves config untouched and the error names that
 * line. load turns a path into text, refusing directories, and hands the text to parse.
 */
#include "tools/mostsim/sim_config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/common/tool_args.h"

namespace {

// Base 0: "0x0100" gives 256, "256" gives 256, and "010" is octal, giving 8. A leading sign is
// refused because strtoul would turn "-1" into a huge value. Trailing characters, overflow and
// values above max also fail.
bool parseNumber(const std::string& word, uint32_t max, uint32_t& value) {
  if (word.empty() || word[0] == '-' || word[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  const unsigned long parsed = std::strtoul(word.c_str(), &end, 0);
  if (errno != 0 || end == word.c_str() || *end != '\0' || parsed > max) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

}  // namespace

namespace ZvSimConfig {

bool parse(const std::string& text, SZvSimConfig& config, std::string& error) {
  // Items not given keep the caller's values, because the result starts as a copy of them.
  SZvSimConfig result = config;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  // Line numbers count from 1, including blank and comment lines.
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    std::vector<std::string> args;
    for (std::string w; words >> w;) args.push_back(w);
    uint32_t value = 0;
    if (keyword == "node-id") {
      // 0 is refused as well as anything above 0xFFFE.
      if (args.size() != 1 || !parseNumber(args[0], 0xFFFE, value) || value == 0) {
        return fail("node-id needs one device ID from 0x0001 to 0xFFFE");
      }
      result.nodeDeviceID = static_cast<uint16_t>(value);
    } else if (keyword == "segment-size") {
      if (args.size() != 1 || !parseNumber(args[0], 0xFFFF, value) || value == 0) {
        return fail("segment-size needs one size from 1 to 65535");
      }
      result.segmentSize = value;
    } else if (keyword == "remote") {
      if (args.size() < 2) return fail("remote needs a device ID and at least one FBlock key");
      SZvSimRemoteNode node;
      if (!parseNumber(args[0], 0xFFFE, value) || value == 0) return fail("bad device ID");
      node.deviceID = static_cast<uint16_t>(value);
      for (size_t i = 1; i < args.size(); ++i) {
        // Keys are hex, as everywhere on the desk: "3101" is 0x3101.
        uint16_t key = 0;
        if (!ZvToolArgs::parseFBlockKey(args[i].c_str(), key)) {
          return fail("bad FBlock key '" + args[i] + "' (four hex digits, e.g. 0x3101)");
        }
        node.fblockKeys.push_back(key);
      }
      // Each remote line adds another node; repeated device IDs or keys are kept as given.
      result.remoteNodes.push_back(node);
    } else if (keyword == "client-node") {
      if (args.size() != 2 || !parseNumber(args[1], 0xFFFE, value) || value == 0) {
        return fail("client-node needs a name prefix and a device ID from 0x0001 to 0xFFFE");
      }
      result.clientNodes.push_back({args[0], static_cast<uint16_t>(value)});
    } else {
      return fail("unknown item '" + keyword + "'");
    }
  }
  // Reached only when every line has parsed, so config is never half-updated.
  config = result;
  return true;
}

bool load(const char* path, SZvSimConfig& config, std::string& error) {
  // A directory would open, and reading it fail: that is no configuration.
  struct stat info;
  // If stat itself fails, the path falls through to the open below, which reports it as
  // unreadable.
  if (::stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
    error = std::string(path) + " is a directory";
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    error = std::string("cannot read ") + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str(), config, error);
}

}  // namespace ZvSimConfig
