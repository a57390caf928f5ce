// Monitors from SDL's displays (desktop) or a list set by tests (headless), and SDL's screen-saver
// switch.
#include "platform/monitors.h"

#include <SDL.h>

#include <mutex>

#include "platform/window.h"

namespace plat {

namespace {

// The monitor list and screen-saver switch used when the back end is not Desktop; each access
// below takes m. The desktop branches ask SDL and leave this alone.
struct MonitorState {
  std::mutex m;
  std::vector<MonitorInfo> headless{{"DISPLAY1", {0, 0, 1024, 768}, {0, 0, 1024, 768}}};
  bool saverHeadless = true;
};
MonitorState& M() {
  // Never deleted, so the mutex and the list stay valid for calls made while statics are
  // destroyed.
  static auto* s = new MonitorState;
  return *s;
}

}  // namespace

std::vector<MonitorInfo> MonitorsEnumerate() {
  if (BackendGet() != Backend::Desktop) {
    std::lock_guard lk(M().m);
    return M().headless;
  }
  std::vector<MonitorInfo> out;
  const int n = SDL_GetNumVideoDisplays();
  // An SDL error gives a negative n, so the loop is skipped and the list comes back empty.
  for (int i = 0; i < n; ++i) {
    SDL_Rect r, u;
    // A display without bounds is dropped, but names follow SDL's index: if index 1 of 0 to 2
    // fails, DISPLAY1 and DISPLAY3 remain.
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = r;
    MonitorInfo info;
    info.name = "DISPLAY" + std::to_string(i + 1);
    info.rect = {r.x, r.y, r.w, r.h};
    info.work = {u.x, u.y, u.w, u.h};
    out.push_back(info);
  }
  return out;
}

void MonitorsHeadlessSet(const std::vector<MonitorInfo>& monitors) {
  std::lock_guard lk(M().m);
  M().headless = monitors;
}

bool ScreenSaverEnabledGet() {
  if (BackendGet() != Backend::Desktop) {
    std::lock_guard lk(M().m);
    return M().saverHeadless;
  }
  return SDL_IsScreenSaverEnabled() == SDL_TRUE;
}

void ScreenSaverEnable(bool enabled) {
  if (BackendGet() != Backend::Desktop) {
    std::lock_guard lk(M().m);
    M().saverHeadless = enabled;
    return;
  }
  if (enabled)
    SDL_EnableScreenSaver();
  else
    SDL_DisableScreenSaver();
}

}  // namespace plat
