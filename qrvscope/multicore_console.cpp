/*
 * Builds binary trace records for CMulticoreConsole and passes them to one process-wide
 * IMulticoreConsole writer. An open fills the header and the name block once, plus the extended
 * block or type id, and the trace flags decide whether the console is active; typed opens are
 * active whatever the filters say. Each writev gathers the header, the names when they have not
 * yet been sent, and the caller's pieces into one iovec list on the stack, then passes it to the
 * shared writer under its lock. Typed-open options are read from the command line once and kept in
 * a locked struct that is never destroyed; resetProcessStateForTest drops both shared objects.
 */
#include "qrvscope/multicore_console.h"

#include <alloca.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/basalt/zv_options.h"
#include "platform/basalt/zv_os.h"
#include "platform/basalt/zv_thread.h"
#include "qrvscope/multicore_writer.h"
#include "qrvscope/qrv_trace_flags.h"

using namespace ZvMulticoreRecord;

namespace {

// Splits the monotonic nanoseconds: 1,234,567,890 ns gives 1234 ms and 567,890 ns.
constexpr uint64_t kNanosPerMilli = 1000000;
// Pieces a record adds to the caller's: header, name block, name, extended
// block, second name, type id, and one spare.
constexpr int kOwnPieces = 7;
// A margin kept free beyond the pieces array when deciding whether alloca fits.
constexpr size_t kStackReserve = 128;

// Each fillHeader takes the next value, so headers of different opens carry different console
// numbers until the counter wraps at 2^32.
std::atomic<uint32_t> gConsoleCounter{0};
// Atomic so that setThreadIDGetFunction can swap it while other threads fill headers.
std::atomic<CMulticoreConsole::ThreadIdFunction> gThreadIdFunction{
    &getCurrentMultiConsololeThreadID};

struct TypedOptions {
  CZvCriticalSection lock;
  bool read = false;
  bool withVariableName = true;
  bool useTypeId = false;
};

TypedOptions& typedOptions() {
  static TypedOptions* instance =
      new TypedOptions();  // never destroyed: consoles may live past exit
  return *instance;
}

// Only the first call reads the options; later calls keep the stored values until the test reset.
// The caller holds options.lock.
void readTypedOptionsLocked(TypedOptions& options) {
  if (options.read) return;
  options.read = true;
  options.withVariableName =
      !ZvCommandLineOptions::isOptionSet(CMulticoreConsole::WITHOUT_VARIABLE_NAME_OPTION);
  options.useTypeId = ZvCommandLineOptions::isOptionSet(CMulticoreConsole::USE_TYPE_ID_OPTION);
}

struct Writer {
  CZvCriticalSection lock;
  IMulticoreConsole* console = nullptr;
};

Writer& writer() {
  static Writer* instance = new Writer();
  return *instance;
}

IMulticoreConsole& writerLocked(Writer& w) {
  // The writer is made on first use; the caller holds w.lock.
  if (w.console == nullptr) w.console = new CMulticoreConsoleClassic();
  return *w.console;
}

// Bytes of stack left below the caller's frame; plenty when unknown.
size_t stackLeft() {
  // Stack bounds are looked up once per thread. If the lookup fails, lowest stays 0 and every call
  // reports SIZE_MAX.
  thread_local uintptr_t lowest = 0;
  thread_local bool known = false;
  if (!known) {
    known = true;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* address = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &address, &size) == 0)
        lowest = reinterpret_cast<uintptr_t>(address);
      pthread_attr_destroy(&attributes);
    }
  }
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (lowest == 0) return SIZE_MAX;
  // The distance from this frame down to the stack's lowest address; a frame at or below it gives
  // 0, so writev refuses.
  return here > lowest ? here - lowest : 0;
}

}  // namespace

uint32_t getCurrentMultiConsololeThreadID() {
  return static_cast<uint32_t>(CZvThread::currentContextID());
}

void CMulticoreConsole::setThreadIDGetFunction(ThreadIdFunction function) {
  // A null function restores the default.
  gThreadIdFunction.store(function != nullptr ? function : &getCurrentMultiConsololeThreadID);
}

void CMulticoreConsole::getCurrentTime(uint64_t& milliseconds, uint32_t& nanoseconds) {
  uint64_t now = 0;
  ZvOperatingSystem::getMonotonicTime(&now);
  milliseconds = now / kNanosPerMilli;
  nanoseconds = static_cast<uint32_t>(now % kNanosPerMilli);
}

bool CMulticoreConsole::open(const char* name, uint16_t first, uint16_t second, bool incoming) {
  return open(name, first, second, ZvDebug::QRV_ID_ALL, incoming);
}

bool CMulticoreConsole::open(const char* name, uint16_t first, uint16_t second, uint32_t updateId,
                             bool incoming) {
  return init(name, first, second, updateId, incoming);
}

