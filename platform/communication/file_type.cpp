/*
 * Classifies a file name case-insensitively by its extension into one of the listed types, and
 * leaves kUnknown for anything else.
 */
#include "platform/communication/file_type.h"

#include <strings.h>

#include <cstring>

namespace communication {
namespace {

struct Extension {
  const char* suffix;
  FileType::Type type;
};

// Both "jpg" and "jpeg" map to kJpeg.
constexpr Extension kExtensions[] = {
    {"raw", FileType::kRaw},  {"bmp", FileType::kBmp},   {"png", FileType::kPng},
    {"jpg", FileType::kJpeg}, {"jpeg", FileType::kJpeg}, {"txt", FileType::kText},
};

}  // namespace

FileType& FileType::operator=(const char* fileName) {
  // Reset first, so a reassignment never keeps an earlier type.
  type_ = kUnknown;
  if (!fileName) return *this;
  // Only the text after the last '/' is examined, and only the part after its last '.':
  // "a.d/photo.JPEG" gives kJpeg, and "x.tar.png" gives kPng.
  const char* base = strrchr(fileName, '/');
  base = base ? base + 1 : fileName;
  const char* dot = strrchr(base, '.');
  // "name." has no extension; ".png" alone is a hidden file without one.
  if (!dot || dot == base || dot[1] == '\0') return *this;
  for (const Extension& extension : kExtensions) {
    if (strcasecmp(dot + 1, extension.suffix) == 0) {
      type_ = extension.type;
      break;
    }
  }
  return *this;
}

}  // namespace communication
