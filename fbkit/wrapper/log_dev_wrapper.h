// CZvLogDevWrapper: the logical device of a CZvDeviceWrapper, the shadow of
// the remote FBlock whose functions the device wrapper offers. It sends the
// forwarded commands to that FBlock and hands the FBlock's reports of
// functions it does not know itself back to the device wrapper; when it
// connects, the device wrapper registers.
//
// A logical device wrapper belongs to the thread of its client, as every
// logical device; debug builds check it.
#ifndef FBKIT_WRAPPER_LOG_DEV_WRAPPER_H
#define FBKIT_WRAPPER_LOG_DEV_WRAPPER_H

#include <cstdint>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/controller/log_dev_base.h"
#include "fbkit/wrapper/function_transmission.h"
#include "platform/basalt/zv_byte_stream.h"

class CZvDeviceWrapper;

class ZV_FBKIT_API CZvLogDevWrapper : public CZvLogDevBase {
 public:
  CZvLogDevWrapper(uint8_t fblockID, uint8_t instID, IZvLogDevInfoConsumer* listener,
                   IZvMOSTClientPort* client);

  void setDevice(CZvDeviceWrapper* device) { mDevice = device; }
  CZvDeviceWrapper* getDevice() const { return mDevice; }
  void setTransmission(uint16_t fktID, int32_t transmissionType, int32_t txControl);

  // Sends a command to the remote FBlock; false (nothing sent) while it is
  // not connected.
  bool sendMessage(const CZvByteStream& payload, uint8_t opType, uint16_t fktID);

  // The admin connects through connected(deviceID); both end here.
  void connected(uint16_t unused, uint16_t deviceID);
  void connected(uint16_t deviceID) override;
  void disconnected() override;
  void processMOSTMessage(CZvMOSTMessageData& message) override;

 private:
  CZvDeviceWrapper* mDevice = nullptr;
  FunctionTransmissions mTransmissions;
  bool mRegisteredDevice = false;
  CZvThreadAffinity mThread;
};

#endif  // FBKIT_WRAPPER_LOG_DEV_WRAPPER_H