bool CMulticoreConsole::open(const char* name, uint16_t first, uint16_t second, uint32_t updateId,
                             bool incoming, const char* secondName, uint16_t third, uint32_t fourth,
                             uint16_t fifth) {
  // When init fails, the extended flag is not set and init has already cleared the second name.
  if (!init(name, first, second, updateId, incoming)) return false;
  mFlags |= FLAG_EXTENDED;
  putU16(mExtendedBlock, third);
  putU16(mExtendedBlock + 2, fifth);
  putU32(mExtendedBlock + 4, fourth);
  // Extended block layout: third at 0, fifth at 2, fourth at 4, zero at 8, and at 12 the second
  // name's length with its NUL ("abc" gives 4), or 0 when empty, which tells writev to leave the
  // name out.
  putU32(mExtendedBlock + 8, 0);
  mSecondName = CZvString(secondName);
  putU32(mExtendedBlock + 12, mSecondName.isEmpty() ? 0 : mSecondName.length() + 1);
  return true;
}

bool CMulticoreConsole::init(const char* name, uint16_t first, uint16_t second, uint32_t updateId,
                             bool incoming) {
  // State is reset before any early return, so a failed open leaves mFlags 0 and the console
  // inactive.
  mIncoming = incoming;
  mNameSent = false;
  mSecondName = CZvString();
  mFlags = 0;
  if (name == nullptr) return false;
  const uint32_t direction = incoming ? FLAG_INCOMING : FLAG_OUTGOING;
  const uint32_t other = incoming ? FLAG_OUTGOING : FLAG_INCOMING;
  // The other direction's bit is cleared, so the console is active only when its own direction's
  // bit survives the filter query.
  const uint32_t flags = ZvDebug::getQRVTraceFlags(name, updateId) & ~other;
  if ((flags & direction) == 0) return false;
  // mFlags is set only after the device opens, so a device failure also leaves the console
  // inactive.
  if (!openFile()) return false;
  mFlags = flags;
  fillHeader(CZvString(name), first, second);
  return true;
}

void CMulticoreConsole::fillHeader(const CZvString& name, uint16_t first, uint16_t second) {
  // Zeroed so that fields a record does not use, such as the type code, are zero.
  std::memset(mHeader, 0, sizeof(mHeader));
  std::memcpy(mHeader, MAGIC, sizeof(MAGIC));
  mHeader[OFFSET_VERSION] = VERSION;
  putU32(mHeader + OFFSET_PROCESS, static_cast<uint32_t>(::getpid()));
  putU32(mHeader + OFFSET_THREAD, gThreadIdFunction.load()());
  putU32(mHeader + OFFSET_CONSOLE, gConsoleCounter.fetch_add(1));
  uint64_t milliseconds = 0;
  uint32_t nanoseconds = 0;
  getCurrentTime(milliseconds, nanoseconds);
  // Only the low 32 bits of the milliseconds fit the header.
  putU32(mHeader + OFFSET_TIME, static_cast<uint32_t>(milliseconds));
  mName = name;
  putU16(mNameBlock, first);
  putU16(mNameBlock + 2, second);
  // The length counts the NUL that writev sends with the name.
  putU32(mNameBlock + 4, mName.length() + 1);
}

bool CMulticoreConsole::openType(const char* name, const char* typeName, uint16_t first,
                                 uint16_t second, const char* variableName, uint16_t typeCode,
                                 uint32_t typeId) {
  TypedOptions& options = typedOptions();
  // The options lock is held for the whole open, including openFile's writer lock, so the order is
  // always options first, then writer.
  CZvCriticalSectionLocker locker(options.lock);
  readTypedOptionsLocked(options);
  mFlags = 0;
  // mFlags is already 0, so a null name or type name leaves the console inactive.
  if (name == nullptr || typeName == nullptr) return false;
  // With a type id, the type name is left out of the console name and the type id identifies the
  // type instead.
  const bool withTypeId = options.useTypeId && typeId != 0;
  CZvString full(name);
  if (!withTypeId) {
    full.append("::");
    full.append(typeName);
  }
  return openTypeLocked(full, variableName, options.withVariableName, first, second, typeCode,
                        withTypeId ? FLAG_TYPE_ID : FLAG_TYPED, typeId);
}

bool CMulticoreConsole::openType(const char* name, uint16_t first, uint16_t second,
                                 const char* variableName, uint16_t typeCode) {
  TypedOptions& options = typedOptions();
  CZvCriticalSectionLocker locker(options.lock);
  readTypedOptionsLocked(options);
  mFlags = 0;
  return openTypeLocked(CZvString(name), variableName, options.withVariableName, first, second,
                        typeCode, FLAG_TYPED, 0);
}

