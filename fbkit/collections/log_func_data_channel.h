// Data channels on the controller side.
//
// CZvLogFuncMotherDataChannel: the shadow of an FBlock's mother data
//   channel. addView() asks the FBlock for a channel through the logical
//   device's CreateDataChannel shadow; the view ID is the sender handle of
//   that request. When the FBlock answers with the channel's function ID
//   (its sink handle) the mother makes a CZvLogFuncDataChannel under that
//   ID, so that the channel's data reach it as Status reports, and raises
//   REASON_DATAWINDOW_CREATE; removing the channel raises
//   REASON_DATAWINDOW_DESTROY.
// CZvLogFuncDataChannel: one channel; its Status carries the data.
// CZvLogFuncCreateDataChannel (0x800), CZvLogFuncRemoveDataChannel (0x801):
//   the method shadows; each keeps what its answer needs under the request's
//   sender handle.
//
// All of them belong to the thread of their logical device's client.
#ifndef FBKIT_COLLECTIONS_LOG_FUNC_DATA_CHANNEL_H
#define FBKIT_COLLECTIONS_LOG_FUNC_DATA_CHANNEL_H

#include <cstdint>
#include <map>
#include <memory>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/collections/function_data_channel.h"
#include "fbkit/collections/log_func_collection_method.h"
#include "fbkit/controller/log_func_property.h"
#include "fbkit/params/para_number.h"
#include "fbkit/params/para_stream.h"

class ZV_FBKIT_API CZvLogFuncDataChannel : public CZvLogFuncPropUnclassified {
 public:
  CZvLogFuncDataChannel(const CZvLogFuncBaseConfig& config, uint16_t sinkHandle);
  // The data of the last Status.
  const CZvByteStream& getData() const { return mData.getValueStream(); }
  bool isDataInitialized() const { return mData.hasFlag(CZvParameterBase::FLAG_INITIALIZED); }

 private:
  CZvParaStream mData;
};

class ZV_FBKIT_API CZvLogFuncMotherDataChannel : public CZvLogFuncProperty {
 public:
  // What addView() returns without a CreateDataChannel shadow.
  static constexpr uint16_t kNoView = 0;

  struct tView {
    uint16_t viewID = 0;
    std::unique_ptr<CZvLogFuncDataChannel> channel;
    uint16_t sinkHandle = 0;
  };

  CZvLogFuncMotherDataChannel(const CZvLogFuncBaseConfig& config, uint16_t functionID);
  ~CZvLogFuncMotherDataChannel() override;

  // The mother itself carries nothing.
  void readSTATUSMessage(const CZvByteStream&) override {}

  // Asks the FBlock for a channel; the view ID (the request's sender
  // handle), kNoView without a CreateDataChannel shadow, all ones when
  // the request could not be sent.
  uint16_t addView();
  // Asks the FBlock to end the channel of viewID; false when there is no
  // such view or the request could not be sent.
  bool removeView(uint16_t viewID);
  // The FBlock made the channel sinkHandle for viewID.
  void createDataWindow(uint16_t viewID, uint16_t sinkHandle);
  // The FBlock ended the channel sinkHandle.
  void removeDataWindow(uint16_t sinkHandle);
  // The view ID of the channel sinkHandle, or 0.
  uint16_t findSession4FuncID(uint16_t sinkHandle) const;
  // Forgets a view locally, without asking the FBlock and without event.
  void deleteView(uint16_t viewID);
  // Forgets every view (the FBlock's channels are gone with it).
  void reset() override;

  CZvLogFuncDataChannel* getDataChannel(uint16_t viewID) const;
  uint16_t getSinkHandle(uint16_t viewID) const;
  size_t sizeViews() const { return mViews.size(); }

  using CZvLogFuncBase::handleError;
  // An error reported for a request of another function (the methods).
  void handleError(uint32_t reason, uint16_t functionID, uint8_t code, const CZvByteStream& info);

 private:
  void dropView(std::map<uint16_t, tView>::iterator it);
  void raise(uint32_t reason, uint16_t viewID);

  std::map<uint16_t, tView> mViews;
};

// What CreateDataChannel and RemoveDataChannel share: one 16-bit request
// parameter and the mother the answer goes to.
class ZV_FBKIT_API CZvLogFuncDataChannelMethod : public CZvLogFuncCollectionMethod {
 public:
  size_t pendingRequests() const { return mRequests.size(); }
  // A mother that goes away leaves its requests unanswered.
  void forgetMother(const CZvLogFuncMotherDataChannel* mother);

 protected:
  struct tRequest {
    CZvLogFuncMotherDataChannel* mother = nullptr;
    uint16_t sinkHandle = 0;
    CZvParaNumber param{uint16_t{0}};
  };

  CZvLogFuncDataChannelMethod(const CZvLogFuncBaseConfig& config, uint16_t functionID);
  // Opens a session and sends StartResultAck with value; the sender handle,
  // or kNoHandle when it could not.
  uint16_t request(CZvLogFuncMotherDataChannel* mother, uint16_t value, uint16_t sinkHandle);
  // What the ResultAck's parameters do for the request; the request and
  // its session are removed afterwards.
  virtual void applyResult(uint16_t handle, const tRequest& request, CZvByteStream& results) = 0;
  bool resultToRequester(uint16_t handle, CZvByteStream& payload) override;
  bool errorToRequester(uint16_t handle, uint8_t code, const CZvByteStream& info) override;
  void forget(uint16_t handle) override;

 private:
  std::map<uint16_t, std::unique_ptr<tRequest>> mRequests;
};

class ZV_FBKIT_API CZvLogFuncCreateDataChannel : public CZvLogFuncDataChannelMethod {
 public:
  explicit CZvLogFuncCreateDataChannel(const CZvLogFuncBaseConfig& config);
  uint16_t create(CZvLogFuncMotherDataChannel* mother);

 protected:
  void applyResult(uint16_t handle, const tRequest& request, CZvByteStream& results) override;
};

class ZV_FBKIT_API CZvLogFuncRemoveDataChannel : public CZvLogFuncDataChannelMethod {
 public:
  explicit CZvLogFuncRemoveDataChannel(const CZvLogFuncBaseConfig& config);
  uint16_t remove(CZvLogFuncMotherDataChannel* mother, uint16_t sinkHandle);

 protected:
  void applyResult(uint16_t handle, const tRequest& request, CZvByteStream& results) override;
};

#endif  // FBKIT_COLLECTIONS_LOG_FUNC_DATA_CHANNEL_H
