// Laying out and drawing a 3-line message into a 640 x 72 message window (plain shaded and smooth with
// shadow), with recording and no delays, as the page redraw and skipped output do it.
#include <benchmark/benchmark.h>

#include <string>

#include "base/engine_state.h"
#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/text_markup.h"
#include "shell/text_renderer.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 72;  // three lines of 24-pixel text

zek::FontRec* FontMake(int size) {
  plat::FontSpec spec;
  spec.height = -size;
  spec.width = size / 2;
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = plat::Sjis("ＭＳ ゴシック");
  zek::FontRec* f = nullptr;
  zek::FontCreate(nullptr, &f, spec, size, size);
  return f;
}

// A created window of the table, as the creation module leaves it (without a display list).
uint32_t WindowMake(zek::FontRec* font, bool smooth) {
  using namespace zek;
  const uint32_t handle = MessageWindowAlloc(nullptr);
  MessageWindowRec* r = MessageWindowLock(nullptr, handle);
  if (!r) return 0;
  BitmapCreate(0, 24, kWidth + 16, kHeight + 16, nullptr, 0, &r->textPicture);
  r->x = 80, r->y = 400, r->width = kWidth, r->height = kHeight;
  r->wholeArea = r->textArea = DispRect{0, 0, kWidth, kHeight};
  r->cellWidth = r->cellHeight = r->charPitch = r->linePitch = 24;
  r->font = font;
  r->bufferCapacity = MessageBufferFirstSize(r);
  r->buffer = plat::MemAlloc(12 * size_t{r->bufferCapacity});
  r->flags |= kMsgWinCreated | kMsgWinHorizontal;
  if (smooth) {
    MaskCreate(&r->textMask, kWidth + 16, kHeight + 16, 0);
    MaskCreate(&r->shadowMask, kWidth + 16, kHeight + 16, 0);
    r->flags |= kMsgWinSmooth | kMsgWinShadow | kMsgWinTextMask | kMsgWinShadowObj;
  }
  TextShadeMake(r->shade, 0xFFFFFF, 0);
  r->shown = 1;
  MessageWindowUnlock(r);
  return handle;
}

void BM_MessageThreeLines(benchmark::State& state) {
  const bool smooth = state.range(0) != 0;
  zek::EngineStateReset();
  zek::MessageWindowTableClear();
  zek::FontRec* font = FontMake(24);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  const uint32_t h = WindowMake(font, smooth);
  const std::string text = plat::Sjis(
      "「吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
      "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。」");
  int64_t chars = 0;
  for (auto _ : state) {
    zek::MessageWindowRec& r = zek::MessageWindowTableGet().slots[h & 0xFFFF];
    r.bufferCount = 0;
    int32_t units = 0;
    const char* end = zek::MessageDraw(nullptr, h, 0, 0, 0, 24, 24, text.c_str(), &units, 0, 0, 1);
    benchmark::DoNotOptimize(end);
    chars += units / 2;
  }
  state.counters["chars"] = benchmark::Counter(static_cast<double>(chars), benchmark::Counter::kIsRate);
  // Freed by hand: the window has no display objects to take apart.
  zek::MessageWindowRec& r = zek::MessageWindowTableGet().slots[h & 0xFFFF];
  zek::BitmapFree(&r.textPicture);
  zek::MaskFree(&r.textMask);
  zek::MaskFree(&r.shadowMask);
  plat::MemFree(r.buffer);
  r.buffer = 0;
  r.flags &= ~zek::kMsgWinCreated;
  zek::MessageWindowFree(nullptr, h);
  zek::FontDestroy(&font);
}
BENCHMARK(BM_MessageThreeLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
