// The window service's common part: the choice of back end, the main thread's queues (posted messages,
// sent calls, scripted input), the main and modal loops, and the headless window.
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/window_internal.h"

namespace plat {

namespace {
using detail::WindowImpl;

struct Posted {
  WindowImpl* window;  // nullptr for Quit
  Msg msg;
  uintptr_t wParam;
  intptr_t lParam;
};

// A call waiting for the main thread; the caller waits on `cv` until `finished`.
struct PendingCall {
  std::function<void()> fn;
  WindowImpl* window = nullptr;
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  bool ran = false;
};

struct Scripted {
  Msg msg;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t delayMs;
};

struct Core {
  std::mutex m;  // everything below except `windows`
  std::condition_variable cv;
  uint64_t serial = 0;  // counts what was queued, so that a wait sees work queued after it looked
  std::deque<Posted> posts;
  std::deque<std::shared_ptr<PendingCall>> calls;
  std::deque<Scripted> script;
  uint32_t scriptBase = 0;  // when the head of the script began to count its delay
  bool quitPending = false;
  int quitCode = 0;
  bool inited = false;
  std::atomic<Backend> backend{Backend::Headless};
  std::atomic<std::thread::id> mainThread{};
  std::vector<std::unique_ptr<WindowImpl>> windows;  // main thread only; kept until BackendShutdown
};

// Never destroyed, so that threads still running at exit find it intact.
Core& C() {
  static Core* core = new Core;
  return *core;
}

void Finish(const std::shared_ptr<PendingCall>& call, bool ran) {
  std::lock_guard lk(call->m);
  call->finished = true;
  call->ran = ran;
  call->cv.notify_all();
}

// Serves every queued call; true when it served any.
bool CallsServe() {
  Core& c = C();
  bool any = false;
  for (;;) {
    std::shared_ptr<PendingCall> call;
    {
      std::lock_guard lk(c.m);
      if (c.calls.empty()) break;
      call = c.calls.front();
      c.calls.pop_front();
    }
    any = true;
    bool ran = false;
    if (!(call->window && call->window->Destroyed())) {
      try {
        call->fn();
        ran = true;
      } catch (...) {
        LogLine("plat: a call served on the main thread threw an exception");
      }
    }
    Finish(call, ran);
  }
  return any;
}

// Milliseconds of the clock until the head of the script is due; kInfinite when the script is empty.
uint32_t ScriptRemainingLocked(Core& c) {
  if (c.script.empty()) return kInfinite;
  const uint32_t elapsed = Clock::Tick() - c.scriptBase;
  const uint32_t delay = c.script.front().delayMs;
  return elapsed >= delay ? 0 : delay - elapsed;
}

// One round of a loop: serves the sent calls, then one posted message, else one input message.
// True when it did something.
bool Step() {
  Core& c = C();
  const bool desktop = c.backend.load() == Backend::Desktop;
  bool did = CallsServe();
  for (size_t i = 0; i < c.windows.size(); ++i) c.windows[i]->TitleApplyPending();
  if (desktop) detail::DesktopPump();

  Posted p{};
  bool havePost = false;
  {
    std::lock_guard lk(c.m);
    if (!c.posts.empty()) {
      p = c.posts.front();
      c.posts.pop_front();
      havePost = true;
    }
  }
  if (havePost) {
    if (p.msg == Msg::Quit) {
      std::lock_guard lk(c.m);
      c.quitPending = true;
      c.quitCode = static_cast<int>(p.wParam);
    } else if (!p.window->Destroyed()) {
      p.window->Call(p.msg, p.wParam, p.lParam);
    }
    if (desktop) detail::DesktopRender();
    return true;
  }
  if (desktop && detail::DesktopInputDispatch()) {
    detail::DesktopRender();
    return true;
  }

  Scripted s{};
  bool due = false;
  {
    std::lock_guard lk(c.m);
    if (ScriptRemainingLocked(c) == 0) {
      s = c.script.front();
      c.script.pop_front();
      c.scriptBase = Clock::Tick();
      due = true;
    }
  }
  if (due) {
    if (WindowImpl* w = detail::FirstWindow()) w->Call(s.msg, s.wParam, s.lParam);
    did = true;
  }
  if (desktop) detail::DesktopRender();
  return did;
}

// Waits for something to do: wakes early when anything is queued after `seen`. `clockMs` is how long
// the clock may run on (kInfinite: as long as it takes). A clock that did not move while we waited in
// real time is a virtual one, which only moves when slept: then it is slept for `clockMs` at once.
void Wait(uint64_t seen, uint32_t clockMs) {
  Core& c = C();
  const bool desktop = c.backend.load() == Backend::Desktop;
  const uint32_t cap = desktop ? 2 : (clockMs == kInfinite ? 50 : 10);  // desktop polls SDL
  const uint32_t realMs = clockMs < cap ? clockMs : cap;
  const uint32_t before = Clock::Tick();
  bool woke;
  {
    std::unique_lock lk(c.m);
    woke = c.cv.wait_for(lk, std::chrono::milliseconds(realMs), [&] { return c.serial != seen; });
  }
  if (!woke && clockMs != kInfinite && Clock::Tick() == before) Clock::Sleep(clockMs);
}

void QueueNotify(Core& c) {
  ++c.serial;
  c.cv.notify_all();
}

}  // namespace

namespace detail {

WindowImpl::WindowImpl(const WindowSpec& spec, WindowProc proc)
    : title_(spec.titleSjis),
      width_(spec.clientWidth < 1 ? 1 : spec.clientWidth),
      height_(spec.clientHeight < 1 ? 1 : spec.clientHeight),
      x_(spec.x < 0 ? 0 : spec.x),
      y_(spec.y < 0 ? 0 : spec.y),
      proc_(std::make_shared<WindowProc>(std::move(proc))) {
  shadow_.Resize(width_, height_);
}

bool WindowImpl::Post(Msg msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == Msg::Quit) {
    QuitPost(static_cast<int>(wParam));
    return true;
  }
  Core& c = C();
  std::lock_guard lk(c.m);
  if (!c.inited || Destroyed()) return false;
  c.posts.push_back({this, msg, wParam, lParam});
  QueueNotify(c);
  return true;
}

intptr_t WindowImpl::Send(Msg msg, uintptr_t wParam, intptr_t lParam) {
  if (Destroyed()) return 0;
  if (IsMainThread()) return Call(msg, wParam, lParam);
  intptr_t result = 0;
  MainThreadCall([&] { result = Call(msg, wParam, lParam); }, this);
  return result;
}

void WindowImpl::ProcSet(WindowProc proc) {
  proc_ = std::make_shared<WindowProc>(std::move(proc));
}

void WindowImpl::TitleSet(std::string_view sjis) {
  {
    std::lock_guard lk(m_);
    title_.assign(sjis);
  }
  if (IsMainThread()) {
    titleDirty_ = true;
    TitleApplyPending();
  } else {
    titleDirty_ = true;
    LoopWake();
  }
}

std::string WindowImpl::TitleGet() const {
  std::lock_guard lk(m_);
  return title_;
}

void WindowImpl::TitleApplyPending() {
  if (!titleDirty_.exchange(false) || Destroyed()) return;
  std::string t;
  {
    std::lock_guard lk(m_);
    t = title_;
  }
  BackendTitleApply(t);
}

void WindowImpl::ClientSizeSet(int width, int height) {
  if (!IsMainThread() || Destroyed()) return;
  const int w = width < 1 ? 1 : (width > 16384 ? 16384 : width);
  const int h = height < 1 ? 1 : (height > 16384 ? 16384 : height);
  {
    std::lock_guard lk(m_);
    width_ = w;
    height_ = h;
  }
  shadow_.Resize(w, h);
  BackendResize(w, h);
  Call(Msg::Size, static_cast<uintptr_t>(SizeKind::Restored), (w & 0xFFFF) | ((h & 0xFFFF) << 16));
}

void WindowImpl::ClientSizeGet(int& width, int& height) const {
  std::lock_guard lk(m_);
  width = width_;
  height = height_;
}

bool WindowImpl::FullScreenSet(bool on) {
  if (!IsMainThread() || Destroyed()) return false;
  if (!BackendFullScreen(on)) return false;
  fullScreen_ = on;
  return true;
}

void WindowImpl::PositionSet(int x, int y) {
  if (!IsMainThread() || Destroyed()) return;
  {
    std::lock_guard lk(m_);
    x_ = x;
    y_ = y;
  }
  BackendMove(x, y);
}

void WindowImpl::PositionGet(int& x, int& y) const {
  if (BackendPositionGet(x, y)) return;
  std::lock_guard lk(m_);
  x = x_;
  y = y_;
}

void WindowImpl::Destroy() {
  if (!IsMainThread() || Destroyed() || destroying_) return;
  destroying_ = true;
  Call(Msg::Destroy, 0, 0);
  destroyed_ = true;
  std::vector<std::shared_ptr<PendingCall>> dropped;
  {
    Core& c = C();
    std::lock_guard lk(c.m);
    std::erase_if(c.posts, [this](const Posted& p) { return p.window == this; });
    for (auto it = c.calls.begin(); it != c.calls.end();) {
      if ((*it)->window == this) {
        dropped.push_back(*it);
        it = c.calls.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& call : dropped) Finish(call, false);
  MenuBarSet(this, nullptr);
  BackendDestroy();
}

intptr_t WindowImpl::Call(Msg msg, uintptr_t wParam, intptr_t lParam) {
  if (Destroyed()) return 0;
  const std::shared_ptr<WindowProc> proc = proc_;  // the procedure may replace itself while it runs
  if (!proc || !*proc) return DefaultProc(*this, msg, wParam, lParam);
  return (*proc)(*this, msg, wParam, lParam);
}

bool MainThreadCall(const std::function<void()>& fn, WindowImpl* window) {
  if (IsMainThread()) {
    if (window && window->Destroyed()) return false;
    fn();
    return true;
  }
  Core& c = C();
  auto call = std::make_shared<PendingCall>();
  call->fn = fn;
  call->window = window;
  {
    std::lock_guard lk(c.m);
    if (!c.inited || (window && window->Destroyed())) return false;
    c.calls.push_back(call);
    QueueNotify(c);
  }
  std::unique_lock lk(call->m);
  call->cv.wait(lk, [&] { return call->finished; });
  return call->ran;
}

void LoopWake() {
  Core& c = C();
  std::lock_guard lk(c.m);
  QueueNotify(c);
}

size_t PendingSendCount() {
  Core& c = C();
  std::lock_guard lk(c.m);
  return c.calls.size();
}

WindowImpl* FirstWindow() {
  for (auto& w : C().windows)
    if (!w->Destroyed()) return w.get();
  return nullptr;
}

}  // namespace detail

namespace {
// The in-memory window: the common behaviour, nothing shown.
class HeadlessWindow : public WindowImpl {
 public:
  using WindowImpl::WindowImpl;
  bool BackendShow() override {
    Call(Msg::ActivateApp, 1, 0);
    Call(Msg::Activate, 1, 0);
    Post(Msg::Paint, 0, 0);
    return true;
  }
};
}  // namespace

Backend BackendInit(bool wantHeadless, std::string* why) {
  Core& c = C();
  if (c.inited) BackendShutdown();
  std::string reason;
  const char* env = std::getenv("KEST_HEADLESS");
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wantHeadless) {
    reason = "headless mode was asked for";
  } else if (env && std::string_view(env) == "1") {
    reason = "KEST_HEADLESS=1 is set";
  } else if ((!display || !*display) && (!wayland || !*wayland)) {
    reason = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  } else {
    std::string err;
    if (!detail::DesktopInit(&err)) reason = "SDL cannot open video: " + err;
  }
  const Backend b = reason.empty() ? Backend::Desktop : Backend::Headless;
  {
    std::lock_guard lk(c.m);
    c.backend = b;
    c.mainThread = std::this_thread::get_id();
    c.inited = true;
    c.quitPending = false;
  }
  if (why) *why = reason;
  return b;
}

Backend BackendGet() {
  return C().backend.load();
}

void BackendShutdown() {
  Core& c = C();
  if (!c.inited || !IsMainThread()) return;
  for (size_t i = c.windows.size(); i-- > 0;) c.windows[i]->Destroy();
  std::deque<std::shared_ptr<PendingCall>> calls;
  {
    std::lock_guard lk(c.m);
    calls.swap(c.calls);
    c.posts.clear();
    c.script.clear();
    c.quitPending = false;
    c.inited = false;
  }
  for (auto& call : calls) Finish(call, false);
  c.windows.clear();
  if (c.backend.load() == Backend::Desktop) detail::DesktopShutdown();
  c.backend = Backend::Headless;
  c.mainThread = std::thread::id{};
}

bool IsMainThread() {
  return C().mainThread.load() == std::this_thread::get_id();
}

Window* Window::Create(const WindowSpec& spec, WindowProc proc) {
  Core& c = C();
  if (!c.inited || !IsMainThread()) {
    LogLine("plat: a window can only be made on the main thread after BackendInit");
    return nullptr;
  }
  std::unique_ptr<WindowImpl> made;
  if (c.backend.load() == Backend::Desktop)
    made = detail::DesktopWindowMake(spec, std::move(proc));
  else
    made = std::make_unique<HeadlessWindow>(spec, std::move(proc));
  if (!made) return nullptr;
  WindowImpl* w = made.get();
  c.windows.push_back(std::move(made));
  if (w->Call(Msg::Create, 0, 0) == -1) {
    w->Destroy();
    return nullptr;
  }
  int width, height;
  w->ClientSizeGet(width, height);
  w->Call(Msg::Size, static_cast<uintptr_t>(SizeKind::Restored),
          (width & 0xFFFF) | ((height & 0xFFFF) << 16));
  if (spec.visible && !w->Destroyed()) w->BackendShow();
  return w->Destroyed() ? nullptr : w;
}

intptr_t DefaultProc(Window& window, Msg msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == Msg::Close) window.Destroy();
  return 0;
}

