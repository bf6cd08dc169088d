// An XML document read into a small tree of elements, each with the line it
// starts on, so that whoever checks the content can name the line of every
// fault. Document type declarations (and with them every entity) are
// refused: a description has no use for them and they are the usual way to
// make a small file expand into a huge one.
//
// Plain values: nothing here belongs to a thread.
#ifndef TOOLS_FBKIT_GEN_XML_TREE_H
#define TOOLS_FBKIT_GEN_XML_TREE_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

struct SZvXmlElement {
  std::string name;
  int line = 0;
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  std::vector<SZvXmlElement> children;
  std::string text;  // character data directly inside, whitespace included
  // The attribute's value, or null when absent.
  const std::string* attribute(const std::string& key) const;
};

// Limits that keep a hostile file from exhausting memory or stack.
constexpr size_t kZvXmlMaxBytes = 4u << 20;
constexpr int kZvXmlMaxDepth = 16;

// Parses text into root; false with the line and a message on any fault
// (not well-formed, too deep, too large, a document type declaration).
bool ZvParseXml(const std::string& text, SZvXmlElement& root, int& errorLine, std::string& message);

#endif  // TOOLS_FBKIT_GEN_XML_TREE_H
