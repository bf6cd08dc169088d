// CZvMOSTAdapter: the handle through which every consumer of the FBlock side
// and of the controller side reaches its MOST client: the client it was
// given, else the calling thread's.
//
// An adapter belongs to the thread of the consumers built with it.
#ifndef FBKIT_CLIENT_MOST_ADAPTER_H
#define FBKIT_CLIENT_MOST_ADAPTER_H

#include "fbkit/client/fbkit_api.h"

class IZvMOSTClientPort;
class IZvDeviceInfoConsumer;

class ZV_FBKIT_API CZvMOSTAdapter {
 public:
  explicit CZvMOSTAdapter(IZvMOSTClientPort* client = nullptr) : mClient(client) {}
  IZvMOSTClientPort* getRealMOSTClientImpl() const;
  // The client it was given, else the calling thread's if there is one.
  IZvMOSTClientPort* peekMOSTClientImpl() const;
  // Removes consumer from every device and function of the client (defined
  // with the FBlock side's consumer, which calls it when it dies).
  void deleteObserver(IZvDeviceInfoConsumer* consumer) const;

 private:
  IZvMOSTClientPort* mClient;
};

#endif  // FBKIT_CLIENT_MOST_ADAPTER_H
