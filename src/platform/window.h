// The window and its messages: a window with a procedure, our own message codes for what the window
// system delivers, Post and Send from any thread, the main loop and nested modal loops.
// Two back ends: desktop (SDL2; only the main thread touches SDL) and headless (a scripted input queue).
//
// Parameters follow the engine's stored conventions: key messages carry the Windows virtual-key code in
// wParam and the repeat count in bits 0-15 of lParam (bit 30 set when the key was already down); mouse
// messages carry client coordinates x | (y << 16) in lParam and the button/modifier state in wParam
// (MouseState*); the wheel carries its signed delta (multiples of 120) in the high 16 bits of wParam.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

/// What the window system delivers. Engine codes (0x400 and up, as 0x1400) are passed as Msg(code).
enum class Msg : uint32_t {
  None = 0,
  Create,          // the window exists; answer -1 to refuse creation
  Destroy,         // the window is going
  Size,            // wParam SizeKind, lParam width | (height << 16) of the client area
  Activate,        // wParam 1 active, 0 inactive; lParam 1 when minimised
  ActivateApp,     // wParam 1 when the program became active, 0 when another did
  Paint,           // the client area must be re-presented
  Close,           // the user (or Post) asks to close; DefaultProc destroys the window
  EraseBackground,
  KeyDown,
  KeyUp,
  SysKeyDown,
  SysKeyUp,
  MouseMove,
  LButtonDown,
  LButtonUp,
  LButtonDblClk,
  RButtonDown,
  RButtonUp,
  RButtonDblClk,
  MButtonDown,
  MButtonUp,
  MButtonDblClk,
  XButtonDown,  // extra mouse buttons: the button (1 or 2) in the high 16 bits of wParam
  XButtonUp,
  XButtonDblClk,
  MouseWheel,
  NonClientMouse,  // a mouse event outside the client area
  EnterMenuLoop,
  ExitMenuLoop,
  Command,         // menu command: id in the low 16 bits of wParam
  SetCursor,       // lParam 1 when the pointer is in the client area
  DisplayChange,
  Quit,            // ends RunMainLoop with wParam as exit code (never reaches a procedure)
  FirstEngineCode = 0x400,
};

constexpr Msg EngineMsg(uint32_t code) { return static_cast<Msg>(code); }

/// Bits of wParam on mouse messages.
enum MouseState : uint32_t { MouseLeft = 1, MouseRight = 2, MouseShift = 4, MouseCtrl = 8, MouseMiddle = 16 };
/// wParam of Msg::Size.
enum class SizeKind : uint32_t { Restored = 0, Minimised = 1, Maximised = 2 };

class Window;
/// A window procedure: answers the message. Called on the main thread only.
using WindowProc = std::function<intptr_t(Window& window, Msg msg, uintptr_t wParam, intptr_t lParam)>;

/// What a window is made with.
struct WindowSpec {
  std::string titleSjis;   // the caption, Shift-JIS
  int clientWidth = 640;   // client area in pixels
  int clientHeight = 480;
  int x = -1, y = -1;      // position; -1 centres on the desktop
  bool visible = true;
};

/// The back end in use. Chosen once, before the first window.
enum class Backend { Headless, Desktop };

/// Chooses the back end: Headless when asked, when KEST_HEADLESS=1, or when there is no display (then
/// `*why` says so). Must be called on the main thread before anything else of this header.
Backend BackendInit(bool wantHeadless, std::string* why = nullptr);
Backend BackendGet();
/// Releases the back end (after the last window).
void BackendShutdown();
/// True on the thread that called BackendInit.
bool IsMainThread();

/// A top-level window. Created and destroyed on the main thread; Post, Send and the title, shadow
/// buffer and message boxes may be used from any thread.
class Window {
 public:
  /// Makes the window and sends it Msg::Create; nullptr when that answers -1 or the back end fails.
  static Window* Create(const WindowSpec& spec, WindowProc proc);
  virtual ~Window() = default;

  /// Queues a message for the main thread. Any thread. False once the window is destroyed.
  virtual bool Post(Msg msg, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
  /// Delivers a message and waits for the procedure's answer. On the main thread the procedure runs at
  /// once; on another thread the main thread serves it in its loop or in any nested modal loop. Answers
  /// 0 when the window is gone.
  virtual intptr_t Send(Msg msg, uintptr_t wParam = 0, intptr_t lParam = 0) = 0;
  /// Replaces the procedure (the game puts its own in front). Main thread.
  virtual void ProcSet(WindowProc proc) = 0;
  /// Sets the caption (Shift-JIS). Any thread.
  virtual void TitleSet(std::string_view sjis) = 0;
  virtual std::string TitleGet() const = 0;
  /// Resizes the client area. Main thread.
  virtual void ClientSizeSet(int width, int height) = 0;
  virtual void ClientSizeGet(int& width, int& height) const = 0;
  /// Full screen on or off: on covers the monitor the window is on. Main thread.
  virtual bool FullScreenSet(bool on) = 0;
  /// Moves the window's top left corner to (x, y) on the desktop; reads it back. Main thread.
  virtual void PositionSet(int x, int y) {}
  virtual void PositionGet(int& x, int& y) const { x = y = 0; }
  /// Destroys the window (Msg::Destroy is delivered first). Main thread.
  virtual void Destroy() = 0;
  virtual bool Destroyed() const = 0;
};

/// The default handling: Close destroys the window; everything else answers 0.
intptr_t DefaultProc(Window& window, Msg msg, uintptr_t wParam, intptr_t lParam);

/// Posts Msg::Quit with an exit code. Any thread.
void QuitPost(int exitCode);
/// The main loop: serves posted and sent messages and the back end's events until Msg::Quit; answers
/// its exit code. Main thread.
int RunMainLoop();
/// A nested loop on the main thread (modal boxes, dialogs, waiting for a thread): serves messages and
/// sent messages until `done()` is true, checking every `pollMs` milliseconds. A Quit seen here is kept
/// for the outer loop. Main thread.
void RunModalLoop(const std::function<bool()>& done, uint32_t pollMs = 1);

/// Scripted input (both back ends deliver it): queues a message as if the window system had delivered it
/// to the first window, after `delayMs` of the clock since the previous scripted one. Any thread.
void HeadlessInputPush(Msg msg, uintptr_t wParam = 0, intptr_t lParam = 0, uint32_t delayMs = 0);
/// Headless input: a left click at client (x, y) (move, down, up).
void HeadlessClick(int x, int y, uint32_t delayMs = 0);
/// Headless input: a key press and release (virtual-key code).
void HeadlessKey(uint32_t vk, uint32_t delayMs = 0);

}  // namespace plat
