// The stage at window creation and the hooks that hand it to the modules that draw on it.
#include "shell/screen_setup.h"

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "graphics/anchors.h"
#include "graphics/background.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/picture_load.h"
#include "graphics/screen_freeze.h"
#include "graphics/sprite_anim.h"
#include "graphics/sprite_slots.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/main_window.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/scene_thread.h"
#include "shell/shell_hooks.h"
#include "shell/startup_config.h"
#include "shell/text_renderer.h"
#include "sound/bgm.h"
#include "sound/sound_slots.h"

namespace zek {

namespace {

FontRec* g_font = nullptr;     // the default font in use (the game's or ours)
FontRec* g_ownFont = nullptr;  // the one made here

int Frozen() {
  return ScreenFrozenGet();
}
bool FrozenBool() {
  return ScreenFrozenGet() != 0;
}
int Quitting() {
  return Engine().quit.load() ? 1 : 0;
}

void HooksInstall(ScreenStage& st) {
  plat::Mutex* screen = ScreenMutex();
  SlotStageSet(SlotStage{&st.surface, st.anchors, ScreenDirtySet});
  MessageStageSet(MessageStage{&st.surface, st.anchors, screen, FrozenBool});
  ScreenFreezeStageSet(ScreenFreezeStage{&st.surface, st.anchors, &st.wipe, &st.patterns, screen});

  BGHooks bg;
  bg.fill = &st.fill;
  bg.screenMutex = screen;
  bg.frozen = Frozen;
  bg.redrawPending = [] { return ScreenFreezeStateGet().redrawPending; };
  bg.freeze = ScreenFreeze;
  bg.freezeFill = ScreenFreezeFill;
  bg.unfreeze = ScreenUnfreeze;
  bg.effectRun = [](int32_t effect, int32_t time, uint32_t colour, int keep) {
    ScreenEffectRun(nullptr, static_cast<uint32_t>(effect), static_cast<uint32_t>(time), colour, keep);
  };
  bg.quitting = Quitting;
  bg.moveAnchor = [](EngineHandle sprite, int32_t anchor) { return SprtMoveAnchor(sprite, 0, anchor, 0); };
  bg.bgmName = [] {
    // The name lives in the sound table; a copy kept here stays valid for the caller.
    static thread_local std::string name;
    SoundLockHold lock;
    name = BGMStateGet().name;
    return name.empty() ? static_cast<const char*>(nullptr) : name.c_str();
  };
  bg.bgmPlay = [](plat::Window* window, int32_t volume, const char* name, int loop) {
    BGMPlay(window, volume, name, loop);
  };
  BGHooksSet(bg);

  SprtAnimHooks anim;
  anim.screenMutex = screen;
  anim.frozen = Frozen;
  anim.backgroundSprite = BGHandleGet;
  SprtAnimHooksSet(anim);
  SprtShowFnSet(SprtShow);

  PictureLoadInstall();
  MessageWindowPagesInstall();
  TextRendererInstall();
}

void HooksRemove() {
  SlotStageSet(SlotStage{});
  MessageStageSet(MessageStage{});
  ScreenFreezeStageSet(ScreenFreezeStage{});
  BGHooksSet(BGHooks{});
  SprtAnimHooksSet(SprtAnimHooks{});
}

int Fail(plat::Window* window, const std::string& text) {
  ErrorBox(window, AppTitle(), 3, 0, text);
  ScreenRelease();
  return 0;
}

}  // namespace

ScreenStage& ScreenStageGet() {
  static auto* stage = new ScreenStage;  // never destroyed: threads left running may still draw
  return *stage;
}

FontRec* ScreenFontGet() {
  return g_font;
}
void ScreenFontSet(FontRec* font) {
  g_font = font;
}

int ScreenInit(plat::Window* window) {
  ScreenStage& st = ScreenStageGet();
  if (st.made) ScreenRelease();
  int32_t w = 640, h = 480, depth = 24;
  StageSizeGet(&w, &h, &depth);

  // 1. The screen surface, black.
  if (!SurfaceCreate(window, 0x80000000u, depth, 0, 0, w, h, nullptr, 0, &st.surface)) {
    ErrorBox(window, AppTitle(), 3, 0, plat::Sjis("スクリーンを初期化できませんでした。\n"));
    return 0;
  }
  st.made = true;
  // 2. The anchors of picture placement.
  AnchorsReset(w, h);
  // 3. The transition surface and its patterns (the settings are reset with the freeze stage below).
  if (!WipeSurfaceCreate(window, 0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h), 24, &st.wipe) ||
      !WipePatternTableCreate(&st.patterns))
    return Fail(window, ErrorText(kErrResource));
  // 4. The root list: the black fill after anchor 1; after anchor 10 the tone, then the colour fill.
  DispAnchorInit(st.anchors, kRootAnchorCount);
  DispFillInit(&st.fill, 0, 0, 0, w, h, 24);
  DispObjInsertAfter(0, &st.surface, st.anchors, &st.anchors[1], &st.fill);
  DispFillInit(&st.colourFill, 0x80FFFFFFu, 0, 0, w, h, 24);
  DispObjInsertAfter(0, &st.surface, st.anchors, &st.anchors[10], &st.colourFill);
  DispToneInit(&st.tone, kDispHidden, 0, 0, w, h, nullptr);
  DispObjInsertAfter(0, &st.surface, st.anchors, &st.anchors[10], &st.tone);
  // 5. The engine tables, and the hooks that reach this stage.
  BGReset();
  SprtSlotTableClear();
  BitmapSlotTableClear();
  MessageWindowTableClear();
  Input().autoMode = false;
  SkipEnableSet(1);
  HooksInstall(st);
  // 6. The game's part.
  if (GameScreenInitFn game = GameScreenInitHookGet(); game && !game(window)) {
    ScreenRelease();
    return 0;
  }
  // 7. The default font when the game made none.
  if (!g_font) {
    plat::FontSpec spec;
    spec.height = -16;
    spec.width = 8;
    spec.weight = 400;
    spec.charSet = plat::kFontCharSetShiftJis;
    spec.outPrecision = 2;    // character precision
    spec.quality = 1;         // draft
    spec.pitchFamily = 0x31;  // fixed pitch, modern family
    spec.face = plat::Sjis("ＭＳ ゴシック");
    if (!FontCreate(window, &g_ownFont, spec, 16, 16)) return Fail(window, ErrorText(kErrResource));
    g_font = g_ownFont;
  }
  // The whole stage once, so that the first paint shows it.
  SurfaceUpdate(0, &st.surface, nullptr, st.anchors);
  return 1;
}

