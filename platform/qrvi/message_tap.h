// CZvMessageTap: hands every message that a proxy or a stub sends or
// receives to the service-interface tracing (libqrvscope). The filters
// decide per service ("role.interface") and update ID whether the message
// is traced (input, output, payload), counted in the interface statistics
// and written as a binary record to the multi-core trace device.
//
// With no filters the cost is the load of one flag, made where the message
// passes. The tracing library's headers stay inside the tap's source file
// (but for the flag's own), so that what includes a proxy or a stub does
// not see them. A tap belongs to its proxy or stub and is used on its
// thread.
#ifndef PLATFORM_QRVI_MESSAGE_TAP_H
#define PLATFORM_QRVI_MESSAGE_TAP_H

#include <cstdint>
#include <memory>

#include "platform/basalt/zv_string.h"
#include "platform/qrvi/service_frame.h"
#include "platform/qrvi/service_interface.h"
#include "qrvscope/qrv_trace_switch.h"

struct SQRVInterfaceInformation;

class CZvMessageTap {
 public:
  CZvMessageTap(const SZvServiceInterface& iface, const CZvString& roleName);
  ~CZvMessageTap();

  // A frame leaving or reaching this endpoint. client is the peer number of
  // the client party: the proxy's own (ownParty()) or the stub's peer.
  void pass(const SZvServiceFrame& frame, bool incoming, uint64_t client) const {
    if (ZvDebug::mayQRVFiltersMatch() || sStatisticsForced) inspect(frame, incoming, client);
  }

  uint64_t ownParty() const { return mOwnParty; }
  // "role.interface", the service name the filters know.
  const CZvString& getServiceName() const;

 private:
  // Asks the filters (the first question loads them) and records.
  void inspect(const SZvServiceFrame& frame, bool incoming, uint64_t client) const;
  void record(const SZvServiceFrame& frame, bool incoming, uint64_t client, uint32_t flags) const;

  static const bool sStatisticsForced;
  // Counted under this interface; the statistics keep its address.
  std::unique_ptr<SQRVInterfaceInformation> mInformation;
  uint64_t mOwnParty;
};

#endif  // PLATFORM_QRVI_MESSAGE_TAP_H
