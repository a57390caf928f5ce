// What the window service's common part and its two back ends share: the window base class, the
// message queues served by the main thread's loops, and the hooks of the desktop back end.
// Not for the engine: only src/platform and the portable layer's own tests include it.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/present.h"
#include "platform/window.h"

namespace plat::detail {

/// The state and behaviour every window of either back end has: procedure, title, size, shadow buffer,
/// Post and Send through the main thread's queues.
class WindowImpl : public Window {
 public:
  WindowImpl(const WindowSpec& spec, WindowProc proc);
  ~WindowImpl() override = default;

  bool Post(Msg msg, uintptr_t wParam, intptr_t lParam) override;
  intptr_t Send(Msg msg, uintptr_t wParam, intptr_t lParam) override;
  void ProcSet(WindowProc proc) override;
  void TitleSet(std::string_view sjis) override;
  std::string TitleGet() const override;
  void ClientSizeSet(int width, int height) override;
  void ClientSizeGet(int& width, int& height) const override;
  bool FullScreenSet(bool on) override;
  void PositionSet(int x, int y) override;
  void PositionGet(int& x, int& y) const override;
  void Destroy() override;
  bool Destroyed() const override { return destroyed_.load(); }

  /// Runs the procedure (main thread). Answers 0 once the window is destroyed.
  intptr_t Call(Msg msg, uintptr_t wParam, intptr_t lParam);
  ShadowBuffer& Shadow() { return shadow_; }
  bool FullScreen() const { return fullScreen_; }
  /// Applies a title set from another thread (main thread; called by the loops).
  void TitleApplyPending();

  /// Back-end hooks, main thread.
  virtual bool BackendShow() { return true; }
  virtual void BackendTitleApply(const std::string& sjis) {}
  virtual void BackendResize(int width, int height) {}
  virtual bool BackendFullScreen(bool on) { return true; }
  virtual void BackendMove(int x, int y) {}
  virtual bool BackendPositionGet(int& x, int& y) const { return false; }
  virtual void BackendDestroy() {}

 protected:
  mutable std::mutex m_;  // title and size
  std::string title_;
  int width_, height_;
  int x_ = 0, y_ = 0;  // desktop position (headless: as last set)
  bool fullScreen_ = false;
  std::atomic<bool> titleDirty_{false};
  std::atomic<bool> destroyed_{false};
  bool destroying_ = false;           // main thread
  std::shared_ptr<WindowProc> proc_;  // main thread only
  ShadowBuffer shadow_;
};

/// lParam of a mouse message: client x in the low 16 bits, y in the high 16 bits.
constexpr intptr_t MouseParam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(x) & 0xFFFFu) |
                               ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
/// lParam of a key message: repeat count 1; bit 29 with Alt held, bit 30 when the key was already down,
/// bit 31 when it is being released.
constexpr intptr_t KeyParam(bool up, bool wasDown, bool alt) {
  return static_cast<intptr_t>(1u | (alt ? 1u << 29 : 0u) | (wasDown || up ? 1u << 30 : 0u) |
                               (up ? 1u << 31 : 0u));
}

/// Runs `fn` on the main thread, in its loop or any nested modal loop, and waits until it has run.
/// On the main thread it runs at once. False (and `fn` never runs) when the back end is shut down, or
/// when `window` is given and is destroyed before `fn` could run.
bool MainThreadCall(const std::function<void()>& fn, WindowImpl* window = nullptr);
/// Wakes the main thread's wait (something for it to do: damage, a title, a request).
void LoopWake();
/// Sent calls queued and not yet served (tests).
size_t PendingSendCount();
/// The first window not destroyed, or nullptr. Main thread.
WindowImpl* FirstWindow();

// The desktop back end (window_desktop.cpp), called by the common part on the main thread.
/// Opens SDL video. False with `why` set when it cannot.
bool DesktopInit(std::string* why);
void DesktopShutdown();
/// Makes an SDL window with its renderer and stage texture; nullptr (and a log line) on failure.
std::unique_ptr<WindowImpl> DesktopWindowMake(const WindowSpec& spec, WindowProc proc);
/// Reads SDL's events and turns them into input for the loop; answers true when it queued any.
bool DesktopPump();
/// Delivers one queued input message; false when there is none.
bool DesktopInputDispatch();
/// Uploads damage and draws each window that needs it (and open boxes).
void DesktopRender();
/// Reads back what a desktop window shows.
bool DesktopScreenRead(WindowImpl* window, const PixelRect& rect, uint8_t* out, size_t stride);
/// Reads back the whole of what a desktop window's renderer shows (menu bar and borders included), as
/// BGR24 rows of `width` pixels (tests).
bool DesktopOutputRead(Window* window, int& width, int& height, std::vector<uint8_t>& out);
/// The SDL id of a desktop window (0 for others), for tests that feed SDL events.
uint32_t DesktopWindowSdlId(Window* window);
/// The number of boxes open on the main thread (tests).
int DesktopBoxCount();
/// Whether an edit field of a dialog has the keyboard, as of the last frame drawn (tests: typed text
/// reaches a field only once it is active).
bool DesktopTextFieldActive();
/// The number of frames the dialog library has drawn (tests: to wait until something has been drawn).
int DesktopFrameCount();

}  // namespace plat::detail
