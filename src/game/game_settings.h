// The game's 184-byte block in the settings file (`GameSettings`), the key assignment table whose actions
// it stores, and the live option states the game keeps between reading and writing the block.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kest {

/// Size of the stored block and its valid version.
inline constexpr size_t kGameSettingsSize = 184;
inline constexpr int32_t kGameSettingsVersion = 2;
/// Entries of the key table.
inline constexpr int kKeyAssignCount = 33;
/// The highest action number; stored actions outside -1..kActionMax become -1.
inline constexpr int32_t kActionMax = 13;
/// Menu ids of the options the block keeps.
inline constexpr int32_t kMenuSkipUnread = 1793;
inline constexpr int32_t kMenuSkipSecond = 1794;
inline constexpr int32_t kMenuAttrFast = 1795;
inline constexpr int32_t kMenuAttrSmooth = 1796;
inline constexpr int32_t kMenuAttrShadow = 1797;

/// One key table entry: a fixed key code (0 for the mouse and wheel pseudo-keys) and its action.
struct KeyAssign {
  int32_t key = 0;
  int32_t action = -1;
};
/// The key table with its default actions.
const std::array<KeyAssign, kKeyAssignCount>& KeyAssignDefaults();

/// `GameSettings`, as read from and written to the block.
struct GameSettings {
  int32_t version = kGameSettingsVersion;
  int32_t skipUnread = 1;              ///< option 1793 (do not skip unread)
  int32_t skipSecond = 0;              ///< option 1794
  int32_t textAttr = kMenuAttrShadow;  ///< 1795, 1796 or 1797
  int32_t allFonts = 0;                ///< the font dialog's all-fonts check box
  std::string face;                    ///< message font face (Shift-JIS, at most 31 bytes)
  std::array<int32_t, kKeyAssignCount> actions{};
};

/// The defaults used when no valid block is stored.
GameSettings GameSettingsDefaults();
/// Reads a stored block: a block shorter than 184 bytes or of another version gives the defaults; an
/// action outside -1..13 becomes -1; the face is cut at its terminator (or 31 bytes).
GameSettings GameSettingsParse(const uint8_t* data, size_t size);
/// The 184 bytes of a block (little-endian; the face NUL-terminated and zero-padded).
std::vector<uint8_t> GameSettingsBytes(const GameSettings& settings);

/// The option states the game keeps while it runs (the window hook changes them; the block is made from
/// them at exit).
struct GameOptions {
  int32_t skipUnread = 0;
  int32_t skipSecond = 0;
  int32_t textAttr = kMenuAttrFast;
  int32_t allFonts = 0;
  std::string face;
  std::array<KeyAssign, kKeyAssignCount> keys{};
};
GameOptions& GameOptionsGet();

}  // namespace kest
