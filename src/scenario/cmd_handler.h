// The conventions every scenario command handler follows: the report boxes and debug-trace lines that
// show where in the scenario a problem arose, and small helpers for the usual operand checks.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "scenario/scn_machine.h"

namespace plat {
class Window;
}

namespace zek {

/// A command handler: (window, operand count, operands, result slot) -> 1 to go on, 0 to stop the run.
/// Handlers serving several codes get the code too (`ScnHostCallback` form).
using CommandHandler = ScnHostCallback;

/// The source path that the command layer's internal error boxes show.
inline constexpr const char* kCommandLayerPath = "..\\user\\ex0sys\\ex0dec2";

/// "パラメータの数が不正です。"
const std::string& ParamCountText();
/// "与えられた数値が範囲外です。"
const std::string& RangeText();
/// "コマンドの実行に必要な初期化が行われていません。"
const std::string& NotReadyText();

// ---- Reports (each answers 1 when OK was pressed) ----

/// Warning: the machine's error text and the scenario position.
int ScenarioErrorBox(plat::Window* window);
/// Warning: the machine's error text, the scenario position and `number` in decimal and hex.
int ScenarioErrorReport(plat::Window* window, int number);
/// Warning: a command's text, `number` twice and the scenario position.
int CommandWarningBox(plat::Window* window, int number, std::string_view text);
/// Warning: an internal failure's text, `number` twice and the reporting module's source path.
int InternalErrorBox(plat::Window* window, int number, std::string_view sourcePath, std::string_view text);
/// Information: a text, `number` twice and the scenario position.
int ScenarioValueInfoBox(plat::Window* window, int number, std::string_view text);
/// Information: a text and the scenario position.
int ScenarioInfoBox(plat::Window* window, std::string_view text);
/// Warning: a command was given a handle that failed its test.
int InvalidIdBox(plat::Window* window, std::string_view commandName, uint32_t handle, int number);

/// Debug-trace lines with the scenario position (only in debug mode with trace lines on):
/// a null handle, an empty name, and a free message.
void NullIdReport(std::string_view commandName);
void BlankIdReport(std::string_view commandName);
void TraceLineReport(std::string_view message);

// ---- Operand helpers following the handler form ----

/// Reads an integer operand; a failed read shows ScenarioErrorBox and answers false (return 0).
bool CmdIntGet(plat::Window* window, const ScnOperand& operand, int32_t* value);
/// Reads a string operand; a failed read shows ScenarioErrorBox and answers nullptr (return 0).
const char* CmdStringGet(plat::Window* window, const ScnOperand& operand);
/// Stores a result into an operand; a failed store shows ScenarioErrorBox and answers false.
bool CmdValueSet(plat::Window* window, ScnOperand& operand, int32_t value);
/// Warns with "パラメータの数が不正です。" when `count` lies outside min..max (max -1: no limit); answers
/// whether it lay inside.
bool CmdCountCheck(plat::Window* window, int32_t count, int32_t min, int32_t max, int number);

}  // namespace zek
