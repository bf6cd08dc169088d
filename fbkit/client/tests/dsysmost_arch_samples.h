// Messages of the DSYSMOSTServer interface whose frames and trace records
// are kept as written by the 32-bit ARM build (armhf_data/), so that the
// build of any other machine can check it reads and writes the same bytes.
// dsysmost_arch_sample_writer writes the files; regenerate them only when
// the wire form changes on purpose.
#ifndef FBKIT_CLIENT_TESTS_DSYSMOST_ARCH_SAMPLES_H
#define FBKIT_CLIENT_TESTS_DSYSMOST_ARCH_SAMPLES_H

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fbkit/client/dsysmost_proxy.h"
#include "fbkit/client/dsysmost_request.h"
#include "fbkit/client/dsysmost_response.h"
#include "fbkit/client/tests/dsysmost_test_util.h"
#include "platform/qrvi/message_tap.h"
#include "platform/qrvi/service_frame.h"
#include "platform/qrvi/service_types.h"
#include "qrvscope/qrv_trace_flags.h"

namespace zv_test {

// The role the kept trace records name.
constexpr const char* kArchSampleRole = "MOSTSubSystem";

// One message as the client's proxy sends or receives it.
struct SArchSample {
  bool fromClient = true;  // a request; otherwise a response or update
  SZvServiceFrame frame;   // body filled from request or response
  CDSYSMOSTServerRequest request;
  CDSYSMOSTServerResponse response;
};

inline std::vector<SArchSample> archSamples() {
  using namespace DSYSMOSTServer;
  using namespace DSYSMOSTTypes;
  std::vector<SArchSample> samples;
  uint32_t sequence = 0;
  auto addRequest = [&](const CDSYSMOSTServerRequest& r) {
    SArchSample s;
    s.request = r;
    s.frame.type = ZvServices::FRAME_REQUEST;
    s.frame.kind = ZvServices::KIND_REQUEST;
    s.frame.updateID = r.getId();
    s.frame.sequence = ++sequence;
    s.frame.registration = 1;
    CZvQRVOStream body;
    r.writeQRV(body);
    s.frame.body = body.bytes();
    samples.push_back(s);
  };
  auto addResponse = [&](uint32_t kind, const CDSYSMOSTServerResponse& r) {
    SArchSample s;
    s.fromClient = false;
    s.response = r;
    s.frame.type = ZvServices::FRAME_RESPONSE;
    s.frame.kind = kind;
    s.frame.updateID = r.getId();
    s.frame.sequence = sequence;
    s.frame.registration = 1;
    CZvQRVOStream body;
    r.writeQRV(body);
    s.frame.body = body.bytes();
    samples.push_back(s);
  };

  CDSYSMOSTServerRequest clientExt(registerMOSTClientExtId);
  clientExt.clientExt.name = "media player";
  addRequest(clientExt);
  CDSYSMOSTServerResponse client(responseMOSTClientId);
  client.mostClient = {3, 0x0100};
  addResponse(ZvServices::RESULT_RESPONSE, client);

  CDSYSMOSTServerRequest devices(requestRegisterDevicesId);
  devices.keys.clientID = 3;
  devices.keys.fblockKeys = {0x2201, 0x4000, 0xF001};
  addRequest(devices);

  CDSYSMOSTServerRequest extDevices(requestRegisterExtDevicesId);
  extDevices.extDevices.clientID = 3;
  extDevices.extDevices.devices = {{0x2201, "Amplifier"}, {0x2202, ""}};
  addRequest(extDevices);

  CDSYSMOSTServerRequest message(requestProcessMessageId);
  message.processMessage.clientID = 3;
  message.processMessage.msg = sampleMessage();
  addRequest(message);

  CDSYSMOSTServerRequest vector(requestProcessMessageVectorId);
  vector.messageVector.clientID = 3;
  MessageType second = sampleMessage();
  second.transmissionVariant.setTransmissionInfo(SEGMENT_LAST);
  vector.messageVector.msgs = {sampleMessage(), second};
  addRequest(vector);

  CDSYSMOSTServerRequest instance(requestChangeInstIDId);
  instance.changeInstID = {3, 0x2201, 2};
  addRequest(instance);

  CDSYSMOSTServerResponse received(informationProcessMessageId);
  received.processMessage.msg = second;
  addResponse(ZvServices::RESULT_RESPONSE, received);

  CDSYSMOSTServerResponse cleanUp(informationCleanUpId);
  cleanUp.cleanUp = {CLEANUP_EXTERNAL, 0x0102, 0x0304};
  addResponse(ZvServices::RESULT_RESPONSE, cleanUp);

  CDSYSMOSTServerResponse registry(RegistryId);
  registry.registryValue = {{0x0101, 0x2201}, {0x0102, 0x2202}};
  addResponse(ZvServices::RESULT_UPDATE, registry);

  CDSYSMOSTServerResponse state(MOSTCommunicationStateId);
  state.communicationState = COMMUNICATION_UP;
  addResponse(ZvServices::RESULT_UPDATE, state);
  return samples;
}

// Writes <dir>/frames.bin (every sample's frame, as sent on the socket) and
// traces every sample through the middleware's message tap into the trace
// device below dir (<dir>/navi/M). The trace device is process-wide: call
// this once per process, before anything else traces.
inline bool writeArchSamples(const std::string& dir) {
  ::mkdir((dir + "/navi").c_str(), 0755);
  // The trace device is opened, never created: it must exist.
  std::FILE* device = std::fopen((dir + "/navi/M").c_str(), "a");
  if (device == nullptr) return false;
  std::fclose(device);
  if (setenv("MULTICORE_PATH", dir.c_str(), 1) != 0) return false;
  ZvDebug::addQRVFilter(
      CZvString(kArchSampleRole) + "." + CDSYSMOSTServerProxy::sInterface.name, ZvDebug::QRV_ID_ALL,
      ZvDebug::QRV_FLAG_INPUT | ZvDebug::QRV_FLAG_OUTPUT | ZvDebug::QRV_FLAG_PAYLOAD);
  CZvMessageTap tap(CDSYSMOSTServerProxy::sInterface, kArchSampleRole);
  std::vector<uint8_t> frames;
  for (const SArchSample& s : archSamples()) {
    ZvEncodeServiceFrame(s.frame, frames);
    tap.pass(s.frame, !s.fromClient, tap.ownParty());
  }
  FILE* out = std::fopen((dir + "/frames.bin").c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(frames.data(), 1, frames.size(), out) == frames.size();
  return std::fclose(out) == 0 && written;
}

}  // namespace zv_test

#endif  // FBKIT_CLIENT_TESTS_DSYSMOST_ARCH_SAMPLES_H
