/*
 * Resolves the MOST client an adapter uses: the one it was given, else the calling thread's, which
 * getRealMOSTClientImpl creates on demand and peekMOSTClientImpl never does.
 */
#include "fbkit/client/most_adapter.h"

#include "fbkit/client/most_client_port.h"

IZvMOSTClientPort* CZvMOSTAdapter::getRealMOSTClientImpl() const {
  return mClient != nullptr ? mClient : IZvMOSTClientPort::forThisThread();
}

IZvMOSTClientPort* CZvMOSTAdapter::peekMOSTClientImpl() const {
  return mClient != nullptr ? mClient : IZvMOSTClientPort::peekThisThread();
}
