/*
 * Runs every frame that a proxy or a stub passes to it through the trace filters of its service
 * name and update ID. When a filter matches, or statistics are forced by the environment, the
 * frame is counted in the interface statistics. It is also written as a text trace line and a
 * multi-core console record, but only if the flags hold the frame's direction. A static object
 * switches tracing on during static initialisation, and two trace-client commands dump and reset
 * the counts.
 */
#include "platform/qrvi/message_tap.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/basalt/zv_stream.h"
#include "platform/basalt/zv_trace.h"
#include "platform/qrvi/local_connection.h"
#include "platform/trace_client/zv_trace_callback.h"
#include "platform/trace_client/zv_trace_process.h"
#include "qrvscope/multicore_console.h"
#include "qrvscope/qrv_statistics_counter.h"
#include "qrvscope/qrv_trace_flags.h"

// Declared first so that the callback definitions below can take their addresses; both are defined
// at the end with C linkage.
extern "C" int32_t ZvQRVI_dumpStatistics(int32_t handle);
extern "C" int32_t ZvQRVI_resetStatistics(int32_t handle);

namespace {

// Written whatever the scope's level: a filter is the switch of this trace.
CZvTraceScopeDef gTrace("sys_qrvi_MessageTrace", "");

// Commands of the trace client that read and reset the interface statistics.
CZvTraceCallbackDef gDumpDef(ZvQRVI_dumpStatistics, "ZvQRVI_dumpStatistics",
                             "Dumps the message counts per client and update ID");
// Carries the dump back to the caller, one returnString call per text line.
CZvTraceCallbackRetVal gDumpResult(gDumpDef, "line", ZvTraceType::TEXT);
CZvTraceCallbackDef gResetDef(ZvQRVI_resetStatistics, "ZvQRVI_resetStatistics",
                              "Clears the message counts");

// The middleware switches the tracing on for the process as it is loaded:
// filters are kept through the process's trace persistence, and counting
// is possible from the first message.
struct TracingSetUp {
  TracingSetUp() {
    ZvDebug::setQRVTracePersistence(&ZvTraceProcess::persistence());
    CQRVStatisticsCounter::getInstance().activate(nullptr);
  }
} gTracingSetUp;

// The peer number is cut to its low 32 bits and paired with this process's ID, so numbers 1 and
// 2^32+1 give the same party.
SPartyID partyOf(uint64_t number) {
  return SPartyID{static_cast<uint32_t>(number), static_cast<uint32_t>(::getpid())};
}

}  // namespace

// Read once during static initialisation: the variable set to any value makes every frame be
// inspected and counted, and changing it later has no effect.
const bool CZvMessageTap::sStatisticsForced =
    std::getenv(CQRVStatisticsCounter::FORCE_VARIABLE) != nullptr;

// The name joins role and interface with a dot, so role "nav" and interface "Route" give
// "nav.Route"; major and minor version go into first and second.
CZvMessageTap::CZvMessageTap(const SZvServiceInterface& iface, const CZvString& roleName)
    : mInformation(new SQRVInterfaceInformation), mOwnParty(ZvServices::nextPeerId()) {
  mInformation->name = CZvString::formatted("%s.%s", roleName.c_str(), iface.name);
  mInformation->first = iface.version.getMajor();
  mInformation->second = iface.version.getMinor();
}

CZvMessageTap::~CZvMessageTap() = default;

const CZvString& CZvMessageTap::getServiceName() const { return mInformation->name; }

// Flags are looked up on every pass; with forced statistics a zero result still reaches record,
// where only the counting then has an effect.
void CZvMessageTap::inspect(const SZvServiceFrame& frame, bool incoming, uint64_t client) const {
  const uint32_t flags = ZvDebug::getQRVTraceFlags(mInformation->name.c_str(), frame.updateID);
  if (flags != 0 || sStatisticsForced) record(frame, incoming, client, flags);
}

void CZvMessageTap::record(const SZvServiceFrame& frame, bool incoming, uint64_t client,
                           uint32_t flags) const {
  // Text and console output need this direction bit in flags, so an outgoing frame whose filter
  // sets only the input bit is counted but not traced.
  const uint32_t direction = incoming ? ZvDebug::QRV_FLAG_INPUT : ZvDebug::QRV_FLAG_OUTPUT;
  const bool withPayload = (flags & ZvDebug::QRV_FLAG_PAYLOAD) != 0;
  const uint32_t size = static_cast<uint32_t>(frame.body.size());
  if ((flags & direction) != 0) {
    CZvString line =
        CZvString::formatted("%s %s 0x%08X kind %u seq %u reg %u len %u",
                             mInformation->name.c_str(), incoming ? "in" : "out", frame.updateID,
                             frame.kind, frame.sequence, frame.registration, size);
    if (withPayload) {
      line.append(':');
      for (uint8_t byte : frame.body) line.appendFormat(" %02x", byte);
    }
    CZvTraceScope(gTrace).sendMessageUnconditionally("%s", line.c_str());

    CMulticoreConsole console;
    if (console.open(mInformation->name.c_str(), static_cast<uint16_t>(frame.kind),
                     static_cast<uint16_t>(frame.sequence), frame.updateID, incoming)) {
      iovec payload{const_cast<uint8_t*>(frame.body.data()), frame.body.size()};
      // With payload off or an empty body, zero vectors are written, so the record holds only what
      // open was given.
      console.writev(&payload, withPayload && size > 0 ? 1 : 0, true);
    }
  }
  // Counting runs for every recorded frame, whatever the direction bits; the other party is always
  // number 0 of this process.
  CQRVStatisticsCounter::getInstance().count(partyOf(client), partyOf(0), frame.updateID, size,
                                             mInformation.get());
}

// Splits the dump at newlines and returns each non-empty line on its own: "a\n\nb" gives "a" and
// "b", and a last line without a newline is still returned.
extern "C" int32_t ZvQRVI_dumpStatistics(int32_t handle) {
  CZvOTextStream text;
  CQRVStatisticsCounter::getInstance().dump(text);
  const std::string all = text.getText().toStdString();
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) gDumpResult.returnString(handle, all.substr(start, end - start).c_str());
    start = end + 1;
  }
  return handle;
}

extern "C" int32_t ZvQRVI_resetStatistics(int32_t handle) {
  CQRVStatisticsCounter::getInstance().reset();
  return handle;
}
