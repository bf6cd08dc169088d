// Data channels on the FBlock side: point-to-point streams from the FBlock
// to one controller each.
//
// CZvFunctionMotherDataChannel: the property a controller names when it asks
// for a channel. It holds the pool of spare function IDs the application
// gave it and the channels made from them, one CZvFunctionDataChannel per
// channel, registered in the FBlock's function table while it lives.
// CZvFunctionDataChannel: one channel; its Status carries the data.
// CZvFunctionCreateDataChannel (0x800) and CZvFunctionRemoveDataChannel
// (0x801): the FBlock's methods that make and end channels.
//
// All of them belong to the thread of their device's MOST client.
#ifndef FBKIT_COLLECTIONS_FUNCTION_DATA_CHANNEL_H
#define FBKIT_COLLECTIONS_FUNCTION_DATA_CHANNEL_H

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fbkit/client/fbkit_api.h"
#include "fbkit/client/most_protocol.h"
#include "fbkit/fblock/function_method_unclassified.h"
#include "fbkit/fblock/function_prop_unclassified.h"
#include "fbkit/params/para_stream.h"

namespace ZvDataChannel {

constexpr uint16_t kFktIDCreateDataChannel = ZvMOSTTypes::FKTID_CREATEDATACHANNEL;
constexpr uint16_t kFktIDRemoveDataChannel = ZvMOSTTypes::FKTID_REMOVEDATACHANNEL;
constexpr uint16_t kFktIDDataChannelList = ZvMOSTTypes::FKTID_DATACHANNELLIST;
// A channel only reports.
constexpr uint32_t kChannelOPTypes = ZvMOSTTypes::opTypeBit(ZvMOSTTypes::OPTYPE_STATUS);
static_assert(kChannelOPTypes == 0x1000, "a channel's OPType mask");
// 1-based position of FktIDMotherDataChannel in CreateDataChannel's error info.
constexpr uint8_t kPositionFktIDMother = 0x02;
// "No such sink handle".
constexpr uint16_t kNoTag = 0xFFFF;

}  // namespace ZvDataChannel

class ZV_FBKIT_API CZvFunctionDataChannel : public CZvFunctionPropUnclassified {
 public:
  explicit CZvFunctionDataChannel(uint16_t functionID);
  ~CZvFunctionDataChannel() override;

  bool isActive() const { return mActive; }
  void setActive(bool active) { mActive = active; }
  // The data the next Status carries.
  void setData(const CZvByteStream& data);
  const CZvByteStream& getCacheData() const { return mData.getCacheValue(); }
  bool isCacheDataInitialized() const {
    return mData.hasFlag(CZvParameterBase::FLAG_CACHE_INITIALIZED);
  }
  void reset() override;

 private:
  CZvParaStream mData;
  bool mActive = false;
};

class ZV_FBKIT_API CZvFunctionMotherDataChannel : public CZvFunctionPropUnclassified {
 public:
  struct tSessionDataWindow {
    uint16_t mFktID = 0;
    uint32_t mRoutingAddress = 0;
    CZvFunctionDataChannel* mChannel = nullptr;
  };

  explicit CZvFunctionMotherDataChannel(uint16_t functionID);
  ~CZvFunctionMotherDataChannel() override;

  // The application's pool of IDs for new channels, in the order they are
  // handed out.
  void addFreeChannelFktID(uint16_t fktID) { mFreeChannelFktIDs.push_back(fktID); }
  const std::vector<uint16_t>& getFreeChannelFktIDs() const { return mFreeChannelFktIDs; }