void QuitPost(int exitCode) {
  Core& c = C();
  std::lock_guard lk(c.m);
  c.posts.push_back({nullptr, Msg::Quit, static_cast<uintptr_t>(static_cast<uint32_t>(exitCode)), 0});
  QueueNotify(c);
}

int RunMainLoop() {
  Core& c = C();
  if (!IsMainThread()) return -1;
  for (;;) {
    uint64_t seen;
    uint32_t remaining;
    {
      std::lock_guard lk(c.m);
      if (c.quitPending) {
        c.quitPending = false;
        return c.quitCode;
      }
      seen = c.serial;
    }
    if (Step()) continue;
    {
      std::lock_guard lk(c.m);
      if (c.quitPending) continue;
      remaining = ScriptRemainingLocked(c);
    }
    Wait(seen, remaining);
  }
}

void RunModalLoop(const std::function<bool()>& done, uint32_t pollMs) {
  Core& c = C();
  if (!IsMainThread()) {
    while (!done()) Clock::Sleep(pollMs);
    return;
  }
  for (;;) {
    if (done()) return;
    uint64_t seen;
    {
      std::lock_guard lk(c.m);
      seen = c.serial;
    }
    if (Step()) continue;
    if (done()) return;
    uint32_t ms;
    {
      std::lock_guard lk(c.m);
      const uint32_t remaining = ScriptRemainingLocked(c);
      ms = remaining < pollMs ? remaining : pollMs;
    }
    Wait(seen, ms);
  }
}

void HeadlessInputPush(Msg msg, uintptr_t wParam, intptr_t lParam, uint32_t delayMs) {
  Core& c = C();
  std::lock_guard lk(c.m);
  if (c.script.empty()) c.scriptBase = Clock::Tick();
  c.script.push_back({msg, wParam, lParam, delayMs});
  QueueNotify(c);
}

void HeadlessClick(int x, int y, uint32_t delayMs) {
  const intptr_t pos = detail::MouseParam(x, y);
  HeadlessInputPush(Msg::MouseMove, 0, pos, delayMs);
  HeadlessInputPush(Msg::LButtonDown, MouseLeft, pos, 0);
  HeadlessInputPush(Msg::LButtonUp, 0, pos, 0);
}

void HeadlessKey(uint32_t vk, uint32_t delayMs) {
  HeadlessInputPush(Msg::KeyDown, vk, detail::KeyParam(false, false, false), delayMs);
  HeadlessInputPush(Msg::KeyUp, vk, detail::KeyParam(true, true, false), 0);
}

}  // namespace plat
