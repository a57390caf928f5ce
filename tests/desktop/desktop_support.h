// What the desktop tests share (run under xvfb-run): the back end's start, a bounded serving of the
// window's loop, SDL key events, the read-back of what the renderer shows and screenshots in
// build/screens/ for a person to look at.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/pixel_kernels.h"
#include "lib/wait_until.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/present.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "shell/screen_setup.h"
#include "support/pixel_tables.h"

namespace desktop_support {

/// True where an X display is there to open windows on.
inline bool DisplayPresent() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

/// Starts the desktop back end (call through ASSERT_NO_FATAL_FAILURE).
inline void DesktopStart() {
  unsetenv("KEST_HEADLESS");
  std::string why;
  ASSERT_EQ(plat::BackendInit(false, &why), plat::Backend::Desktop) << why;
}

/// Sound on the headless back end with no device.
inline void AudioWithoutDevices() {
  plat::HeadlessAudio::Config audio;
  audio.deviceCount = 0;
  plat::HeadlessAudio::Configure(audio);
  plat::AudioBackendSet(plat::AudioBackend::Headless);
}

/// The composition's lookup tables.
using testsup::PixelTablesInit;

/// Ends what DesktopStart and AudioWithoutDevices began.
inline void DesktopEnd() {
  plat::BackendShutdown();
  plat::HeadlessAudio::ConfigReset();
}

/// The desktop back end, deviceless sound, the composition's tables and a fresh engine and input state.
inline void GameDesktopStart() {
  ASSERT_NO_FATAL_FAILURE(DesktopStart());
  AudioWithoutDevices();
  PixelTablesInit();
  zek::EngineStateReset();
  zek::InputReset();
}

/// Serves the window's loop until `done` holds or `ms` of the clock have passed; whether it held.
inline bool Loop(const std::function<bool()>& done, uint32_t ms = 5000) {
  const uint32_t start = plat::Clock::Tick();
  plat::RunModalLoop([&] { return done() || plat::Clock::Tick() - start >= ms; }, 2);
  return done();
}

/// Serves the loop for a few frames so that ImGui draws what the last events did.
inline void Frames(int n = 6) {
  for (int i = 0; i < n; ++i) {
    const uint32_t start = plat::Clock::Tick();
    plat::RunModalLoop([&] { return plat::Clock::Tick() - start >= 20; }, 2);
  }
}

/// A plain window of that client size, once its first paint has come (call through
/// ASSERT_NO_FATAL_FAILURE).
inline void ExposedWindowCreate(int clientWidth, int clientHeight, plat::Window*& out) {
  auto painted = std::make_shared<bool>(false);
  plat::WindowSpec spec;
  spec.clientWidth = clientWidth;
  spec.clientHeight = clientHeight;
  out = plat::Window::Create(spec, [painted](plat::Window& win, plat::Msg m, uintptr_t wp, intptr_t lp) {
    if (m == plat::Msg::Paint) *painted = true;
    return plat::DefaultProc(win, m, wp, lp);
  });
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(Loop([&] { return *painted; })) << "the window was never exposed";
}

/// A key's down and up events to the SDL window `windowId`.
inline void Key(uint32_t windowId, SDL_Scancode sc, uint16_t mod = 0) {
  for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    e.key.windowID = windowId;
    SDL_PushEvent(&e);
  }
}

/// A key's down event alone.
inline void KeyDown(uint32_t windowId, SDL_Scancode sc) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  e.key.state = SDL_PRESSED;
  e.key.windowID = windowId;
  SDL_PushEvent(&e);
}

/// From another thread: waits until a message box is open on the main thread; whether one opened.
inline bool BoxWait() {
  return kesttools::WaitUntil([&] {
    int boxes = 0;
    plat::detail::MainThreadCall([&] { boxes = plat::detail::DesktopBoxCount(); });
    return boxes > 0;
  });
}

/// Waits until the window's presentation has caught up, then reads what the renderer shows of its
/// top-left `width` x `height` (call through ASSERT_NO_FATAL_FAILURE).
inline void ShownRead(plat::Window* w, int width, int height, std::vector<uint8_t>& shown) {
  plat::ShadowBuffer* b = plat::PresentBuffer(w);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Loop([&] { return !b->DamagePending(); }));
  shown.assign(static_cast<size_t>(width) * height * 3, 0);
  ASSERT_TRUE(plat::PresentScreenRead(w, {0, 0, width, height}, shown.data(), width * 3));
}

/// The first row of the tightly packed `shown` that differs from the surface's pixels; -1 where none.
inline int FirstRowDiffering(const std::vector<uint8_t>& shown, int width, int height, const uint8_t* pixels,
                             size_t stride) {
  for (int y = 0; y < height; ++y)
    if (std::memcmp(&shown[static_cast<size_t>(y) * width * 3], pixels + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 3))
      return y;
  return -1;
}

/// Writes a 24-bit picture to build/screens/`name`.
inline void Shot(const std::string& name, int width, int height, const uint8_t* px, size_t stride) {
  const plat::fs::path dir = plat::fs::path(KEST_BINARY_DIR) / "screens";
  plat::fs::create_directories(dir);
  zek::BitmapImage shot;
  ASSERT_TRUE(zek::BitmapCreate(0, 24, width, height, nullptr, 0, &shot));
  uint8_t* s = zek::BitmapLock(&shot);
  for (int y = 0; y < height; ++y)
    std::memcpy(s + static_cast<size_t>(y) * shot.stride, px + static_cast<size_t>(y) * stride,
                static_cast<size_t>(width) * 3);
  zek::BitmapUnlock(&shot);
  EXPECT_TRUE(zek::BitmapBmpSave(&shot, dir / name));
  zek::BitmapFree(&shot);
}

/// The same for a tightly packed picture.
inline void Shot(const std::string& name, int width, int height, const std::vector<uint8_t>& pixels) {
  Shot(name, width, height, pixels.data(), static_cast<size_t>(width) * 3);
}

/// A gradient picture of the stage's size in the stage's background place (call through
/// ASSERT_NO_FATAL_FAILURE); the caller resets `obj` and frees `pic`.
inline void StageGradientShow(int width, int height, zek::BitmapImage& pic, zek::DispObj& obj) {
  zek::ScreenStage& st = zek::ScreenStageGet();
  ASSERT_TRUE(zek::BitmapCreate(0, 24, width, height, nullptr, 0, &pic));
  uint8_t* p = zek::BitmapLock(&pic);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* q = p + static_cast<size_t>(y) * pic.stride + 3 * x;
      q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = static_cast<uint8_t>(x ^ y);
    }
  zek::BitmapUnlock(&pic);
  zek::DispBitmapInit(&obj, 0, 0, 0, &pic);
  zek::DispObjInsertAfter(0, &st.surface, st.anchors, &st.anchors[2], &obj);
  zek::SurfaceUpdate(1, &st.surface, nullptr, st.anchors);
}

}  // namespace desktop_support
