// CMulticoreConsole: one traced object's binary trace channel. Each write
// becomes one record on the process's multi-core trace device (see
// multicore_record.h); the first record of a console, and the first after a
// record marked last, also carries the names that identify it.
//
// A console belongs to its caller and is used on one thread at a time; the
// process-wide writer behind it is shared under the writer's lock.
#ifndef QRVSCOPE_MULTICORE_CONSOLE_H
#define QRVSCOPE_MULTICORE_CONSOLE_H

#include <sys/uio.h>

#include <cstdint>

#include "platform/basalt/zv_string.h"
#include "qrvscope/multicore_record.h"

class IMulticoreConsole;

class CMulticoreConsole {
 public:
  using ThreadIdFunction = uint32_t (*)();
  // Options read by the first typed open of the process.
  static constexpr const char* WITHOUT_VARIABLE_NAME_OPTION = "trczvtd-without-varname";
  static constexpr const char* USE_TYPE_ID_OPTION = "trczvtd-use-typeid";

  CMulticoreConsole() = default;

  // Opens for all update IDs.
  bool open(const char* name, uint16_t first, uint16_t second, bool incoming);
  // Active when the filters give the direction bit of the message; the
  // other direction's bit is dropped. Needs a name and the device.
  bool open(const char* name, uint16_t first, uint16_t second, uint32_t updateId, bool incoming);
  // As above, with the extended block (third, fifth, fourth in that order)
  // and a second name.
  bool open(const char* name, uint16_t first, uint16_t second, uint32_t updateId, bool incoming,
            const char* secondName, uint16_t third, uint32_t fourth, uint16_t fifth);
  // Typed consoles, written whatever the filters say. The name is
  // "name::typeName" (not with a type id), then " variableName" unless the
  // process runs with --trczvtd-without-varname.
  bool openType(const char* name, const char* typeName, uint16_t first, uint16_t second,
                const char* variableName, uint16_t typeCode, uint32_t typeId = 0);
  bool openType(const char* name, uint16_t first, uint16_t second, const char* variableName,
                uint16_t typeCode);

  // Writes one record of the caller's pieces; last closes the sequence, so
  // the next record repeats the names. False when nothing was written.
  bool writev(const iovec* data, int count, bool last);

  uint32_t getFlags() const { return mFlags; }
  bool isActive() const;
  const CZvString& getName() const { return mName; }

  // The process-wide writer, made on first use; every call holds the
  // writer's lock.
  static void writev(const iovec* data, int count);
  static bool openFile();
  static void reset();

  static void setThreadIDGetFunction(ThreadIdFunction function);
  // The monotonic time as milliseconds and the nanoseconds beyond them.
  static void getCurrentTime(uint64_t& milliseconds, uint32_t& nanoseconds);

  // Tests only: drop the writer (its cache and device) and the options read
  // by typed opens, so that the next use reads options and environment anew.
  static void resetProcessStateForTest();

 private:
  bool init(const char* name, uint16_t first, uint16_t second, uint32_t updateId, bool incoming);
  bool openTypeLocked(CZvString name, const char* variableName, bool withVariableName,
                      uint16_t first, uint16_t second, uint16_t typeCode, uint32_t flags,
                      uint32_t typeId);
  void fillHeader(const CZvString& name, uint16_t first, uint16_t second);

  uint8_t mHeader[ZvMulticoreRecord::HEADER_SIZE] = {};
  uint8_t mNameBlock[ZvMulticoreRecord::NAME_BLOCK_SIZE] = {};
  CZvString mName;
  uint32_t mFlags = 0;
  bool mIncoming = false;
  bool mNameSent = false;
  CZvString mSecondName;
  uint8_t mExtendedBlock[ZvMulticoreRecord::EXTENDED_BLOCK_SIZE] = {};
  uint8_t mTypeId[ZvMulticoreRecord::TYPE_ID_SIZE] = {};
};

uint32_t getCurrentMultiConsololeThreadID();

#endif  // QRVSCOPE_MULTICORE_CONSOLE_H
