// Named shared-memory objects of the image sharing: PlainSharedMem holds the
// image metadata, SimpleSharedMem the pixel buffer.
//
// An object belongs to the thread that opens it; the producer and consumer
// classes serialise their use.
#ifndef IMGSHARE_SHARED_MEM_H
#define IMGSHARE_SHARED_MEM_H

#include <cstddef>

namespace communication {

// Longest name of a shared-memory object, without the leading "/".
constexpr size_t kMaxSharedMemNameLength = 253;

// Builds "/" + |name| into |path| (kMaxSharedMemNameLength + 2 bytes).
// False for a name that is null, empty or too long; nothing is logged.
bool makeSharedMemPath(const char* name, char* path);

class PlainSharedMem {
 public:
  PlainSharedMem() = default;
  ~PlainSharedMem() { close(); }
  PlainSharedMem(const PlainSharedMem&) = delete;
  PlainSharedMem& operator=(const PlainSharedMem&) = delete;

  // Creates the object |name| (or opens it when it exists), sizes it to
  // |length| bytes, maps it for reading and writing and locks it in memory.
  // |name| must outlive the object. False, with a log line, on failure.
  bool open(const char* name, size_t length);
  // Unmaps and closes; the object stays.
  void close();
  // Closes and removes the name.
  void destroy();

  void* mapping() const { return mapping_; }
  size_t length() const { return length_; }
  bool created() const { return created_; }
  const char* path() const { return path_; }

 private:
  const char* name_ = nullptr;
  char path_[kMaxSharedMemNameLength + 2] = {};
  int fd_ = -1;
  void* mapping_ = nullptr;
  size_t length_ = 0;
  bool created_ = false;
};

class SimpleSharedMem {
 public:
  SimpleSharedMem() = default;
  ~SimpleSharedMem() { close(); }
  SimpleSharedMem(const SimpleSharedMem&) = delete;
  SimpleSharedMem& operator=(const SimpleSharedMem&) = delete;

  // Creates the object |name| with |size| bytes (or opens it when it
  // exists), maps it for reading and writing and locks it in memory.
  // |name| must outlive the object. False, with a log line, on failure.
  bool open(const char* name, size_t size);
  void close();
  void destroy();

  void* mapping() const { return mapping_; }
  size_t length() const { return length_; }
  bool created() const { return created_; }
  const char* path() const { return path_; }

 private:
  const char* name_ = nullptr;
  char path_[kMaxSharedMemNameLength + 2] = {};
  int fd_ = -1;
  void* mapping_ = nullptr;
  size_t length_ = 0;
  bool created_ = false;
};

}  // namespace communication

#endif  // IMGSHARE_SHARED_MEM_H
