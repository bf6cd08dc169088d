// CZvCapturingMOSTClient: a real MOST client whose outgoing messages stay
// here instead of reaching a server. For tests, benchmarks and fuzz targets
// that drive the whole road from informationProcessMessage; tests of the
// FBlock or controller side alone use CZvFakeMOSTClientPort instead.
//
// Belongs to the thread that created it, like every client.
#ifndef FBKIT_CLIENT_TESTING_CAPTURING_MOST_CLIENT_H
#define FBKIT_CLIENT_TESTING_CAPTURING_MOST_CLIENT_H

#include <cstdint>
#include <vector>

#include "fbkit/runtime/most_client_impl.h"

class CZvCapturingMOSTClient : public CZvMOSTClientImpl {
 public:
  explicit CZvCapturingMOSTClient(const char* roleName = "CapturingTestRole")
      : CZvMOSTClientImpl(roleName) {}
  void requestServerProcessMessage(const DSYSMOSTTypes::MessageType& msg, bool) override {
    sent.push_back(msg);
  }
  std::vector<uint8_t> lastPayload() const {
    if (sent.empty()) return {};
    const CZvBuffer& b = sent.back().data;
    return std::vector<uint8_t>(b.getData(), b.getData() + b.getSize());
  }
  std::vector<DSYSMOSTTypes::MessageType> sent;
};

#endif  // FBKIT_CLIENT_TESTING_CAPTURING_MOST_CLIENT_H
