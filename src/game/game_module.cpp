// The game module's life-cycle hooks: installation into the engine, start-up of its globals, the stage
// size and its mutexes, its part of the screen set-up (settings, fonts, glyph strips) and its shutdown.
#include "game/game_module.h"
#include "game/game_dialogs.h"

#include <cstdio>
#include <cstring>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "game/game_config.h"
#include "game/game_dispatch.h"
#include "game/game_pending.h"
#include "game/game_scenes.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "game/game_window.h"
#include "game/key_assign.h"
#include "game/message_hook.h"
#include "game/message_layout.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/picture_load.h"
#include "map/map_info.h"
#include "platform/glyphs.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scenario/cmd_handler.h"
#include "scenario/scenario_host.h"
#include "shell/display_menu.h"
#include "shell/glyph_font.h"
#include "shell/settings_file.h"
#include "shell/shell_hooks.h"
#include "shell/startup_config.h"
#include "sound/sound_slots.h"

namespace kest {

namespace {

using plat::Sjis;

constexpr const char* kGameSourcePath = "kest\\kest";
constexpr int32_t kDefaultStageWidth = 800, kDefaultStageHeight = 600;
constexpr int32_t kStageSideMax = 4096;
constexpr uint32_t kGlyphStripKind = 3;

int AllowEverySound(plat::Window*, zek::SoundPlayRequest*) {
  return 1;
}

void Trace(const char* format, int32_t a, int32_t b) {
  char line[128];
  std::snprintf(line, sizeof line, format, a, b);
  zek::DebugTrace(line);
}

// A glyph font of the game's kind: fixed-pitch modern family, Shift-JIS, cells of height x height.
int FontMake(plat::Window* window, zek::FontRec** font, const std::string& face, int32_t height) {
  plat::FontSpec spec;
  spec.height = -height;
  spec.width = height / 2;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.outPrecision = 2;   // character output precision
  spec.clipPrecision = 1;  // character clip precision
  spec.quality = 1;        // draft quality
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = face;
  return zek::FontCreate(window, font, spec, height, height);
}

// Loads an optional glyph strip into a kind-3 bitmap slot; a strip without a whole cell is released.
void GlyphStripLoad(plat::Window* window, const char* name, int withMask, uint32_t* slot, int32_t* count) {
  *slot = zek::BitmapSlotCreate(window, zek::kPictureSilent, 0, kGlyphStripKind, name, withMask);
  *count = 0;
  if (!*slot) return;
  const zek::BitmapSlot* s = zek::BitmapSlotGet(*slot);
  *count = s ? s->width / kGlyphStripCell : 0;
  if (*count == 0) {
    zek::BitmapSlotRelease(*slot);
    *slot = 0;
  }
}

void GlyphStripsRelease() {
  GameState& g = G();
  for (uint32_t* slot : {&g.glyphStrip, &g.glyphStrip2}) {
    if (*slot) zek::BitmapSlotRelease(*slot);
    *slot = 0;
  }
  g.glyphCount = g.glyphCount2 = 0;
}

void FontsFree() {
  GameState& g = G();
  for (zek::FontRec** f : {&g.systemFont, &g.messageFont, &g.smallFont, &g.nameFont})
    if (*f) zek::FontDestroy(f);
}

}  // namespace

GameState& G() {
  static GameState state;
  return state;
}

int32_t StartModeGet() {
  return G().startMode.load();
}
void StartModeSet(int32_t mode) {
  G().startMode = mode;
}

void GameModuleInstall() {
  GameConfigApply();
  zek::ScenarioGameHooks hooks;
  hooks.init = GameInit;
  hooks.exit = GameExit;
  hooks.runStart = GameRunStartReset;
  hooks.runEnd = GameRunEndReset;
  zek::ScenarioGameHooksSet(hooks);
  // The font and key dialogs and the debug overlay behind the game window's menu items and F7.
  GameDialogsInstall();
  // The map reads its pictures through the picture loader.
  zek::MapHooksGet().pictureRead = zek::BitmapFileRead;
}

int GameInit() {
  GameState& g = G();
  g.startMode = kStartBoot;
  g.facePending = false;
  g.pendingFace.clear();
  g.pendingAttr = -1;
  g.glyphStrip = g.glyphStrip2 = 0;
  g.glyphCount = g.glyphCount2 = 0;
  g.slotInfoVersion = 1;
  g.fontSizeMode = 2;
  // No layout until the first mode is set: windows of an earlier start belong to a cleared table.
  MessageLayoutForget();
  g.selectText = 0xFFFFFF;
  g.selectBack = 0;
  g.saveLoadMenuMode = 1;
  g.sysPermit = 0;
  g.motionChoiceCount = 0;
  SaveLiveReset();

  GameOptions& o = GameOptionsGet();
  o = GameOptions{};
  o.textAttr = kMenuAttrFast;
  o.face = GameConfigGet().defaultFontFace;
  o.keys = KeyAssignDefaults();

  zek::Engine().flags.fetch_or(zek::kEngineMovieVolume);
  ActionRequestReset();
  zek::GameWndProcSet(GameWndProc);
  zek::SceneEntryHookSet(GameSceneEntryGet);
  zek::GameScreenInitHookSet(GameScreenInit);
  zek::MessageEventHookSet(MessageEventHook);
  zek::MapInit();
  return 1;
}

int32_t GameWindowSetup(plat::Window* window) {
  int32_t width = kDefaultStageWidth, height = kDefaultStageHeight;
  zek::BitmapImage base;
  int32_t w = 0, h = 0;
  if (zek::BitmapFileRead(window, zek::kPictureSilent, &base, "_BGBASE", &w, &h) == 1) {
    zek::BitmapFree(&base);
    if (w > 0 && h > 0 && w <= kStageSideMax && h <= kStageSideMax) {
      width = w;
      height = h;
    } else {
      Trace("_BGBASE %d x %d refused as a stage size", w, h);
    }
  }
  Trace("Set StageSize %d x %d", width, height);
  zek::StageSizeSet(width, height, 24);
  zek::MapStageSizeSet(width, height);

  // The game's menu bar takes the place of the engine's.
  plat::Menu* menu = GameMenuBuild();
  if (!menu) {
    zek::InternalErrorBox(window, __LINE__, kGameSourcePath, zek::ErrorText(0x1012));
    return -1;
  }
  if (plat::Menu* old = zek::MainMenuGet()) plat::MenuDestroy(old);
  zek::MainMenuSet(menu);

  GameState& g = G();
  g.fontMutex = std::make_unique<plat::Mutex>();
  g.saveMutex = std::make_unique<plat::Mutex>();
  g.attrMutex = std::make_unique<plat::Mutex>();
  // The block is filled from the settings file when it is read, and by GameExit.
  if (zek::SettingsGameBlockSet(nullptr, kGameSettingsSize) != 1) {
    zek::InternalErrorBox(window, __LINE__, kGameSourcePath, zek::ErrorText(0x1012));
    return -1;
  }
  return 0;
}

int GameScreenInit(plat::Window* window) {
  GameState& g = G();
  GameOptions& o = GameOptionsGet();
  const std::vector<uint8_t>& block = zek::SettingsGameBlockGet();
  const GameSettings s = GameSettingsParse(block.data(), block.size());
  o.skipSecond = s.skipSecond;  // stored only; never applied at start
  o.allFonts = s.allFonts;
  o.face = s.face;
  for (int i = 0; i < kKeyAssignCount; ++i) o.keys[i].action = s.actions[i];

  // The window hook keeps the option states: it toggles 1793 and takes the attribute id.
  if (window && s.skipUnread != o.skipUnread) window->Send(plat::Msg::Command, kMenuSkipUnread, 0);
  int32_t attr = s.textAttr;
  if (attr < kMenuAttrFast || attr > kMenuAttrShadow) attr = kMenuAttrShadow;  // never another menu id
  if (zek::StartupConfigGet().system.version <= 400) attr = kMenuAttrFast;
  if (window) window->Send(plat::Msg::Command, static_cast<uintptr_t>(attr), 0);

  const std::string& systemFace = GameConfigGet().defaultFontFace;
  if (FontMake(window, &g.systemFont, systemFace, 18) != 1 ||
      FontMake(window, &g.messageFont, o.face, kMessageFontSize) != 1 ||
      FontMake(window, &g.smallFont, o.face, 10) != 1 ||
      FontMake(window, &g.nameFont, GameConfigGet().nameFontFace, 20) != 1) {
    zek::InternalErrorBox(window, __LINE__, kGameSourcePath, zek::ErrorText(0x1012));
    return 0;
  }
  GlyphStripLoad(window, "FONTEX", 0, &g.glyphStrip, &g.glyphCount);
  GlyphStripLoad(window, "FONTEX2", 1, &g.glyphStrip2, &g.glyphCount2);
  if (MessageLayerLoad(window) != 1) {
    zek::InternalErrorBox(window, __LINE__, kGameSourcePath, zek::ErrorText(0x1012));
    return 0;
  }
  FontSizeModeSet(window, 0, 0);
  zek::SoundPlayHookSet(AllowEverySound);
  if (!g.cellBuffer) g.cellBuffer = plat::MemAlloc(kCellSnapshotSize);
  if (!g.cellBuffer) {
    zek::InternalErrorBox(window, __LINE__, kGameSourcePath, zek::ErrorText(0x1002));
    return 0;
  }
  RequestEnableSet(window, 0);
  return 1;
}

void GameExit(plat::Window* window) {
  GameState& g = G();
  const GameOptions& o = GameOptionsGet();
  GameSettings s;
  s.version = kGameSettingsVersion;
  s.skipUnread = o.skipUnread;
  s.skipSecond = o.skipSecond;
  s.textAttr = o.textAttr;
  s.allFonts = o.allFonts;
  s.face = o.face;
  for (int i = 0; i < kKeyAssignCount; ++i) s.actions[i] = o.keys[i].action;
  const std::vector<uint8_t> bytes = GameSettingsBytes(s);
  zek::SettingsGameBlockSet(bytes.data(), bytes.size());

  GlyphStripsRelease();
  // A scenario run holds the save mutex to its end.
  if (g.saveMutex && g.saveMutex->Wait(plat::kInfinite) == plat::kWaitDone) g.saveMutex->Release();
  WaitButtonsRelease(window);
  MessageLayerFree(window, 0);
  FontsFree();
  if (g.cellBuffer) {
    plat::MemFree(g.cellBuffer);
    g.cellBuffer = 0;
  }
  g.fontMutex.reset();
  g.saveMutex.reset();
  g.attrMutex.reset();
  if (plat::Menu* menu = zek::MainMenuGet()) {
    zek::MainMenuSet(nullptr);
    plat::MenuDestroy(menu);
  }
}

}  // namespace kest
