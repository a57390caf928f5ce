// Report boxes and trace lines of the command handlers, and the operand helpers.
#include "scenario/cmd_handler.h"

#include "base/errors.h"
#include "base/format.h"
#include "platform/msgbox.h"
#include "platform/text.h"

namespace zek {

namespace {

using plat::Sjis;

// A string_view need not end in a zero byte, which %s requires; the copy does.
std::string Str(std::string_view s) {
  return std::string(s);
}

// Null becomes an empty string, since the result is passed to %s.
const char* Source() {
  return ScnSourceName() ? ScnSourceName() : "";
}
const char* FileName() {
  return ScnFileName() ? ScnFileName() : "";
}

// The shared end of the report boxes in this file. The 1 or 0 tells whether the box was answered
// with OK, not whether the command succeeded.
int Show(plat::Window* window, std::string body, bool info) {
  plat::BoxSpec spec;
  spec.owner = window;
  spec.textSjis = std::move(body);
  spec.titleSjis = AppTitle() + (info ? Sjis(" 情報") : Sjis(" エラー"));
  spec.buttons = plat::BoxButtons::Ok;
  spec.icon = info ? plat::BoxIcon::Info : plat::BoxIcon::Warning;
  return ReportBoxShow(spec) == plat::BoxAnswer::Ok ? 1 : 0;
}

// Reads the machine's position at the time of the call, so a report must be built while the
// instruction concerned is still current.
std::string Position() {
  return StrFormat("FILE %s(%s)\nLINE %d", Source(), FileName(), static_cast<int>(ScnSourceLine()));
}

void Trace(std::string_view what, std::string_view message) {
  std::string line = StrFormat("FILE %s(%s)%5d:", Source(), FileName(), static_cast<int>(ScnSourceLine()));
  line += what;
  if (!what.empty() && !message.empty()) line += ' ';
  line += message;
  DebugTrace(line);
}

}  // namespace

const std::string& ParamCountText() {
  return Sjis("パラメータの数が不正です。");
}
const std::string& RangeText() {
  return Sjis("与えられた数値が範囲外です。");
}
const std::string& NotReadyText() {
  return Sjis("コマンドの実行に必要な初期化が行われていません。");
}

// The text comes from the machine's present error code, so call this right after the failure,
// before another machine call can change that code.
int ScenarioErrorBox(plat::Window* window) {
  return Show(window, StrFormat("%s\n\n", ScnErrorText(ScnErrorGet())) + Position(), false);
}

// The number is shown signed and as its 32-bit pattern: -1 reads "-1 (0xFFFFFFFF)".
int ScenarioErrorReport(plat::Window* window, int number) {
  return Show(window,
              StrFormat("%s\n\n", ScnErrorText(ScnErrorGet())) + Position() +
                  StrFormat("\n%d (0x%08X)", number, static_cast<unsigned>(number)),
              false);
}

int CommandWarningBox(plat::Window* window, int number, std::string_view text) {
  return Show(window,
              StrFormat("%s\n\n%d (0x%08X)\n\n", Str(text).c_str(), number, static_cast<unsigned>(number)) +
                  Position(),
              false);
}

// Gives a source path in place of the scenario position that the other boxes show.
int InternalErrorBox(plat::Window* window, int number, std::string_view sourcePath, std::string_view text) {
  return Show(window,
              StrFormat("%s\n\n%d (0x%08X)\n%s", Str(text).c_str(), number, static_cast<unsigned>(number),
                        Str(sourcePath).c_str()),
              false);
}

int ScenarioValueInfoBox(plat::Window* window, int number, std::string_view text) {
  return Show(window,
              StrFormat("%s\n\n%d (0x%08X)\n\n", Str(text).c_str(), number, static_cast<unsigned>(number)) +
                  Position(),
              true);
}

int ScenarioInfoBox(plat::Window* window, std::string_view text) {
  return Show(window, StrFormat("%s\n\n", Str(text).c_str()) + Position(), true);
}

// The translated text is itself the format string, so it must keep exactly one %s, for the command
// name. Handle 0x1F with number 3 ends the box with "0x0000001F,3".
int InvalidIdBox(plat::Window* window, std::string_view commandName, uint32_t handle, int number) {
  return Show(window,
              StrFormat(Sjis("%s\n\nID 値が不正です。\n\n").c_str(), Str(commandName).c_str()) + Position() +
                  StrFormat("\n0x%08X,%d", handle, number),
              false);
}

// Writes to the trace only; no box interrupts the run.
void NullIdReport(std::string_view commandName) {
  Trace(commandName, "NULL ID receive.");
}
void BlankIdReport(std::string_view commandName) {
  Trace(commandName, "Blank ID receive.");
}
void TraceLineReport(std::string_view message) {
  Trace("", message);
}

// On false the error has already been shown, so the handler should just return and not use *value.
bool CmdIntGet(plat::Window* window, const ScnOperand& operand, int32_t* value) {
  if (ScnValueGet(value, operand) == 1) return true;
  ScenarioErrorBox(window);
  return false;
}

const char* CmdStringGet(plat::Window* window, const ScnOperand& operand) {
  const char* s = ScnStringGet(operand);
  // Only a null pointer is a failure; an empty string is returned without a box.
  if (!s) ScenarioErrorBox(window);
  return s;
}

// Success is strictly 1; every other answer shows the machine's error, so callers need no box of
// their own.
bool CmdValueSet(plat::Window* window, ScnOperand& operand, int32_t value) {
  if (ScnValueSet(window, operand, value) == 1) return true;
  ScenarioErrorBox(window);
  return false;
}

bool CmdCountCheck(plat::Window* window, int32_t count, int32_t min, int32_t max, int number) {
  // A negative max means no upper limit: min 1, max -1 accepts 1 or 7 and refuses 0, while min 2,
  // max 3 refuses 4.
  if (count >= min && (max < 0 || count <= max)) return true;
  CommandWarningBox(window, number, ParamCountText());
  return false;
}

}  // namespace zek
