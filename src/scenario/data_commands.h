// Data-path and debug commands 0xA00-0xA02 and 0xFFFA-0xFFFF (raw data files as movable blocks, pictures
// made from them, the version text, clearing the common data area, the exit question, the debug print
// and DebugDisp), and the scenario file's last-write time.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// Installs the handlers of 0xA00-0xA02 and 0xFFFA-0xFFFF in the engine's command table.
void DataCommandsInstall();
/// Frees the blocks 0xA00 gave out and clears the version text (host exit and tests).
void DataCommandsReset();
/// Names and operand counts of these commands (for the assembler).
std::span<const ScnCodeInfo> DataCommandCodeTable();

/// The one handler of these commands (host-callback form; the code selects the operation).
int DataCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

/// The version text that 0xFFFB set (at most 255 bytes).
const std::string& VersionTextGet();
/// True while `block` is one that 0xA00 gave out and 0xA01 has not freed.
bool DataBlockIsLive(plat::MemId block);

/// The debug print's formatter: `format` with the conversions d, i, u, x, X, c, s and %% (flags - + space
/// # 0, a width and a precision of at most 3 digits each); each conversion takes the next argument, read as
/// the conversion says (`intArg` or `strArg` answer false when the operand cannot be read: the print
/// fails). A conversion without an argument, or any other text after a %, is copied as it stands.
struct FormatArgs {
  int count = 0;
  bool (*intArg)(void* ctx, int index, int32_t* value) = nullptr;
  bool (*strArg)(void* ctx, int index, std::string* value) = nullptr;
  void* ctx = nullptr;
};
bool DebugFormat(std::string_view format, const FormatArgs& args, std::string* out);

/// The last-write time of a file (a Windows file time). 1, or 0 when it cannot be read.
int ScenarioFileTimeGet(const std::filesystem::path& path, uint64_t* time);

}  // namespace zek