  // Controllers that went away lose their channels, without answer or event.
  using CZvFunctionBase::netOff;
  void netOff(int32_t request, uint16_t devCtrl, uint16_t devID) override;
  // A new channel for the requester of session; answers the request.
  void createDataWindow(uint64_t session, uint32_t routingAddress);
  // Ends a channel a controller asked to remove; answers the request.
  void destroyDataWindow(uint64_t session, uint16_t sinkHandle);
  // Unregisters and destroys the channel function and forgets the channel.
  void deleteDataWindow(uint16_t sinkHandle);
  void setActive(uint16_t sinkHandle, bool active);
  // The data as Status to the channel's controller (and its notified);
  // false for an unknown sink handle.
  bool send(uint16_t sinkHandle, const CZvByteStream& data);
  using CZvFunctionPropUnclassified::send;
  bool hasDataWindow(uint16_t sinkHandle) const { return mDataWindows.count(sinkHandle) != 0; }
  CZvFunctionDataChannel* getDataWindow(uint16_t sinkHandle) const;
  size_t sizeDataWindows() const { return mDataWindows.size(); }
  // Every channel ends; their IDs go back to the front of the pool.
  void cleanup();

 private:
  void sendEvent(CZvDeviceInfoData::Reason reason, uint16_t sinkHandle) const;
  // Ends one channel whose controller is gone: out of the list, ID to the
  // front of the pool.
  void dropForNetOff(uint16_t sinkHandle);

  std::vector<uint16_t> mFreeChannelFktIDs;
  std::map<uint16_t, std::unique_ptr<tSessionDataWindow>> mDataWindows;
};

// What CreateDataChannel and RemoveDataChannel share: one 16-bit parameter
// per request, validated before anything happens.
class ZV_FBKIT_API CZvFunctionDataChannelMethod : public CZvFunctionMethodUnclassified {
 public:
  bool sendError(uint64_t session, uint8_t errorCode, const CZvByteStream& info);

 protected:
  explicit CZvFunctionDataChannelMethod(uint16_t functionID);
  // Opens the session and reads its one parameter into value; false when
  // there is nothing more to do (no session, or the ErrorAck went out).
  bool openRequest(const CZvByteStream& payload, uint32_t routingAddress, uint64_t& handle,
                   uint16_t& value);
  void InitializeSession(tSession& session) override;
  uint16_t getRequestValue(uint64_t session) const;
  bool hasRequestFlag(uint64_t session, uint32_t flag) const;
};

class ZV_FBKIT_API CZvFunctionCreateDataChannel : public CZvFunctionDataChannelMethod {
 public:
  CZvFunctionCreateDataChannel();
  uint16_t getFktIDMotherDataChannel(uint64_t session) const { return getRequestValue(session); }
  bool isFktIDMotherDataChannelInitialized(uint64_t session) const {
    return hasRequestFlag(session, CZvParameterBase::FLAG_INITIALIZED);
  }
  bool isFktIDMotherDataChannelUpToDate(uint64_t session) const {
    return hasRequestFlag(session, CZvParameterBase::FLAG_UP_TO_DATE);
  }
  bool setSinkHandle(uint64_t session, uint16_t sinkHandle);
  uint16_t getCacheSinkHandle(uint64_t session) const;
  bool isCacheSinkHandleInitialized(uint64_t session) const;
  // ResultAck with SinkHandle.
  bool sendResult(uint64_t session, uint16_t sinkHandle);

 protected:
  void InitializeSession(tSession& session) override;
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;
};

class ZV_FBKIT_API CZvFunctionRemoveDataChannel : public CZvFunctionDataChannelMethod {
 public:
  CZvFunctionRemoveDataChannel();
  uint16_t getSinkHandle(uint64_t session) const { return getRequestValue(session); }
  bool isSinkHandleInitialized(uint64_t session) const {
    return hasRequestFlag(session, CZvParameterBase::FLAG_INITIALIZED);
  }
  bool isSinkHandleUpToDate(uint64_t session) const {
    return hasRequestFlag(session, CZvParameterBase::FLAG_UP_TO_DATE);
  }
  // ResultAck without parameters.
  bool sendResult(uint64_t session);

 protected:
  uint64_t readSTARTRESULTACKMessage(const CZvByteStream& payload,
                                     uint32_t routingAddress) override;
};

#endif  // FBKIT_COLLECTIONS_FUNCTION_DATA_CHANNEL_H
