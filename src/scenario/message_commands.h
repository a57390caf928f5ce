// Message-window commands 0x100-0x108, 0x10A-0x110 and 0x312-0x314: text output with and without a
// voice, showing, hiding, moving, creating and releasing windows, new pages, text choices, the default
// font and colours, auto mode, the current window and the text variables; and the state they keep (the
// current window, the run's own window, the pending message sound, the window defaults).
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

struct FontRec;

/// Tags of the windows that the engine's commands make.
inline constexpr int32_t kMsgTagRun = 0x8000;
inline constexpr int32_t kMsgTagCommand = 0x8001;
inline constexpr int32_t kMsgTagCommand2 = 0x8002;
inline constexpr int32_t kMsgTagChoice = 0x8003;
inline constexpr int32_t kMsgTagText = 0x8004;

/// The defaults of new windows: position, size, text and background colours (0x00BBGGRR) and the
/// backdrop word (0x00RRGGBB colour with the blend mode in bits 28-30, bit 31 none).
struct MessageWindowDefaults {
  int32_t x = 0, y = 400, width = 640, height = 80;
  uint32_t textColour = 0xFFFFFF;
  uint32_t backColour = 0;
  int32_t backdrop = 0x40808055;
};
MessageWindowDefaults& MessageWindowDefaultsGet();

/// The default message font (not owned unless made by 0x10A or on first use). Set by the screen
/// set-up; null until then.
void MessageDefaultFontSet(FontRec* font);
/// The default font; when none was set one of 16 x 16 "ＭＳ ゴシック" is made. Null on failure.
FontRec* MessageDefaultFontGet(plat::Window* window);

/// The current message window (used when a command omits its window operand); with none chosen, the
/// default window (0 when there is none).
uint32_t MessageCurrentWindowGet();
void MessageCurrentWindowSet(uint32_t handle);
/// At the start of a run: when neither a current nor a default window exists, makes one (tag 0x8000,
/// the defaults) that becomes the current window and the run's own window. The current window, or 0
/// when it could not be made.
uint32_t MessageRunWindowMake(plat::Window* window);
/// The run's own window (0 when the run made none).
uint32_t MessageRunWindowGet();
/// At the end of a run: frees the run's own window (never another current window) and forgets it; the
/// current window is cleared when it was that window.
void MessageRunWindowFree(plat::Window* window);

/// The pending message sound: kind (0 none, 2 voice, 3 sound effect) and name (at most 63 bytes). The
/// engine-state snapshot stores it.
struct MessagePendingSound {
  int32_t kind = 0;
  std::string name;
};
MessagePendingSound MessagePendingSoundGet();
void MessagePendingSoundSet(int32_t kind, const std::string& name);

/// Puts the command state back as start-up leaves it (tests): no current or run window, no pending
/// sound, the window defaults; an owned default font is freed.
void MessageCommandsReset();
/// Installs the handlers of 0x100-0x108, 0x10A-0x110 and 0x312-0x314 in the engine's command table.
void MessageCommandsInstall();
/// Names and operand counts of these commands (for the assembler).
std::span<const ScnCodeInfo> MessageCommandCodeTable();

/// The handler of all of them (the code selects the command).
int MessageCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

/// The window test of the message-window handlers: 0 writes the NULL-ID trace line, a handle that is
/// not a live window shows the invalid-ID box with `name`; true when the handle passed.
bool MessageWindowCheck(plat::Window* window, uint32_t handle, const char* name, int number);

}  // namespace zek
