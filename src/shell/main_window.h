// The main window: its creation at the stage size, the window procedure with the engine's custom
// messages and menu commands, the exit question, modal dialogs for other threads, and the shell's part
// of closing the program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window.h"
#include "shell/shell_hooks.h"

namespace zek {

/// The engine's custom window messages.
enum ShellMsg : uint32_t {
  kMsgTitleSet = 0x6FD,      ///< lParam: the title, NUL-terminated Shift-JIS
  kMsgTitleKeySet = 0x6FE,   ///< wParam the key byte, lParam a TitleKeyText
  kMsgCursorApply = 0x6FF,   ///< apply the client cursor
  kMsgChannelEnd = 0x704,    ///< lParam the mixer's channel record
  kMsgChannelError = 0x705,  ///< as 0x704, wParam the mixer's code 9 or 14
  kMsgExitConfirm = 0x1401,  ///< the exit question; 1 for Yes
  kMsgDialogRun = 0x1402,    ///< low word of wParam the dialog, high word the flag, lParam a DialogProc
  kMsgImeStatus = 0x1403,    ///< wParam 1 opens the input-method status window, else closes it
  kMsgClosing = 0x1407,      ///< sent while the window closes, for the game's procedure
};

/// The stored text that 0x6FE turns into the title: its first NUL-terminated string is skipped, and
/// the bytes after it are decoded until the end mark, never past `size`.
struct TitleKeyText {
  const char* bytes = nullptr;
  size_t size = 0;
};
/// Decodes a stored title: each byte after the first string has its halves exchanged and is XORed with
/// `key`, up to the byte that equals `key` with its halves exchanged or the end of the text.
std::string TitleKeyDecode(uint8_t key, const TitleKeyText& text);
/// Makes the stored text that TitleKeyDecode turns back into `title` (a lead string, then the title).
std::string TitleKeyEncode(uint8_t key, std::string_view title);

/// A dialog procedure run by DialogRun (the dialog service passes it its init, command and scroll
/// notices).
using DialogProc = intptr_t (*)(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);
/// What runs a dialog from its resource id modally and answers its result; installed by the dialog
/// service. Without one DialogRun answers -1.
using DialogRunnerFn = intptr_t (*)(int32_t resourceId, plat::Window* parent, int32_t flag, DialogProc proc);
void DialogRunnerSet(DialogRunnerFn fn);
/// Runs a dialog with the menu-or-dialog-open flag set (so nothing is skipped meanwhile), then clears
/// it and the three buttons' click and held flags. Main thread.
intptr_t DialogRun(int32_t resourceId, plat::Window* parent, int32_t flag, DialogProc proc);

/// The box "終了しますか？" titled "終了の確認" (Yes/No, No the default); clears the click flags. 1 for Yes.
int ExitConfirm(plat::Window* window);

/// The menu commands' configuration dialogs (1360 volume, 1361 auto mode, 1376 version); the game may
/// replace them. A null entry does nothing.
struct ConfigDialogHooks {
  void (*volume)(plat::Window* window) = nullptr;
  void (*autoMode)(plat::Window* window) = nullptr;
  void (*version)(plat::Window* window) = nullptr;
};
void ConfigDialogHooksSet(const ConfigDialogHooks& hooks);

/// Asks a running copy of the program, found by the game's instance name (the copy that holds its
/// lock), to raise and restore its window. 1 when one answered.
int InstanceActivate(std::string_view instanceName);

/// The engine's window procedure. Main thread.
intptr_t MainWndProc(plat::Window& window, plat::Msg msg, uintptr_t wParam, intptr_t lParam);
/// Creates the main window with a client area of the stage size, titled "Unregist Window" until
/// WM_CREATE sets the title, with the game's procedure in front of MainWndProc when it set one. Null
/// when creation failed (after its box).
plat::Window* MainWindowCreate(int32_t stageWidth, int32_t stageHeight);
/// The shell's part of the close: the mixer, the sync objects and the pack sets closed; the stage freed
/// when no scene thread is left.
void ShellTeardown();
/// The stored title that WM_CREATE shows (through 0x6FE): the application title by default.
void ShellTitleSet(std::string_view sjis);
/// Puts the window procedure's own state back as start-up leaves it (tests).
void MainWindowStateReset();

// ---- What the game installed (shell_hooks.cpp) ----
SceneEntryGetFn SceneEntryHookGet();
GameScreenInitFn GameScreenInitHookGet();
std::shared_ptr<plat::WindowProc> GameWndProcGet();
/// Forgets the game's hooks and the stage size (tests).
void ShellHooksReset();

}  // namespace zek
