// The debug dialog (F9 in debug mode): the scenario machine's common values by type and radix, edited
// in a working copy while the machine is held, the scenario position, table counts and the trace ring.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat {
class Window;
}

namespace zek {

inline constexpr int32_t kDlgDebug = 800;
inline constexpr uint32_t kDebugAreaSize = 8192;

/// What the dialog reads of the scenario machine (installed by the scenario host, which sits above).
struct DebugDialogSource {
  uint32_t (*lock)() = nullptr;         ///< ScnLock: plat::kWaitDone or the time-out code; re-entrant
  void (*unlock)(uint32_t) = nullptr;   ///< ScnUnlock
  uint8_t* (*data)() = nullptr;         ///< the live values: the current data block (null: none)
  uint32_t (*size)() = nullptr;         ///< its size
  const char* (*fileName)() = nullptr;  ///< scenario position
  const char* (*sourceName)() = nullptr;
  int32_t (*sourceLine)() = nullptr;
};
void DebugDialogSourceSet(const DebugDialogSource& source);

/// F9: holds the machine's lock (2000 ms; nothing on a time-out) while the dialog runs. Its result.
intptr_t DebugDialogRun(plat::Window* window);
/// The dialog procedure.
intptr_t DebugDlgProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);
void DebugDialogTemplateAdd();

/// Number texts: binary up to 32 digits, decimal with an optional sign in the 32-bit range, hexadecimal
/// digits without prefix. nullopt when the text does not parse (or is empty).
std::optional<int32_t> BinTextParse(std::string_view text);
std::optional<int32_t> DecTextParse(std::string_view text);
std::optional<int32_t> HexTextParse(std::string_view text);
/// Binary without leading zeros ("0" for 0), or all 32 digits with `full`.
std::string BinTextMake(uint32_t value, bool full);

}  // namespace zek
