// media_library: a MOST application whose FBlock (0x24, instance 1) offers a
// track list of a SQLite database as a mother array (0x460). Controllers
// read it through array windows they create, move, search and destroy with
// the FBlock's methods 0x090 to 0x093; every window Status is read from the
// database. The database is created and filled with generated tracks on
// first run. Runs until SIGINT or SIGTERM.
// Usage: media_library [--role NAME] [--fblock 0xKEY] [--database PATH] [--rows N]
//                      [--short-records]
#include <cstdio>
#include <cstring>
#include <string>

#include "examples/media_library/track_array.h"
#include "examples/media_library/track_database.h"
#include "fbkit/runtime/most_client_impl.h"
#include "platform/basalt/zv_event_loop.h"
#include "tools/common/run_until_stopped.h"
#include "tools/common/tool_args.h"

namespace {

// Tool name used in the version output and in every argument error.
const char kTool[] = "media_library";
const char kUsage[] =
    "usage: media_library [--role NAME] [--fblock 0xKEY] [--database PATH] [--rows N] "
    "[--short-records]\n"
    "  --role NAME      role of the MOST server to register with (MOSTSubSystem)\n"
    "  --fblock KEY     FBlock ID and instance as one number (0x2401)\n"
    "  --database PATH  the track database, made on first run\n"
    "                   ($XDG_RUNTIME_DIR/zv-media-library.db or /tmp/zv-media-library-UID.db)\n"
    "  --rows N         tracks to generate, 1 to 10000000 (100000)\n"
    "  --short-records  records of tag and title only (else also artist, album,\n"
    "                   track number and duration)\n";

}  // namespace

int main(int argc, char** argv) {
  const char* role = "MOSTSubSystem";
  uint16_t key = ZvMediaLibrary::kDefaultFBlockKey;
  std::string path = CMediaTrackDatabase::defaultPath();
  uint32_t rows = CMediaTrackDatabase::kDefaultRows;
  uint8_t elements = ZvMediaLibrary::kElements;
  // Help and version end the run at once; --short-records takes no value; each of the other four
  // options consumes the next argument, so i is advanced past it.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (ZvToolArgs::isHelp(arg)) {
      std::printf("%s", kUsage);
      return 0;
    }
    if (ZvToolArgs::isVersion(arg)) return ZvToolArgs::printVersion(kTool);
    if (std::strcmp(arg, "--short-records") == 0) {
      elements = ZvMediaLibrary::kShortElements;
      continue;
    }
    const bool takesValue = std::strcmp(arg, "--role") == 0 || std::strcmp(arg, "--fblock") == 0 ||
                            std::strcmp(arg, "--database") == 0 || std::strcmp(arg, "--rows") == 0;
    if (!takesValue) return ZvToolArgs::badArgument(kTool, "unknown argument '%s'", arg);
    // An option given last, without its value, is refused.
    if (i + 1 >= argc) return ZvToolArgs::badArgument(kTool, "%s needs a value", arg);
    const char* value = argv[++i];
    unsigned long parsed = 0;
    if (std::strcmp(arg, "--role") == 0) {
      if (*value == '\0') return ZvToolArgs::badArgument(kTool, "--role needs a name");
      role = value;
    } else if (std::strcmp(arg, "--database") == 0) {
      if (*value == '\0') return ZvToolArgs::badArgument(kTool, "--database needs a path");
      path = value;
    } else if (std::strcmp(arg, "--rows") == 0) {
      // parseNumber caps the value at kMaxRows and zero is refused separately, so --rows accepts
      // only 1 to kMaxRows.
      if (!ZvToolArgs::parseNumber(value, CMediaTrackDatabase::kMaxRows, parsed) || parsed == 0) {
        return ZvToolArgs::badArgument(kTool, "--rows '%s' is not a number from 1 to %u", value,
                                       CMediaTrackDatabase::kMaxRows);
      }
      rows = static_cast<uint32_t>(parsed);
    } else {
      // The key is one 16-bit number: the high byte is the FBlock ID and the low byte the
      // instance, as 0x2401 is FBlock 0x24 instance 1.
      if (!ZvToolArgs::parseNumber(value, 0xFFFF, parsed)) {
        return ZvToolArgs::badArgument(
            kTool, "--fblock '%s' is not an FBlock key (0x0000 to 0xFFFF)", value);
      }
      key = static_cast<uint16_t>(parsed);
    }
  }
  CMediaTrackDatabase::EOpenError error = CMediaTrackDatabase::EOpenError::kNone;
  std::string message;
  // On failure db is null and message holds the reason, which is printed before exiting with 1.
  std::unique_ptr<CMediaTrackDatabase> db = CMediaTrackDatabase::open(path, rows, error, message);
  if (db == nullptr) {
    std::fprintf(stderr, "media_library: %s\n", message.c_str());
    return 1;
  }
  std::printf("media_library: %u tracks in '%s'\n", db->size(), path.c_str());
  std::fflush(stdout);

  ZvBlockStopSignals();

  CZvEventLoop& loop = CZvEventLoop::current();
  {
    CZvMOSTClientImpl client(role);
    // Raw new: the device is handed to the client's device admin by addDevice below, which deletes
    // it.
    auto* device = new CMediaLibraryDevice(key, &client);
    // elements chooses between full and short records, as set by --short-records.
    CMediaTrackArray tracks(elements);
    CMediaTrackSource source(&tracks, *db);
    device->addTracks(tracks);
    // After each clean-up, prints the function IDs of the windows still open, as " 0x%03X" each or
    // " none"; snprintf keeps each ID within the eight-byte buffer.
    tracks.setCleanUpListener([&tracks] {
      std::string windows;
      for (size_t i = 0; i < tracks.sizeArrayWindows(); ++i) {
        char id[8];
        std::snprintf(id, sizeof id, " 0x%03X", tracks.getArrayWindowFuncId(i));
        windows += id;
      }
      std::printf("media_library: windows after clean-up:%s\n",
                  windows.empty() ? " none" : windows.c_str());
      std::fflush(stdout);
    });
    // The device has to be added under its key before sendRegistration announces it.
    client.getDeviceAdmin().addDevice(key, device);
    device->sendRegistration(true);
    std::printf("media_library: FBlock %04X waiting for the MOST server '%s'\n", key, role);
    std::fflush(stdout);

    // Blocks until a stop signal; the signals were blocked above so that this call handles them.
    ZvRunUntilStopped(loop);
    // The windows go before the FBlock admin deletes the device.
    tracks.cleanupAll();
  }
  std::printf("media_library: stopped\n");
  return 0;
}
