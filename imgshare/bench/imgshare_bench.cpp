// A 1280 x 720 RGBA window shared with a consumer:
//   BM_Update            update() (window read into the shared buffer),
//   BM_Memcpy            a plain memcpy of the same size, the peer,
//   BM_UpdateToConsumer  a producer process calls update(); the time until
//                        this process wakes (wake_us) and until its texture
//                        shows the new picture (iteration time, texture_us).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "imgshare/remote_egl_image.h"
#include "imgshare/remote_egl_image_source.h"
#include "platform/screen/offscreen_gl.h"
#include "platform/screen/screen.h"

namespace {

using communication::RemoteEGLImage;
using communication::RemoteEGLImageSource;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kStride = kWidth * 4;
constexpr size_t kBytes = static_cast<size_t>(kStride) * kHeight;
constexpr int kBoundSeconds = 60;

int64_t nowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::string uniqueName(const char* what) {
  return std::string("imgshare_bench_") + std::to_string(getpid()) + "_" + what;
}

// A window of the windowing system with one buffer to draw into.
struct Window {
  screen_context_t context = nullptr;
  screen_window_t window = nullptr;
  screen_buffer_t shown = nullptr;
  unsigned char* pixels = nullptr;

  bool create() {
    const int size[2] = {kWidth, kHeight};
    void* pointer = nullptr;
    if (screen_create_context(&context, 0) != 0 || screen_create_window(&window, context) != 0 ||
        screen_set_window_property_iv(window, SCREEN_PROPERTY_BUFFER_SIZE, size) != 0 ||
        screen_create_window_buffers(window, 1) != 0 ||
        screen_get_window_property_pv(window, SCREEN_PROPERTY_RENDER_BUFFERS,
                                      reinterpret_cast<void**>(&shown)) != 0 ||
        screen_get_buffer_property_pv(shown, SCREEN_PROPERTY_POINTER, &pointer) != 0) {
      return false;
    }
    pixels = static_cast<unsigned char*>(pointer);
    return true;
  }
  void paint(unsigned frame) {
    for (size_t i = 0; i < kBytes; i += 4) {
      pixels[i] = static_cast<unsigned char>(frame);
      pixels[i + 1] = static_cast<unsigned char>(i >> 4);
      pixels[i + 2] = static_cast<unsigned char>(frame * 3);
      pixels[i + 3] = 255;
    }
  }
  ~Window() {
    if (window) screen_destroy_window(window);
    if (context) screen_destroy_context(context);
  }
};

void BM_Update(benchmark::State& state) {
  Window window;
  if (!window.create()) return state.SkipWithError("no window");
  window.paint(1);
  const std::string pixels = uniqueName("update_pixels"), meta = uniqueName("update_meta");
  RemoteEGLImageSource source;
  // No consumer: the copy and its locking alone.
  if (!source.init(0, 0, window.context, window.window, pixels.c_str(), meta.c_str())) {
    return state.SkipWithError("init failed");
  }
  for (auto _ : state) {
    if (!source.update()) return state.SkipWithError("update failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
  source.destroy();
}
BENCHMARK(BM_Update)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state) {
  std::vector<unsigned char> from(kBytes, 7), to(kBytes);
  for (auto _ : state) {
    memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_Memcpy)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The producer process: draws frame N+1 on every "go", posts the window and
// calls update() on the windowing system's notification, noting the time
// just before update() in |stamp|.
[[noreturn]] void runProducer(pid_t consumer, const std::string& pixels, const std::string& meta,
                              int go, volatile int64_t* stamp) {
  Window window;
  if (!window.create()) _exit(2);
  window.paint(0);
  RemoteEGLImageSource source;
  if (!source.init(consumer, 0, window.context, window.window, pixels.c_str(), meta.c_str()))
    _exit(2);
  sigset_t goSet, updateSet;
  sigemptyset(&goSet);
  sigaddset(&goSet, go);
  sigemptyset(&updateSet);
  sigaddset(&updateSet, RemoteEGLImageSource::kWindowUpdateSignal);
  const timespec bound{kBoundSeconds, 0};
  siginfo_t info;
  for (unsigned frame = 1;; ++frame) {
    if (sigtimedwait(&goSet, &info, &bound) != go) _exit(3);
    window.paint(frame);
    screen_post_window(window.window, window.shown, 0, nullptr, 0);
    if (sigtimedwait(&updateSet, &info, &bound) < 0) _exit(3);
    *stamp = nowNs();
    source.update();
  }
}

void BM_UpdateToConsumer(benchmark::State& state) {
  const int go = SIGRTMIN + 1;
  const std::string pixels = uniqueName("latency_pixels"), meta = uniqueName("latency_meta");
  auto* stamp = static_cast<volatile int64_t*>(
      mmap(nullptr, sizeof(int64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (stamp == MAP_FAILED) return state.SkipWithError("no shared stamp");
  // The producer gets the signals it waits for blocked before it exists.
  sigset_t producerSignals, previous;
  sigemptyset(&producerSignals);
  sigaddset(&producerSignals, go);
  sigaddset(&producerSignals, RemoteEGLImageSource::kWindowUpdateSignal);
  sigprocmask(SIG_BLOCK, &producerSignals, &previous);
  const pid_t consumer = getpid();
  const pid_t producer = fork();
  if (producer == 0) runProducer(consumer, pixels, meta, go, stamp);
  sigprocmask(SIG_SETMASK, &previous, nullptr);

  double wakeNs = 0, textureNs = 0;
  {
    OffscreenGl gl;
    screen_context_t consumerContext = nullptr;
    screen_create_context(&consumerContext, 0);
    RemoteEGLImage image;
    std::vector<unsigned char> probe;
    const std::string pixelPath = "/" + pixels;
    if (!gl.init() || !image.init(consumerContext, gl.display(), pixelPath.c_str(), meta.c_str(),
                                  kStride, kHeight)) {
      state.SkipWithError("consumer init failed");
    } else {
      RemoteEGLImage::waitForUpdate(kBoundSeconds * 1000);  // the first copy
      sigval value{};
      for (auto _ : state) {
        sigqueue(producer, go, value);
        if (!RemoteEGLImage::waitForUpdate(kBoundSeconds * 1000)) {
          state.SkipWithError("no update");
          break;
        }
        const int64_t woke = nowNs();
        image.refresh();
        // A read-back of one pixel drawn from the texture waits until the
        // new picture is really in it.
        gl.drawExternalTexture(image.texture(), 1, 1, &probe);
        const int64_t shown = nowNs();
        wakeNs += static_cast<double>(woke - *stamp);
        textureNs += static_cast<double>(shown - *stamp);
        state.SetIterationTime(static_cast<double>(shown - *stamp) / 1e9);
      }
    }
    image.destroyImage();
    image.unshareMem();
    screen_destroy_context(consumerContext);
  }
  kill(producer, SIGKILL);
  waitpid(producer, nullptr, 0);
  shm_unlink(("/" + pixels).c_str());
  shm_unlink(("/" + meta).c_str());
  munmap(const_cast<int64_t*>(stamp), sizeof(int64_t));
  const double iterations = static_cast<double>(state.iterations() ? state.iterations() : 1);
  state.counters["wake_us"] = wakeNs / iterations / 1000.0;
  state.counters["texture_us"] = textureNs / iterations / 1000.0;
}
BENCHMARK(BM_UpdateToConsumer)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Updates must wait for the consumer, not end it: blocked before any
  // thread exists.
  RemoteEGLImage::initSignals();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
