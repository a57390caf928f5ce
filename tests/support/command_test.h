// What the command tests share: operands, a command run through the engine's dispatcher, the first
// lines of the boxes shown and a fresh folder for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "platform/msgbox.h"
#include "scenario/cmd_chain.h"
#include "scenario/read_log.h"
#include "scenario/scn_machine.h"
#include "support/captures.h"
#include "support/temp_folder.h"

namespace cmdtest {

/// An operand of kind `code` with `value`.
inline zek::ScnOperand Operand(uint8_t code, int32_t value) {
  zek::ScnOperand o;
  o.code = code;
  o.value = value;
  return o;
}

/// A number operand.
inline zek::ScnOperand Num(int32_t v) {
  return Operand(0x07, v);
}

/// Register r, a writable operand.
inline zek::ScnOperand Reg(int32_t r) {
  return Operand(0x30, r);
}

/// A string operand; `s` must outlive the command's run.
inline zek::ScnOperand Str(const char* s) {
  zek::ScnOperand o;
  o.code = zek::kScnOperandEngineString;
  o.ptr = const_cast<char*>(s);
  return o;
}
inline zek::ScnOperand Str(const std::string& s) {
  return Str(s.c_str());
}

/// A command handler that fails (answers 0) and does nothing else.
inline int FailingHandler(plat::Window*, int32_t, int32_t, zek::ScnOperand*, int32_t*) {
  return 0;
}

/// The engine state and input reset, the read-log state and the command chain cleared.
inline void ScenarioStateFresh() {
  zek::EngineStateReset();
  zek::InputReset();
  zek::ReadLogStateReset();
  zek::CommandChainReset();
}

/// Runs a command through the engine's dispatcher with `*result` set to 12345 first; answers the
/// handler's answer.
inline int CommandRun(int32_t code, std::vector<zek::ScnOperand> ops, int32_t* result) {
  *result = 12345;
  return zek::ScenarioCommandExec(nullptr, code, static_cast<int32_t>(ops.size()), ops.data(), result);
}

/// First lines of the boxes shown since the last call.
using testsup::BoxFirstLines;

/// A fixture whose commands run through the engine's dispatcher, the result in r_.
class CommandTest : public ::testing::Test {
 protected:
  int Run(int32_t code, std::vector<zek::ScnOperand> ops) { return CommandRun(code, std::move(ops), &r_); }
  std::vector<std::string> Warnings() { return BoxFirstLines(); }
  int32_t r_ = 0;
};

/// An empty folder for the running test (see temp_folder.h).
using testsup::TestFolderMake;

}  // namespace cmdtest
