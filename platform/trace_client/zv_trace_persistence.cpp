/*
 * Two stores for trace settings keyed by name: the null store reads nothing and accepts every
 * write, and the file store keeps each name as "<directory>/<name>.ztp". Names are checked before
 * they become paths, so a name that fails the check gives an empty path and both read and write
 * report false. A write goes to a ".tmp" sibling first and replaces the target only after the data
 * is written and closed, so a failed write leaves any existing file as it was.
 */
#include "platform/trace_client/zv_trace_persistence.h"

#include <cstdio>

CZvNullTracePersistence CZvNullTracePersistence::sInstance;

// Clears the stream and reports false, so callers see "nothing stored" rather than stale bytes.
bool CZvNullTracePersistence::read(const CZvString&, CZvByteStream& data) {
  data.clear();
  return false;
}

bool CZvNullTracePersistence::write(const CZvString&, const CZvByteStream&) { return true; }

namespace {
// Refuses empty names, any separator, a leading dot (which covers "." and ".."), and embedded
// NULs: "a\0b" stores length 3 but its C string has length 1, so the last test fails.
bool isSafeName(const CZvString& name) {
  return !name.isEmpty() && name.find('/') < 0 && name.find('\\') < 0 && name.at(0) != '.' &&
         static_cast<uint32_t>(std::char_traits<char>::length(name.c_str())) == name.length();
}
}  // namespace

CZvFileTracePersistence::CZvFileTracePersistence(const char* directory) : mDirectory(directory) {}

CZvString CZvFileTracePersistence::pathFor(const CZvString& name) const {
  if (!isSafeName(name)) return CZvString();
  // An empty directory means the current one.
  CZvString path = mDirectory.isEmpty() ? CZvString(".") : mDirectory;
  path.append('/');
  path.append(name);
  path.append(".ztp");
  return path;
}

bool CZvFileTracePersistence::read(const CZvString& name, CZvByteStream& data) {
  data.clear();
  const CZvString path = pathFor(name);
  if (path.isEmpty()) return false;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  uint8_t chunk[4096];
  size_t got;
  bool ok = true;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
    // A short write into the stream ends the read as a failure.
    if (data.write(chunk, static_cast<uint32_t>(got)) != got) {
      ok = false;
      break;
    }
  }
  if (std::ferror(file)) ok = false;
  std::fclose(file);
  // On failure the caller gets an empty stream, never part of the file.
  if (!ok) data.clear();
  return ok;
}

bool CZvFileTracePersistence::write(const CZvString& name, const CZvByteStream& data) {
  const CZvString path = pathFor(name);
  if (path.isEmpty()) return false;
  CZvString temporary = path;
  temporary.append(".tmp");
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok =
      data.getSize() == 0 || std::fwrite(data.getData(), 1, data.getSize(), file) == data.getSize();
  // fclose can report buffered data that failed to reach the file, so its result counts.
  if (std::fclose(file) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) std::remove(temporary.c_str());
  return ok;
}