bool CMulticoreConsole::openTypeLocked(CZvString name, const char* variableName,
                                       bool withVariableName, uint16_t first, uint16_t second,
                                       uint16_t typeCode, uint32_t flags, uint32_t typeId) {
  mIncoming = false;
  mNameSent = false;
  mSecondName = CZvString();
  if (!openFile()) return false;
  // " variableName" is appended only when the option allows it and a variable name is given.
  if (withVariableName && variableName != nullptr) {
    name.append(' ');
    name.append(variableName);
  }
  mFlags = flags;
  fillHeader(name, first, second);
  // Written after fillHeader, because fillHeader zeroes the header.
  putU16(mHeader + OFFSET_TYPE_CODE, typeCode);
  putU32(mTypeId, typeId);
  return true;
}

bool CMulticoreConsole::isActive() const {
  const uint32_t direction = mIncoming ? FLAG_INCOMING : FLAG_OUTGOING;
  // Typed consoles are active in either direction.
  return (mFlags & (direction | FLAG_TYPED | FLAG_TYPE_ID)) != 0;
}

bool CMulticoreConsole::writev(const iovec* data, int count, bool last) {
  if (!isActive() || count < 0 || (count > 0 && data == nullptr)) return false;
  // The pieces are gathered on the stack; a caller deep in its stack gets
  // no record rather than an overflow. The size of a piece is the
  // platform's (16 bytes on 64-bit).
  const size_t needed = (static_cast<size_t>(count) + kOwnPieces) * sizeof(iovec) + kStackReserve;
  // For example, three pieces on 64-bit need (3 + 7) × 16 + 128 = 288 bytes of stack left; at or
  // below that, nothing is written.
  if (stackLeft() <= needed) return false;
  auto* pieces =
      static_cast<iovec*>(alloca((static_cast<size_t>(count) + kOwnPieces) * sizeof(iovec)));
  int used = 0;
  uint32_t recordFlags = mFlags | (last ? FLAG_LAST : 0);
  pieces[used++] = iovec{mHeader, sizeof(mHeader)};
  // Names go only with the first record of a sequence; the flag tells readers that they follow the
  // header.
  if (!mNameSent) {
    mNameSent = true;
    recordFlags |= FLAG_NAMES;
    pieces[used++] = iovec{mNameBlock, sizeof(mNameBlock)};
    pieces[used++] = iovec{const_cast<char*>(mName.c_str()), mName.length() + size_t{1}};
    if ((mFlags & FLAG_EXTENDED) != 0) {
      recordFlags |= FLAG_EXTENDED_BLOCK;
      pieces[used++] = iovec{mExtendedBlock, sizeof(mExtendedBlock)};
      // The second name is sent only when its stored length is at least 1.
      if (getU32(mExtendedBlock + 12) >= 1) {
        pieces[used++] =
            iovec{const_cast<char*>(mSecondName.c_str()), mSecondName.length() + size_t{1}};
      }
    }
  }
  // The type id travels with the names only, but the payload length of
  // every record of the console counts it: readers know from the flags.
  uint64_t payload = 0;
  if ((mFlags & FLAG_TYPE_ID) != 0) {
    if ((recordFlags & FLAG_NAMES) != 0) pieces[used++] = iovec{mTypeId, sizeof(mTypeId)};
    payload += TYPE_ID_SIZE;
  }
  for (int i = 0; i < count; ++i) {
    payload += data[i].iov_len;
    pieces[used++] = data[i];
  }
  // Nothing is written, so the names are cleared as not sent and go with the next record instead.
  if (payload > UINT32_MAX) {
    mNameSent = false;
    return false;  // a length the header cannot carry
  }
  putU32(mHeader + OFFSET_PAYLOAD_LENGTH, static_cast<uint32_t>(payload));
  putU32(mHeader + OFFSET_FLAGS, recordFlags);
  // The static overload sends the gathered pieces under the writer's lock.
  writev(pieces, used);
  // After a last record, the next one repeats the names.
  if (last) mNameSent = false;
  return true;
}

void CMulticoreConsole::writev(const iovec* data, int count) {
  Writer& w = writer();
  CZvCriticalSectionLocker locker(w.lock);
  writerLocked(w).writev(data, count);
}

bool CMulticoreConsole::openFile() {
  Writer& w = writer();
  CZvCriticalSectionLocker locker(w.lock);
  return writerLocked(w).openFile();
}

void CMulticoreConsole::reset() {
  Writer& w = writer();
  CZvCriticalSectionLocker locker(w.lock);
  writerLocked(w).reset();
}

// The writer is deleted under its own lock, then the options are reset under theirs; the two locks
// are never held together here.
void CMulticoreConsole::resetProcessStateForTest() {
  {
    Writer& w = writer();
    CZvCriticalSectionLocker locker(w.lock);
    delete w.console;
    w.console = nullptr;
  }
  TypedOptions& options = typedOptions();
  CZvCriticalSectionLocker locker(options.lock);
  options.read = false;
  options.withVariableName = true;
  options.useTypeId = false;
}
