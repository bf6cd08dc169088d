/*
 * Reads a whole document with expat in a single call into a tree of SZvXmlElement. Expat's
 * callbacks reach a CTreeBuilder through the parser's user data. The builder keeps a stack of open
 * elements, appends each new element under the innermost one, and on its first fault records the
 * line and stops the parser. ZvParseXml checks the size first, and then checks the builder's fault
 * before expat's status, so a depth or doctype fault is reported with its own message instead of
 * expat's.
 */
#include "tools/fbkit_gen/xml_tree.h"

#include <expat.h>

#include <memory>

// This is a linear search in document order that returns the first match. The pointer stays valid
// only while the element's attributes are left unchanged.
const std::string* SZvXmlElement::attribute(const std::string& key) const {
  for (const auto& a : attributes) {
    if (a.first == key) return &a.second;
  }
  return nullptr;
}

namespace {

struct SParserDeleter {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

class CTreeBuilder {
 public:
  CTreeBuilder(XML_Parser parser, SZvXmlElement& root) : mParser(parser), mRoot(root) {}

  void start(const XML_Char* name, const XML_Char** attributes) {
    if (mFailed) return;
    // The check runs before the element is added. With a limit of 16, mOpen already holds 16
    // entries when a 17th nested element starts, so that element fails.
    if (static_cast<int>(mOpen.size()) >= kZvXmlMaxDepth) {
      fail("elements nested deeper than " + std::to_string(kZvXmlMaxDepth));
      return;
    }
    SZvXmlElement* element = nullptr;
    // The first start tag fills root itself, and every later element becomes a child of the
    // innermost open one.
    if (mOpen.empty()) {
      element = &mRoot;
    } else {
      mOpen.back()->children.emplace_back();
      element = &mOpen.back()->children.back();
    }
    element->name = name;
    element->line = static_cast<int>(XML_GetCurrentLineNumber(mParser));
    // Expat passes attributes as a null-terminated array of name and value entries one after the
    // other, hence the step of two.
    for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
      element->attributes.emplace_back(a[0], a[1]);
    mOpen.push_back(element);
  }

  // After a fault the stack is frozen, so end events that still arrive change nothing.
  void end() {
    if (!mFailed && !mOpen.empty()) mOpen.pop_back();
  }

  void text(const XML_Char* s, int length) {
    if (!mFailed && !mOpen.empty()) mOpen.back()->text.append(s, static_cast<size_t>(length));
  }

  // Only the first fault is kept. XML_FALSE makes the stop final rather than resumable, so
  // XML_Parse returns an error, which the builder's message then takes precedence over.
  void fail(const std::string& message) {
    if (mFailed) return;
    mFailed = true;
    mLine = static_cast<int>(XML_GetCurrentLineNumber(mParser));
    mMessage = message;
    XML_StopParser(mParser, XML_FALSE);
  }

  bool failed() const { return mFailed; }
  int line() const { return mLine; }
  const std::string& message() const { return mMessage; }

 private:
  XML_Parser mParser;
  SZvXmlElement& mRoot;
  // Pointers stay valid: a vector of children only grows while its own
  // element is the innermost open one, and then nothing points into it.
  std::vector<SZvXmlElement*> mOpen;
  bool mFailed = false;
  int mLine = 0;
  std::string mMessage;
};

CTreeBuilder& builderOf(void* data) { return *static_cast<CTreeBuilder*>(data); }

void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  builderOf(data).start(name, attributes);
}
void onEnd(void* data, const XML_Char*) { builderOf(data).end(); }
void onText(void* data, const XML_Char* s, int length) { builderOf(data).text(s, length); }
void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  builderOf(data).fail("document type declarations are not accepted");
}

}  // namespace

bool ZvParseXml(const std::string& text, SZvXmlElement& root, int& errorLine,
                std::string& message) {
  // Root is cleared up front, so a failed parse never leaves parts of an earlier tree in it.
  root = SZvXmlElement();
  if (text.size() > kZvXmlMaxBytes) {
    errorLine = 1;
    message = "file larger than " + std::to_string(kZvXmlMaxBytes) + " bytes";
    return false;
  }
  std::unique_ptr<XML_ParserStruct, SParserDeleter> parser(XML_ParserCreate("UTF-8"));
  if (!parser) {
    errorLine = 0;
    message = "out of memory";
    return false;
  }
  CTreeBuilder builder(parser.get(), root);
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
  // The whole text goes in one call marked final. Because of the size limit checked above, the
  // length fits in an int.
  const XML_Status status =
      XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE);
  if (builder.failed()) {
    errorLine = builder.line();
    message = builder.message();
    return false;
  }
  if (status != XML_STATUS_OK) {
    errorLine = static_cast<int>(XML_GetCurrentLineNumber(parser.get()));
    message =
        std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser.get()));
    return false;
  }
  return true;
}
