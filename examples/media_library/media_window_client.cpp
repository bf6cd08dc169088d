// media_window_client: a small controller of the media library, driven
// through a FIFO (the demo and the cross-process tests use it). It
// registers as a controller of the FBlock, then
// carries out the commands written, one per line, into the FIFO given by
// --commands, one at a time, each after the answer of the one before:
//   create TAG SIZE        CreateArrayWindow; the window becomes "its" window
//   move MODE NUMBER TAG   MoveArrayWindow (StartResultAck) of its window
//   search POSY TEXT       SearchArrayWindow of its window
//   get                    the complete Status of its window
//   destroy                DestroyArrayWindow of its window
// (numbers in C notation: 0x1F or 31) and prints what comes back, one line
// each:
//   connected
//   created 0xFKT | result 0xFKT | error 0xFKT 0xCODE
//   status 0xFKT size N start N records N first 0xTAG 'TITLE'
// Runs until killed. Usage:
//   media_window_client --name NAME --commands FIFO [--fblock 0xKEY] [--role NAME]
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "examples/media_library/track_array.h"
#include "fbkit/runtime/most_client_impl.h"
#include "fbkit/client/most_message_data.h"
#include "fbkit/client/most_protocol.h"
#include "platform/basalt/zv_event_loop.h"
#include "platform/loom/process_info.h"
#include "tools/common/tool_args.h"

namespace {

using namespace ZvMediaLibrary;
using Bytes = std::vector<uint8_t>;
constexpr uint16_t kSenderHandle = 0x0101;
constexpr uint8_t kIsoLatin = 0x01;  // string encoding identifier of plain ASCII

void be16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

uint16_t read16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// Skips one string parameter (identifier, text, terminator); false when
// the payload ends first.
bool skipString(const Bytes& b, size_t& at, std::string* text) {
  if (at >= b.size()) return false;
  ++at;
  const size_t begin = at;
  while (at < b.size() && b[at] != 0) ++at;
  if (at >= b.size()) return false;
  if (text != nullptr) {
    text->assign(b.begin() + static_cast<std::ptrdiff_t>(begin),
                 b.begin() + static_cast<std::ptrdiff_t>(at));
  }
  ++at;
  return true;
}

void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

class CWindowClient : public CZvMOSTClientImpl, public IZvLogDevReportSink {
 public:
  CWindowClient(const char* role, uint16_t key) : CZvMOSTClientImpl(role), mKey(key) {
    getLogDevAdmin().setReportSink(this);
    sendLogDevRegistration(key, true);
  }
  ~CWindowClient() override { getLogDevAdmin().setReportSink(nullptr); }

  void informationConnect(const DSYSMOSTServer::DeviceInfoVector& devices) override {
    CZvMOSTClientImpl::informationConnect(devices);
    for (const auto& d : devices) {
      if (d.fblockKey != mKey || mConnected) continue;
      mConnected = true;
      say("connected");
      next();
    }
  }

  void addCommand(const std::string& line) {
    mCommands.push_back(line);
    if (!mBusy && mConnected) next();
  }

  void onReport(const CZvMOSTMessageData& m) override {
    const Bytes p(m.data.getData(), m.data.getData() + m.data.getSize());
    const uint16_t fkt = m.header.getFunctionID();
    const uint8_t op = m.header.getOpType();
    bool answered = false;
    if (op == ZvMOSTTypes::OPTYPE_STATUS && fkt == mWindow) {
      printStatus(p);
      answered = mAwaitingStatus;
    } else if (op == ZvMOSTTypes::OPTYPE_ERRORACK && p.size() > kSenderHandleSize) {
      say("error 0x%03X 0x%02X", fkt, p[kSenderHandleSize]);
      answered = true;
    } else if (op == ZvMOSTTypes::OPTYPE_ERROR && !p.empty()) {
      say("error 0x%03X 0x%02X", fkt, p[0]);
      answered = fkt == mWindow;
    } else if (op == ZvMOSTTypes::OPTYPE_RESULTACK && fkt == ZvArrayWindow::kFktIDCreate &&
               p.size() >= kSenderHandleSize + 2) {
      mWindow = read16(p, kSenderHandleSize);
      say("created 0x%03X", mWindow);
      answered = true;
    } else if (op == ZvMOSTTypes::OPTYPE_RESULTACK) {
      say("result 0x%03X", fkt);
      answered = true;
    }
    if (answered) {
      mBusy = false;
      mAwaitingStatus = false;
      next();
    }
  }

 private:
  void printStatus(const Bytes& p) {
    // The header, then records of six elements.
    if (p.size() < kStatusData) {
      say("status 0x%03X short", mWindow);
      return;
    }
    size_t at = kStatusData;
    unsigned records = 0;
    uint16_t firstTag = 0;
    std::string firstTitle;
    while (at + 2 <= p.size()) {
      const uint16_t tag = read16(p, at);
      at += 2;
      std::string title;
      if (!skipString(p, at, &title) || !skipString(p, at, nullptr) ||
          !skipString(p, at, nullptr) || at + kRecordTailSize > p.size()) {
        say("status 0x%03X malformed", mWindow);
        return;
      }
      at += kRecordTailSize;
      if (records++ == 0) {
        firstTag = tag;
        firstTitle = title;
      }
    }
    say("status 0x%03X size %u start %u records %u first 0x%04X '%s'", mWindow,
        read16(p, kStatusArraySize), read16(p, kStatusWindowStart), records, firstTag,
        firstTitle.c_str());
  }

