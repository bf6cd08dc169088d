// --catalog for the MOST tools: "--catalog PATH" (a description file or a
// folder of them, given as often as needed) loads FBlock descriptions;
// then every message printed in spy format gets a line naming it and its
// values ("       Name: Climate.Temperature.Status 21 °C"), and a command
// may be typed by name ("Climate.1 Temperature Set 21"), which becomes the
// numeric command line the tool reads ("0x5901 0x200 Set 0x15") after the
// values were checked against the description.
//
// For a tool's main, before anything else runs: not thread-safe.
#ifndef TOOLS_FBKIT_GEN_CATALOG_OPTION_H
#define TOOLS_FBKIT_GEN_CATALOG_OPTION_H

#include <vector>

namespace ZvCatalogOption {

// Takes every "--catalog PATH" out of argc/argv (the rest keep their order)
// and loads the descriptions. valueOptions are the tool's options that take
// the next argument; typed: whether the first positional argument may name
// an FBlock (FBLOCK[.INST] FUNCTION OPTYPE [VALUE...], or with --subscribe
// FBLOCK[.INST] FUNCTION...). Returns ZvToolArgs::kGoOn, or the exit status
// after saying what is wrong.
int apply(const char* tool, int& argc, char**& argv, const std::vector<const char*>& valueOptions,
          bool typed);

}  // namespace ZvCatalogOption

#endif  // TOOLS_FBKIT_GEN_CATALOG_OPTION_H
