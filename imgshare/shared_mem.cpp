/*
 * Opens named POSIX shared-memory objects. Each open() first tries to create the name exclusively,
 * falls back to opening an existing object, sizes it with ftruncate, maps it shared for reading
 * and writing, and then tries to pin it with mlock. The path is "/" plus the name: checkedPath
 * logs a bad name and makeSharedMemPath builds the path. release() is the one teardown used by
 * close() and by each failure after the descriptor exists, so a failed open keeps neither mapping
 * nor descriptor. destroy() closes and then unlinks the name.
 */
#include "imgshare/shared_mem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/communication/comm_log.h"

namespace communication {
namespace {

// Owner and group may read and write, others get nothing; the process umask still applies at
// creation.
constexpr mode_t kObjectMode = 0660;

// Checks the name and builds the path, logging what is wrong with |tag|.
bool checkedPath(const char* tag, const char* name, char* path) {
  // A null or empty name is refused before strlen would have to read it.
  if (!name || !*name) {
    COMM_ERROR("[communication::%s] pid = %d,  no name\n", tag, getpid());
    return false;
  }
  const size_t length = strlen(name);
  // A 254-byte name exceeds the 253 limit and is refused here with its length logged;
  // makeSharedMemPath repeats the check silently.
  if (length > kMaxSharedMemNameLength) {
    COMM_ERROR("[communication::%s] pid = %d,  name too long %d\n", tag, getpid(),
               static_cast<int>(length));
    return false;
  }
  return makeSharedMemPath(name, path);
}

// Unmaps |mapping| and closes |fd|, leaving both empty.
void release(void** mapping, size_t* length, int* fd) {
  // A null mapping means nothing was mapped, so munmap is skipped; zeroing every field makes a
  // second release do nothing.
  if (*mapping) munmap(*mapping, *length);
  *mapping = nullptr;
  *length = 0;
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

}  // namespace

bool makeSharedMemPath(const char* name, char* path) {
  if (!name || !*name) return false;
  // strnlen stops one byte past the limit, which is enough to tell that a name is too long without
  // scanning all of an overlong one.
  const size_t length = strnlen(name, kMaxSharedMemNameLength + 1);
  if (length > kMaxSharedMemNameLength) return false;
  // For "cam" the path becomes "/cam" and a terminator at index 4. The longest name, 253 bytes,
  // fills indices 1 to 253 and puts the terminator at 254, using all 255 bytes of path.
  path[0] = '/';
  memcpy(path + 1, name, length);
  path[length + 1] = '\0';
  return true;
}

// Closing first means reopening drops the previous mapping and descriptor.
bool PlainSharedMem::open(const char* name, size_t length) {
  close();
  if (!checkedPath("PlainSharedMem", name, path_)) return false;
  name_ = name;
  // O_EXCL makes creation fail when the name exists, which is how created_ tells the creator from
  // later openers; O_CLOEXEC keeps the descriptor out of spawned programs.
  fd_ = shm_open(path_, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kObjectMode);
  created_ = fd_ >= 0;
  // Any failure of the exclusive create leads to a plain open here, whatever errno says.
  if (!created_) fd_ = shm_open(path_, O_RDWR | O_CLOEXEC, kObjectMode);
  if (fd_ < 0) {
    // errno is copied once so that the number and the text logged describe the same failure.
    const int error = errno;
    COMM_ERROR("[communication::PlainSharedMem] ERROR %d:%s: can't open file %s\n", error,
               strerror(error), path_);
    return false;
  }
  if (created_) {
    COMM_LOG("[communication::PlainSharedMem] pid = %d, created %s\n", getpid(), path_);
  } else {
    COMM_LOG("[communication::PlainSharedMem] pid = %d,  opened %s\n", getpid(), path_);
  }
  // Both sides size the object, so that an object left by anyone else can
  // never be shorter than the mapping (a read past its end would fault).
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    const int error = errno;
    COMM_ERROR("[communication::PlainSharedMem] ERROR %d:%s: can't open file %s\n", error,
               strerror(error), path_);
    release(&mapping_, &length_, &fd_);
    return false;
  }
  void* mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (mapping == MAP_FAILED) {
    const int error = errno;
    COMM_ERROR("[communication::PlainSharedMem] ERROR %d:%s: can't mmap %s\n", error,
               strerror(error), path_);
    release(&mapping_, &length_, &fd_);
    return false;
  }
  // The members are set only after mmap succeeds, so a failed map leaves mapping_ null for
  // release().
  mapping_ = mapping;
  length_ = length;
  // A failure here is only logged, and open() still returns true.
  if (mlock(mapping_, length_) != 0) {
    // Pinning keeps the pages resident; without it they are still shared.
    const int error = errno;
    COMM_ERROR("[communication::PlainSharedMem] ERROR %d:%s: can't mlock %s\n", error,
               strerror(error), path_);
  }
  return true;
}

void PlainSharedMem::close() { release(&mapping_, &length_, &fd_); }

void PlainSharedMem::destroy() {
  close();
  // An empty path_ means no path was ever built, so no name is unlinked.
  if (path_[0]) shm_unlink(path_);
  path_[0] = '\0';
  created_ = false;
}

bool SimpleSharedMem::open(const char* name, size_t size) {
  close();
  if (!checkedPath("SimpleSharedMem", name, path_)) return false;
  name_ = name;
  fd_ = shm_open(path_, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, kObjectMode);
  created_ = fd_ >= 0;
  // Only an existing name or a permission failure is retried as a plain open; any other create
  // error goes straight to the failure branch with its own errno.
  if (!created_ && (errno == EEXIST || errno == EACCES)) {
    fd_ = shm_open(path_, O_RDWR | O_CLOEXEC, kObjectMode);
    if (fd_ >= 0)
      COMM_LOG("[communication::SimpleSharedMem] pid = %d,  opened %s\n", getpid(), path_);
  }
  if (fd_ < 0) {
    const int error = errno;
    COMM_ERROR("[communication::SimpleSharedMem] ERROR %d:%s: can't open file %s\n", error,
               strerror(error), path_);
    return false;
  }
  if (created_)
    COMM_LOG("[communication::SimpleSharedMem] pid = %d, created %s\n", getpid(), path_);
  // Sizing the object is what the unit's physically contiguous allocation
  // does here.
  if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    const int error = errno;
    COMM_ERROR("[communication::SimpleSharedMem] ERROR %d:%s: can't shm_ctl\n", error,
               strerror(error));
    release(&mapping_, &length_, &fd_);
    return false;
  }
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (mapping == MAP_FAILED) {
    const int error = errno;
    COMM_ERROR("[communication::SimpleSharedMem] ERROR %d:%s: can't mmap %s\n", error,
               strerror(error), path_);
    release(&mapping_, &length_, &fd_);
    return false;
  }
  mapping_ = mapping;
  length_ = size;
  // As in PlainSharedMem, a failed mlock is logged and the mapping is still returned as open.
  if (mlock(mapping_, length_) != 0) {
    const int error = errno;
    COMM_ERROR("[communication::SimpleSharedMem] ERROR %d:%s: can't mlock %s\n", error,
               strerror(error), path_);
  }
  return true;
}

void SimpleSharedMem::close() { release(&mapping_, &length_, &fd_); }

void SimpleSharedMem::destroy() {
  close();
  if (path_[0]) shm_unlink(path_);
  path_[0] = '\0';
  created_ = false;
}

}  // namespace communication
