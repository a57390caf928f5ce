// The debug overlay thread: it only reads (the position under the scenario lock, the debug values) and
// draws its lines over the window's picture as a window's own drawing would, until the next paint.
#include "game/debug_overlay.h"

#include <cstdio>
#include <memory>

#include "base/engine_state.h"
#include "game/game_dialogs.h"
#include "game/game_window.h"
#include "platform/glyphs.h"
#include "platform/present.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "scenario/scn_machine.h"

namespace kest {

namespace {

// Runs a worker thread that collects a few status lines about every 100 ms and draws them straight
// onto the window's presented picture. DebugOverlayToggle starts and ends it through one shared
// Overlay, which holds the thread, its stop flag and a wake event. DebugOverlayThread takes its
// text from DebugOverlayLines and hands each line to LineDraw. GameDialogsInstall puts the toggle,
// with the font and key dialogs, into the game's dialog hooks.
constexpr uint32_t kStepMs = 100;
constexpr uint32_t kStopWaitMs = 5000;

struct Overlay {
  std::unique_ptr<plat::Thread> thread;
  std::atomic<bool> stop{false};
  plat::Event wake{true, false};
};
// Allocated once and never freed, so a thread that outlives the wait in DebugOverlayToggle still
// finds its flag and event.
Overlay& O() {
  static auto* o = new Overlay;
  return *o;
}

// `first` must leave five slots in the ten-entry table, so 5 is the highest start. Each slot is
// loaded on its own, not as one snapshot.
std::string Line(const char* f, const std::array<std::atomic<int32_t>, 10>& v, int first) {
  char buf[128];
  std::snprintf(buf, sizeof buf, f, v[first].load(), v[first + 1].load(), v[first + 2].load(),
                v[first + 3].load(), v[first + 4].load());
  return buf;
}

// Draws one line black on white (a window's default text colours) at (x, y).
void LineDraw(plat::ShadowBuffer& sb, plat::GlyphFont& font, int x, int y, const std::string& text) {
  // Eight pixels per byte also fits double-byte characters, two bytes for 16 pixels: one kanji
  // plus "AB" is 4 bytes, 32 pixels.
  const int w = static_cast<int>(text.size()) * 8, h = 16;
  if (w <= 0) return;
  const size_t stride = static_cast<size_t>(w) * 3;
  std::vector<uint8_t> px(stride * h, 0xFF);
  int pen = 0;
  for (size_t i = 0; i < text.size();) {
    // A lead byte at the very end has no partner and is taken as a single-byte code.
    const bool dbl = plat::SjisIsLead(text[i]) && i + 1 < text.size();
    const uint32_t code = dbl ? (static_cast<uint8_t>(text[i]) << 8) | static_cast<uint8_t>(text[i + 1])
                              : static_cast<uint8_t>(text[i]);
    GlyphDraw(font, code, px.data(), stride, w, h, pen, 0, 0x000000);
    pen += dbl ? 16 : 8;
    i += dbl ? 2 : 1;
  }
  sb.Blit(x, y, w, h, px.data(), stride);
}

}  // namespace

std::array<std::atomic<int32_t>, 10>& DebugValueTable() {
  static auto* t = new std::array<std::atomic<int32_t>, 10>{};
  return *t;
}

std::vector<std::string> DebugOverlayLines() {
  std::vector<std::string> lines;
  const uint32_t held = zek::ScnLock();
  if (held == plat::kWaitDone) {
    if (zek::ScnDataBlock()) {
      char buf[512];
      const char* file = zek::ScnFileName();
      const char* source = zek::ScnSourceName();
      std::snprintf(buf, sizeof buf, "%s ( %s , %d )   ", file ? file : "", source ? source : "",
                    zek::ScnSourceLine());
      lines.push_back(buf);
    }
    zek::ScnUnlock(held);
  }
  const auto& v = DebugValueTable();
  lines.push_back(Line("Debug = %d ,%d ,%d ,%d ,%d   ", v, 0));
  lines.push_back(Line("Debug = %d ,%d ,%d ,%d ,%d   ", v, 5));
  return lines;
}

void DebugOverlayThread(plat::Window* window) {
  plat::FontSpec spec;
  spec.height = 16;
  spec.width = 8;
  spec.face = plat::Sjis("ＭＳ ゴシック");
  std::unique_ptr<plat::GlyphFont> font = plat::GlyphFont::Create(spec);
  Overlay& o = O();
  while (!o.stop.load() && !zek::Engine().quit.load()) {
    plat::ShadowBuffer* sb = plat::PresentBuffer(window);
    if (font && sb) {
      int y = 16;
      for (const std::string& line : DebugOverlayLines()) {
        LineDraw(*sb, *font, 10, y, line);
        y += 16;
      }
    }
    o.wake.Wait(kStepMs);
  }
}

bool DebugOverlayRunning() {
  return O().thread && O().thread->Running();
}

void DebugOverlayToggle(plat::Window* window) {
  Overlay& o = O();
  if (DebugOverlayRunning()) {
    // The flag goes up before the event, so the woken thread finds it set at its loop test.
    o.stop = true;
    o.wake.Set();
    if (!o.thread->Join(kStopWaitMs)) {
      plat::LogLine("kest: the debug overlay did not stop; left running");
      o.thread.release();  // never killed: it ends on its own at the quit flag
    }
    o.thread.reset();
    if (window) window->Post(plat::Msg::Paint);
    return;
  }
  // Both may still be set from the previous stop; with the flag up, a new thread would end before
  // drawing anything.
  o.stop = false;
  o.wake.Reset();
  o.thread = std::make_unique<plat::Thread>();
  // A failed start drops the object, so the next toggle tries afresh.
  if (!o.thread->Start([window] { DebugOverlayThread(window); })) o.thread.reset();
}

void GameDialogsInstall() {
  GameDialogHooks hooks;
  hooks.font = [](plat::Window* w) { FontDialogRun(w); };
  hooks.keys = [](plat::Window* w) { KeyDialogRun(w); };
  hooks.overlayToggle = DebugOverlayToggle;
  GameDialogHooksSet(hooks);
}

}  // namespace kest