void ScreenRelease() {
  ScreenStage& st = ScreenStageGet();
  HooksRemove();
  if (g_ownFont) {
    if (g_font == g_ownFont) g_font = nullptr;
    FontDestroy(&g_ownFont);
  }
  if (!st.made) return;
  WipePatternTableFree(&st.patterns);
  WipeSurfaceDestroy(&st.wipe);
  SurfaceDestroy(&st.surface);
  for (DispObj& a : st.anchors) DispObjReset(&a);
  DispObjReset(&st.fill);
  DispObjReset(&st.colourFill);
  DispObjRelease(&st.tone);
  st.made = false;
}

void DataSourcesInstall() {
  const StartupConfig& cfg = StartupConfigGet();
  PictureSourceSet(ArcSetGet(kArcSetGraphic), cfg.looseFolders[kArcSetGraphic]);
  SoundKindSourceSet(kSoundBgm, ArcSetGet(kArcSetBgm), cfg.looseFolders[kArcSetBgm]);
  SoundKindSourceSet(kSoundVoice, ArcSetGet(kArcSetVoice), cfg.looseFolders[kArcSetVoice]);
  SoundKindSourceSet(kSoundSe, ArcSetGet(kArcSetSe), cfg.looseFolders[kArcSetSe]);
}

}  // namespace zek
