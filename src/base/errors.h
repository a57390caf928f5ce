// The engine's error codes and their texts, the general error box, the retry boxes for data files, the
// boxes that turn BGM or voice off after a sound failure, the box-open flag and the debug trace ring.
// Texts are Shift-JIS. Boxes may be shown from any thread.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/msgbox.h"

namespace plat {
class Window;
}

namespace zek {

/// Engine error codes: each engine module keeps its last one in a word of its own.
enum EngineError : uint32_t {
  kErrNone = 0x1000,
  kErrNoText = 0x1001,
  kErrNoMemory = 0x1002,
  kErrMemory = 0x1003,
  kErrFileOpen = 0x1004,
  kErrFileRead = 0x1005,
  kErrFileOperation = 0x1006,
  kErrFileBad = 0x1007,
  kErrFileNeeded = 0x1008,
  kErrProgram = 0x1009,
  kErrNameTooLong = 0x100A,
  kErrUnsupported = 0x100B,
  kErrInit = 0x100C,
  kErrParameter = 0x100D,
  kErrNotInitialised = 0x100E,
  kErrFileCreate = 0x100F,
  kErrFileWrite = 0x1010,
  kErrFileNotFound = 0x1011,
  kErrResource = 0x1012,
};

/// The application title that every box carries: "ケストラヴェイン 体験版".
const std::string& AppTitle();

/// The text of an engine error code; codes without a text of their own give "エラーメッセージがありません。".
const std::string& ErrorText(uint32_t code);

/// The general warning box (OK) with the text chosen by `kind` (3: `text`) and `number` twice, as in
/// "…\n300(012Ch)". Answers the box's answer (1 for OK).
int ErrorBox(plat::Window* window, std::string_view title, int kind, int number, std::string_view text);

/// The retry box for a data file (error icon, Retry/Cancel). Cancel sets the quit flag and posts a close
/// to `window`. Answers 1 for Retry, 0 for Cancel.
int ErrorBoxFile(plat::Window* window, std::string_view text, std::string_view path, std::string_view detail,
                 int n1, int n2, int n3);

/// The same as a warning (Retry/Cancel); Cancel does nothing more. Answers 1 for Retry, 0 for Cancel.
int ErrorBoxWarn(plat::Window* window, std::string_view text, std::string_view path, std::string_view detail,
                 int n1, int n2, int n3);

/// The box for a failed sound (Retry/Cancel); with n2 == 1 a failure of the wave output device, whose own
/// text for code n3 comes first. Answers 1 for Retry, 0 for Cancel.
int SoundErrorBox(plat::Window* window, std::string_view path, std::string_view detail, int n1, int n2, int n3);

/// A BGM failure: tells the player BGM is turned off (OK) and posts menu command 1314 to `window`.
void BgmErrorOff(plat::Window* window, std::string_view path, std::string_view detail, int n1, int n2, int n3);
/// A voice failure: tells the player voice is turned off (OK) and posts menu command 1329 to `window`.
void VoiceErrorOff(plat::Window* window, std::string_view path, std::string_view detail, int n1, int n2, int n3);

/// The wave output device's own error text for a code, installed by the mixer (empty until then).
using DeviceErrorTextFn = std::string (*)(int code);
void DeviceErrorTextHookSet(DeviceErrorTextFn fn);

/// Shows an engine report box with the box-open flag raised while it is on screen. Any thread.
plat::BoxAnswer ReportBoxShow(const plat::BoxSpec& spec);

/// True while any box of this module is on screen. The window procedure then paints without waiting
/// for the screen surface and leaves the sound alone on activation changes.
bool BoxOpenFlag();

/// The debug trace ring: 256 lines of up to 255 bytes, written from any thread under its mutex.
struct DebugTraceRing {
  uint32_t flags = 0;   // bit 0: a line was added since the debug dialog last showed them
  uint32_t next = 0;    // the slot the next line goes to, 0-255
  char lines[256][256] = {};
};

/// Creates the ring (debug mode, at start-up). Answers 1.
int DebugTraceRingCreate();
/// Frees the ring (after waiting up to 1000 ms for its mutex).
void DebugTraceRingFree();
/// The ring, or nullptr when it does not exist. Readers take DebugTraceLock first.
DebugTraceRing* DebugTraceRingGet();
/// Takes the trace mutex (1000 ms). Answers true when taken; release with DebugTraceUnlock.
bool DebugTraceLock();
void DebugTraceUnlock();

/// Appends a line to the ring when bit 20 of EngineFlags is set and the ring exists. A longer line is cut
/// to 255 bytes without splitting a double-byte character.
void DebugTrace(std::string_view line);

}  // namespace zek
