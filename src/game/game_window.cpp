// The game's window hook: the menu bar it builds, its menu commands and options, assigned keys and
// buttons as action requests, and the dialogs and overlay it opens.
#include "game/game_window.h"

#include <atomic>

#include "base/engine_state.h"
#include "game/game_pending.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "game/key_assign.h"
#include "platform/menu.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "scenario/read_log.h"
#include "shell/display_menu.h"
#include "shell/main_window.h"
#include "shell/startup_config.h"

namespace kest {

namespace {

using plat::Sjis;

// Sees window messages before the engine does and turns keys, buttons and menu ids into action
// requests, option changes or dialog calls. A case that returns ends the message here; one that
// breaks passes it on to zek::MainWndProc. GameMenuBuild creates the items whose ids arrive as
// Command, and ids not handled here go to the engine. Option states live in GameOptions, which
// GameExit saves, and GameScreenInit sends the same Command messages to apply stored settings.
constexpr uint32_t kFontMutexWaitMs = 3000;

// Members may be unset, so callers test each one before calling it.
GameDialogHooks& Hooks() {
  static GameDialogHooks hooks;
  return hooks;
}
// Atomic, so GameMenuLoopGet can be called from a thread other than the window's.
std::atomic<bool> g_menuLoop{false};

// 1802-1808 request these actions.
constexpr int kMenuActions[] = {9, 1, 3, 6, 7, 2, 8};

// Records a text attribute choice and leaves it in pendingAttr for later use. Without the mutex,
// which exists only from GameWindowSetup to GameExit, or when it can't be had within 3 seconds,
// nothing changes, so option, menu marks and pending value stay in step.
void AttrChoose(int32_t id) {
  GameState& g = G();
  if (!g.attrMutex) return;
  const plat::MutexHold hold(*g.attrMutex, kFontMutexWaitMs);
  if (!hold.Held()) return;
  GameOptionsGet().textAttr = id;
  if (plat::Menu* menu = zek::MainMenuGet()) {
    // The three items act as a radio group: choosing 1796 checks and greys it, and leaves 1795 and
    // 1797 unchecked and selectable.
    for (int32_t i = kMenuAttrFast; i <= kMenuAttrShadow; ++i) {
      plat::MenuCheck(menu, static_cast<uint32_t>(i), i == id);
      plat::MenuEnable(menu, static_cast<uint32_t>(i), i != id);
    }
  }
  g.pendingAttr = id;
}

// Acts only while the game's auto flag is set, and clears it, so further key presses or clicks
// don't repeat the call.
void AutoOffByPlayer() {
  if (!GameAutoFlagGet()) return;
  MessageAutoSet(-1, 0);
  GameAutoFlagSet(false);
}

}  // namespace

void GameDialogHooksSet(const GameDialogHooks& hooks) {
  Hooks() = hooks;
}

bool GameMenuLoopGet() {
  return g_menuLoop.load();
}

intptr_t GameWndProc(plat::Window& window, plat::Msg msg, uintptr_t wParam, intptr_t lParam) {
  using plat::Msg;
  switch (msg) {
    case Msg::KeyDown: {
      const auto vk = static_cast<uint32_t>(wParam);
      // Enter, Esc and Space end auto mode and still go to KeyRequest, so Esc also counts as an
      // assignable key.
      if (vk == 0x0D || vk == 0x1B || vk == 0x20) AutoOffByPlayer();
      KeyRequest(vk);
      // F7 toggles the overlay only in debug mode and with a hook installed; the key reaches the
      // engine either way.
      if (vk == 0x76 && (zek::Engine().flags.load() & zek::kEngineDebugMode) && Hooks().overlayToggle)
        Hooks().overlayToggle(&window);
      break;
    }
    case Msg::LButtonDown:
      AutoOffByPlayer();
      break;
    case Msg::MButtonDown:
      KeyEntryRequest(kKeyEntryMiddle);
      return 1;
    case Msg::XButtonDown:
      // The high word of wParam names the button: 2 is the second extra button, any other value
      // counts as the first.
      KeyEntryRequest(((wParam >> 16) & 0xFFFF) == 2 ? kKeyEntryExtra2 : kKeyEntryExtra1);
      return 1;
    // The presses are handled above, so their releases and double clicks are kept from the engine
    // as well.
    case Msg::MButtonUp:
    case Msg::MButtonDblClk:
    case Msg::XButtonUp:
    case Msg::XButtonDblClk:
      return 1;
    case Msg::EnterMenuLoop:
      g_menuLoop = true;
      break;
    case Msg::ExitMenuLoop:
      g_menuLoop = false;
      break;
    case Msg::Command: {
      // Only the low word is the command id; the high word can carry the source of the command.
      const auto id = static_cast<uint32_t>(wParam & 0xFFFF);
      if (id == 1281) {
        ActionRequestBit(kActionTitle);
        return 1;
      }
      if (id >= 1802 && id <= 1808) {
        // The range test matches the seven table entries: 1805 gives index 3 and requests action
        // 6. A new id needs both extended.
        ActionRequestBit(kMenuActions[id - 1802]);
        return 1;
      }
      GameOptions& o = GameOptionsGet();
      switch (id) {
        case kMenuFontDialog:
          if (Hooks().font) Hooks().font(&window);
          return 0;
        case kMenuSkipUnread:
          // The command flips the state and can't set a given value, which is why GameScreenInit
          // sends it only when the stored option differs.
          o.skipUnread = o.skipUnread ? 0 : 1;
          if (plat::Menu* menu = zek::MainMenuGet())
            plat::MenuCheck(menu, kMenuSkipUnread, o.skipUnread != 0);
          zek::SkipStopAtUnreadSet(&window, o.skipUnread);
          return 0;
        case kMenuSkipSecond:
          o.skipSecond = o.skipSecond ? 0 : 1;
          zek::SkipReadAdvanceSet(&window, o.skipSecond);
          return 0;
        case kMenuAttrFast:
        case kMenuAttrSmooth:
        case kMenuAttrShadow:
          AttrChoose(static_cast<int32_t>(id));
          return 0;
        case kMenuKeyDialog:
          if (Hooks().keys) Hooks().keys(&window);
          return 0;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  return zek::MainWndProc(window, msg, wParam, lParam);
}

plat::Menu* GameMenuBuild() {
  plat::Menu* bar = plat::MenuCreate();
  // GameWindowSetup takes null as a failure and ends the start-up with -1.
  if (!bar) return nullptr;
  using plat::MenuAppend;
  using plat::MenuAppendPopup;
  using plat::MenuAppendSeparator;

  plat::Menu* app = MenuAppendPopup(bar, Sjis("アプリケーション (&A)"));
  plat::Menu* screen = MenuAppendPopup(app, Sjis("画面モード (&S)"));
  MenuAppend(screen, 1392, "&Window Mode");
  MenuAppend(screen, 1393, "&Full Screen");
  MenuAppendSeparator(app);
  MenuAppend(app, 1280, Sjis("終了して Windows へ (&X)"));

  plat::Menu* run = MenuAppendPopup(bar, Sjis("実行メニュー"));
  MenuAppend(run, 1802, Sjis("自動送りモード"));
  MenuAppendSeparator(run);
  MenuAppend(run, 1803, Sjis("メッセージ消去"));
  MenuAppend(run, 1804, Sjis("履歴表示"));
  MenuAppendSeparator(run);
  MenuAppend(run, 1808, Sjis("クイックロード"));
  MenuAppendSeparator(run);
  MenuAppend(run, 1805, Sjis("セーブ"));
  MenuAppend(run, 1806, Sjis("ロード"));
  MenuAppendSeparator(run);
  MenuAppend(run, 1281, Sjis("タイトル画面へ戻る"));

  // These two sit directly on the bar and start grey, so they can't be chosen until something
  // enables them.
  MenuAppend(bar, 1807, Sjis("クイックセーブ"), plat::MenuGrey);
  MenuAppend(bar, 1302, Sjis("スキップ(&S)"), plat::MenuGrey);

  plat::Menu* conf = MenuAppendPopup(bar, Sjis("設定 (&C)"));
  plat::Menu* speed = MenuAppendPopup(conf, Sjis("メッセージ速度 (&M)"));
  MenuAppend(speed, 1296, Sjis("ゆっくり (&S)"));
  MenuAppend(speed, 1297, Sjis("早く (&F)"));
  MenuAppend(speed, 1298, Sjis("待ち無し (&N)"));
  MenuAppendSeparator(speed);
  MenuAppend(speed, 1299, Sjis("Ctrl キーでスキップ (&C)"));
  // The literal ids here must equal the kMenu constants that GameWndProc switches on.
  MenuAppend(conf, 1793, Sjis("未読はスキップしない (&D)"));
  MenuAppendSeparator(conf);
  MenuAppend(conf, 1361, Sjis("自動進行の待ち時間 (&I) ..."));
  MenuAppendSeparator(conf);
  MenuAppend(conf, 1798, Sjis("入力設定 (&K) ..."));
  MenuAppendSeparator(conf);
  MenuAppend(conf, 1792, Sjis("フォントの変更 (&F) ..."));
  // Matches GameScreenInit, which forces the fast attribute at version 400 or below; there the
  // choice isn't offered.
  if (zek::StartupConfigGet().system.version > 400) {
    plat::Menu* attr = MenuAppendPopup(conf, Sjis("文字の表示属性 (&T)"));
    MenuAppend(attr, 1795, Sjis("表示速度優先 (&N)"));
    MenuAppend(attr, 1796, Sjis("文字の縁を滑らかに (&M)"));
    MenuAppend(attr, 1797, Sjis("縁を滑らかにして影付け (&D)"));
  }
  MenuAppendSeparator(conf);
  plat::Menu* bgm = MenuAppendPopup(conf, Sjis("BGM (&B)"));
  MenuAppend(bgm, 1312, Sjis("常に ON"));
  MenuAppend(bgm, 1314, Sjis("常に OFF"));
  plat::Menu* voice = MenuAppendPopup(conf, Sjis("声 (&V)"));
  MenuAppend(voice, 1328, "ON");
  MenuAppend(voice, 1329, "OFF");
  plat::Menu* se = MenuAppendPopup(conf, Sjis("SE (&S)"));
  MenuAppend(se, 1346, "ON");
  MenuAppend(se, 1347, "OFF");
  MenuAppendSeparator(conf);
  MenuAppend(conf, 1360, Sjis("サウンド音量 (&L) ..."));
  MenuAppendSeparator(conf);
  plat::Menu* wheel = MenuAppendPopup(conf, Sjis("マウスホイール動作 (&W)"));
  MenuAppend(wheel, 1306, Sjis("通常 (&N)"));
  MenuAppend(wheel, 1307, Sjis("遅く（感度を落とす） (&1)"));
  MenuAppend(wheel, 1308, Sjis("遅く（さらに感度を落とす） (&2)"));
  plat::Menu* saver = MenuAppendPopup(conf, Sjis("Windows のスクリーンセーバー (&A)"));
  MenuAppend(saver, 1309, Sjis("Windows の設定に従う (&W)"));
  MenuAppend(saver, 1310, Sjis("自動進行中は使用しない (&A)"));
  MenuAppend(saver, 1311, Sjis("プレイ中は常に使用しない (&C)"));

  plat::Menu* ver = MenuAppendPopup(bar, Sjis("バージョン (&V)"));
  MenuAppend(ver, 1376, Sjis("アプリケーションについて (&A) ..."));
  // The caller takes over the bar: GameWindowSetup makes it the main menu and GameExit destroys
  // it.
  return bar;
}

}  // namespace kest
