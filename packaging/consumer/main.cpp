// A small application outside the tree, built against the installed
// libraries: renders a MOST message with libfbkit, listens on a loopback
// port with libsockweave and checks that the libraries it loaded are the
// version its headers describe. Prints "consumer: ok" and exits 0 when all
// of that worked.
#include <cstdio>
#include <cstring>

#include "fbkit/fbkit.h"
#include "sockweave/sockweave.h"
#include "zvunit_version.h"

int main() {
  int failures = 0;
  auto check = [&failures](bool ok, const char* what) {
    if (!ok) {
      std::fprintf(stderr, "consumer: %s failed\n", what);
      ++failures;
    }
  };

  check(std::strcmp(zv_fbkit::libraryVersion(), ZVUNIT_VERSION_STRING) == 0, "fbkit version");
  check(std::strcmp(zv_sockweave::libraryVersion(), ZVUNIT_VERSION_STRING) == 0,
        "sockweave version");

  const uint8_t volume = 20;
  CGMOSTTXMessage message(0x0100, 0x0100, 0x22, 0x01, 0x400, 0x0, 0, CZvBuffer(&volume, 1),
                          DSYSMOSTTypes::TRANSMISSION_TYPE_CONTROL, DSYSMOSTTypes::TX_CONTROL_NONE);
  CZvString text;
  message.dump(text);
  check(text == "[0100 -> 0100] FBKey 2201 Func 400 Op 00 Len 01", "fbkit message rendering");

  CZvSocketServer server(0, true);
  check(server.bindAndListen("127.0.0.1", 1) && server.isValid(), "sockweave listening socket");

  if (failures != 0) return 1;
  std::printf("consumer: ok (zvunit %s)\n", ZVUNIT_VERSION_STRING);
  return 0;
}
