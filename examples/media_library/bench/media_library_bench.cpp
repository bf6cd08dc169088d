// Moving a 10-record window and sending its Status through the media
// library's SQLite-backed provider at 1,000, 100,000 and 1,000,000 tracks,
// beside the framework's in-memory mother array moving the same window over
// the same tracks, and the bare SQLite read of a 10-track range.
//
// Windows address at most 65,534 tracks (16-bit tags and positions): at the
// larger sizes the window walks the addressable part of a larger table.
// The databases are made once under /tmp and reused by later runs.
#include <benchmark/benchmark.h>

#include <string>

#include <unistd.h>

#include "examples/media_library/tests/media_library_test_support.h"
#include "fbkit/collections/function_prop_mother_array_map.h"
#include "platform/basalt/zv_trace.h"

namespace {

using namespace medialibrarytest;
constexpr uint8_t kWindow = 10;

struct Quiet {
  Quiet() { ZvTrace::setLevels("*=off"); }
};

CMediaTrackDatabase& databaseOf(uint32_t rows) {
  static std::map<uint32_t, std::unique_ptr<CMediaTrackDatabase>> databases;
  auto& db = databases[rows];
  if (!db) {
    CMediaTrackDatabase::EOpenError error;
    std::string message;
    db = CMediaTrackDatabase::open(
        "/tmp/zv-media-bench-" + std::to_string(getuid()) + "-" + std::to_string(rows) + ".db",
        rows, error, message);
    if (!db) std::fprintf(stderr, "%s\n", message.c_str());
  }
  return *db;
}

// The window's next start: forward by a window, back to the front at the end.
uint16_t nextMove(const SReport* status, uint8_t& mode) {
  const SWindowStatus s = decodeStatus(status->payload);
  mode = s.start + 2 * kWindow > s.arraySize ? ZvArrayWindow::kMoveToFirst
                                             : ZvArrayWindow::kMoveForward;
  return kWindow;
}

void BM_SqliteRangeRead(benchmark::State& state) {
  CMediaTrackDatabase& db = databaseOf(static_cast<uint32_t>(state.range(0)));
  uint32_t start = 0;
  std::vector<SMediaTrack> tracks;
  for (auto _ : state) {
    tracks.clear();
    db.readRange(start, kWindow, tracks);
    start = start + 2 * kWindow > db.size() ? 0 : start + kWindow;
    benchmark::DoNotOptimize(tracks.data());
  }
}
BENCHMARK(BM_SqliteRangeRead)->Arg(1000)->Arg(100000)->Arg(1000000);

// MoveArrayWindow by ten records: the method, the event to the data
// provider, the SQLite read of ten tracks, the ResultAck and the Status.
void BM_ProviderWindowMove(benchmark::State& state) {
  static Quiet quiet;
  MediaLibraryLoop loop(databaseOf(static_cast<uint32_t>(state.range(0))));
  const auto created = loop.create(0, kWindow);
  const uint16_t window = read16(find(created, ZvMOSTTypes::OPTYPE_RESULTACK)->payload,
                                 ZvMediaLibrary::kSenderHandleSize);
  uint8_t mode = ZvArrayWindow::kMoveForward;
  uint16_t number = kWindow;
  for (auto _ : state) {
    const auto reports = loop.move(window, mode, number, 0);
    const SReport* status = find(reports, ZvMOSTTypes::OPTYPE_STATUS);
    if (status == nullptr) {
      state.SkipWithError("no Status");
      break;
    }
    number = nextMove(status, mode);
  }
}
BENCHMARK(BM_ProviderWindowMove)->Arg(1000)->Arg(100000)->Arg(1000000);

// The peer: the same tracks held in the framework's own mother array.
class CMemoryTracks : public CZvFunctionPropMotherArrayMap {
 public:
  CMemoryTracks() : CZvFunctionPropMotherArrayMap(ZvMediaLibrary::kTracksFktID) {
    mElementsPerRecord = ZvMediaLibrary::kElements;
    iArray();
  }
  tZvRecord createNewRecord(uint16_t tag) override {
    SMediaTrack empty;
    empty.tag = tag;
    return CMediaTrackArray::recordOf(empty, ZvMediaLibrary::kElements);
  }
};

void BM_MemoryWindowMove(benchmark::State& state) {
  static Quiet quiet;
  CMediaTrackDatabase& db = databaseOf(static_cast<uint32_t>(state.range(0)));
  CZvCapturingMOSTClient client;
  auto* device = new CMediaLibraryDevice(kKey, &client);
  CMemoryTracks tracks;
  device->addFunction(device->getCreateArrayWindowPtr());
  device->addFunction(device->getMoveArrayWindowPtr());
  device->addFunction(&tracks);
  device->addMotherArrayMap(ZvMediaLibrary::kTracksFktID, &tracks);
  tracks.addWindowFktID(ZvMediaLibrary::kFirstWindowFktID);
  client.getDeviceAdmin().addDevice(kKey, device);
  std::vector<SMediaTrack> all;
  db.readRange(0, CMediaTrackDatabase::kMaxTagged, all);
  for (const SMediaTrack& t : all) {
    tZvRecord r = CMediaTrackArray::recordOf(t, ZvMediaLibrary::kElements);
    tracks.insertNewRecord(r, -1);
  }
  state.counters["lines"] = static_cast<double>(all.size());
  // The same commands as the provider's, through a loop of this device.
  auto send = [&](uint16_t fkt, const Bytes& body) {
    Bytes payload;
    be16(payload, kSenderHandle);
    payload.insert(payload.end(), body.begin(), body.end());
    client.sent.clear();
    CZvMOSTHeader header(kNode, static_cast<uint8_t>(kKey >> 8), static_cast<uint8_t>(kKey), fkt,
                         ZvMOSTTypes::OPTYPE_STARTRESULTACK, static_cast<uint16_t>(payload.size()));
    CZvMOSTMessageData m(
        header, CZvByteStream(payload.data(), static_cast<uint32_t>(payload.size())),
        DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TRANSMISSION_INFO_NONE);
    m.routingAddress = static_cast<uint32_t>(kNode) | (uint32_t{kClient} << 16);
    client.getDeviceAdmin().dispatchMOSTMessage(m);
    CZvEventLoop::current().runUntilIdle();
    std::vector<SReport> out;
    for (const auto& msg : client.sent) {
      out.push_back({msg.header.functionID, msg.header.opType,
                     Bytes(msg.data.getData(), msg.data.getData() + msg.data.getSize())});
    }
    return out;
  };
  Bytes create;
  be16(create, ZvMediaLibrary::kTracksFktID);
  be16(create, 0);
  create.push_back(kWindow);
  const auto created = send(ZvArrayWindow::kFktIDCreate, create);
  const uint16_t window = read16(find(created, ZvMOSTTypes::OPTYPE_RESULTACK)->payload,
                                 ZvMediaLibrary::kSenderHandleSize);
  uint8_t mode = ZvArrayWindow::kMoveForward;
  uint16_t number = kWindow;
  for (auto _ : state) {
    Bytes move;
    be16(move, window);
    move.push_back(mode);
    be16(move, number);
    be16(move, 0);
    const auto reports = send(ZvArrayWindow::kFktIDMove, move);
    const SReport* status = find(reports, ZvMOSTTypes::OPTYPE_STATUS);
    if (status == nullptr) {
      state.SkipWithError("no Status");
      break;
    }
    number = nextMove(status, mode);
  }
  tracks.cleanupAll();
}
BENCHMARK(BM_MemoryWindowMove)->Arg(1000)->Arg(100000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
