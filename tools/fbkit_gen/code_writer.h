// The writers of generated code: each returns the text of one generated
// file for a checked description. generator_main.cpp decides the files'
// names and writes them; stem begins the name of each (climate_fblock.h).
//
// Plain functions: nothing here belongs to a thread.
#ifndef TOOLS_FBKIT_GEN_CODE_WRITER_H
#define TOOLS_FBKIT_GEN_CODE_WRITER_H

#include <string>

#include "tools/fbkit_gen/fblock_description.h"

namespace ZvCodeWriter {

// The first lines of every generated file: where it came from, and that it
// is generated.
std::string banner(const SZvFBlockDescription& d);

// text with the blank lines at its end taken away: a generated file ends in
// one newline, however its last section ended.
std::string withoutTrailingBlankLines(std::string text);

// <stem>_types.h: FBlock ID, FktIDs and enumerations, for both sides.
std::string typesHeader(const SZvFBlockDescription& d, const std::string& stem);
// <stem>_fblock.{h,cpp}: the application interface and the FBlock class.
std::string fblockHeader(const SZvFBlockDescription& d, const std::string& stem);
std::string fblockSource(const SZvFBlockDescription& d, const std::string& stem);
// <stem>_proxy.{h,cpp}: the typed controller-side proxy.
std::string proxyHeader(const SZvFBlockDescription& d, const std::string& stem);
std::string proxySource(const SZvFBlockDescription& d, const std::string& stem);
// <stem>_skeleton.cpp: a runnable FBlock with stored values and empty results.
std::string skeletonSource(const SZvFBlockDescription& d, const std::string& stem);
// <stem>_description.{h,cpp}: the description text itself, for the tools.
std::string descriptionHeader(const SZvFBlockDescription& d, const std::string& stem);
std::string descriptionSource(const SZvFBlockDescription& d, const std::string& stem,
                              const std::string& text);

}  // namespace ZvCodeWriter

#endif  // TOOLS_FBKIT_GEN_CODE_WRITER_H