  void send(uint16_t fkt, uint8_t op, const Bytes& payload) {
    DSYSMOSTTypes::MessageType msg;
    msg.header.fblockID = static_cast<uint8_t>(mKey >> 8);
    msg.header.instID = static_cast<uint8_t>(mKey);
    msg.header.functionID = fkt;
    msg.header.opType = op;
    msg.data = CZvBuffer(payload.data(), static_cast<uint32_t>(payload.size()));
    requestServerProcessMessage(msg, false);
  }

  void method(uint16_t fkt, const Bytes& body) {
    Bytes payload;
    be16(payload, kSenderHandle);
    payload.insert(payload.end(), body.begin(), body.end());
    send(fkt, ZvMOSTTypes::OPTYPE_STARTRESULTACK, payload);
  }

  // A number as C writes it: 0x1F, 31.
  static bool number(std::istream& in, unsigned long& value) {
    std::string word;
    if (!(in >> word)) return false;
    char* end = nullptr;
    value = std::strtoul(word.c_str(), &end, 0);
    return end != word.c_str() && *end == '\0';
  }

  void next() {
    while (!mBusy && mConnected && !mCommands.empty()) {
      const std::string line = mCommands.front();
      mCommands.pop_front();
      std::istringstream in(line);
      std::string verb;
      in >> verb;
      unsigned long a = 0, b = 0, c = 0;
      Bytes body;
      if (verb == "create" && number(in, a) && number(in, b)) {
        be16(body, ZvMediaLibrary::kTracksFktID);
        be16(body, static_cast<uint16_t>(a));
        body.push_back(static_cast<uint8_t>(b));
        mAwaitingStatus = false;
        method(ZvArrayWindow::kFktIDCreate, body);
      } else if (verb == "move" && number(in, a) && number(in, b) && number(in, c)) {
        be16(body, mWindow);
        body.push_back(static_cast<uint8_t>(a));
        be16(body, static_cast<uint16_t>(b));
        be16(body, static_cast<uint16_t>(c));
        method(ZvArrayWindow::kFktIDMove, body);
      } else if (verb == "search" && number(in, a)) {
        std::string text;
        std::getline(in >> std::ws, text);
        be16(body, mWindow);
        body.push_back(static_cast<uint8_t>(a));
        body.push_back(kIsoLatin);
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(0);
        method(ZvArrayWindow::kFktIDSearch, body);
      } else if (verb == "get") {
        be16(body, ZvDynArray::kTagWholeArray);
        body.push_back(ZvDynArray::kPosYRecord);
        mAwaitingStatus = true;
        send(mWindow, ZvMOSTTypes::OPTYPE_GET, body);
      } else if (verb == "destroy") {
        be16(body, mWindow);
        method(ZvArrayWindow::kFktIDDestroy, body);
      } else {
        say("bad command '%s'", line.c_str());
        continue;
      }
      mBusy = true;
    }
  }

  const uint16_t mKey;
  bool mConnected = false;
  bool mBusy = false;
  bool mAwaitingStatus = false;
  uint16_t mWindow = 0;
  std::deque<std::string> mCommands;
};

}  // namespace

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  const char* name = nullptr;
  const char* fifo = nullptr;
  uint16_t key = ZvMediaLibrary::kDefaultFBlockKey;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--name") == 0) {
      name = argv[i + 1];
    } else if (std::strcmp(argv[i], "--commands") == 0) {
      fifo = argv[i + 1];
    } else if (std::strcmp(argv[i], "--role") == 0) {
      role = argv[i + 1];
    } else if (std::strcmp(argv[i], "--fblock") == 0) {
      if (!ZvToolArgs::parseFBlockKey(argv[i + 1], key)) {
        return ZvToolArgs::badArgument("media_window_client",
                                       "--fblock '%s' is not an FBlock key (four hex digits)",
                                       argv[i + 1]);
      }
    }
  }
  if (name == nullptr || fifo == nullptr) {
    std::fprintf(
        stderr,
        "usage: media_window_client --name NAME --commands FIFO [--fblock 0xKEY] [--role NAME]\n");
    return 2;
  }
  // Read and write, so that a writer closing it is no end of input.
  const int fd = open(fifo, O_RDWR | O_NONBLOCK);
  if (fd < 0) {
    std::perror(fifo);
    return 1;
  }
  ZvApplication::setProcessName(name);
  CWindowClient client(role, key);
  std::string pending;
  CZvEventLoop::current().watchReadable(fd, [&] {
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) pending.append(buffer, static_cast<size_t>(n));
    size_t end = 0;
    while ((end = pending.find('\n')) != std::string::npos) {
      client.addCommand(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    return false;
  });
  CZvEventLoop::current().run();
  return 0;
}
