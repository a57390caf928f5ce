// The game's settings block: defaults, reading with the action range rule, writing.
#include "game/game_settings.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/text.h"
#include "scenario/scn_machine.h"

namespace kest {

namespace {

// Converts between the settings block and GameSettings. Five 32-bit values fill bytes 0 to 19, the
// face bytes 20 to 51, and 33 actions the rest: 52 + 33 * 4 = 184. GameScreenInit parses the block
// into the live GameOptions, and GameExit turns those back into bytes.
constexpr size_t kFaceOffset = 20;
constexpr size_t kFaceSize = 32;
constexpr size_t kActionsOffset = 52;

}  // namespace

const std::array<KeyAssign, kKeyAssignCount>& KeyAssignDefaults() {
  // Built once, on the first call. The block stores actions by table index without their keys, so
  // reordering entries would attach saved actions to other keys.
  static const std::array<KeyAssign, kKeyAssignCount> table = [] {
    std::array<KeyAssign, kKeyAssignCount> t{};
    for (int i = 0; i < 12; ++i) t[i] = {0x70 + i, -1};  // F1-F12
    t[12] = {0x21, 3};                                   // Page Up: history
    t[13] = {0x22, 12};                                  // Page Down: next message
    t[14] = {0x08, 3};                                   // Backspace: history
    t[15] = {0x2D, -1};
    t[16] = {0x2E, -1};
    t[17] = {0x24, -1};
    t[18] = {0x23, -1};
    t[19] = {0x1B, 1};  // Esc: erase message
    t[20] = {0x6A, -1};
    t[21] = {0x6B, -1};
    t[22] = {0x6D, -1};
    t[23] = {0x6E, -1};
    t[24] = {0x6F, -1};
    t[25] = {0xA6, 3};   // browser back: history
    t[26] = {0xA7, 12};  // browser forward: next message
    // From here on the key code is 0, so these entries can be told apart only by their index.
    t[27] = {0, 1};      // middle button: erase message
    t[28] = {0, -1};     // right button
    t[29] = {0, 3};      // wheel up: history
    t[30] = {0, 12};     // wheel down: next message
    t[31] = {0, -1};     // extra button 1
    t[32] = {0, -1};     // extra button 2
    return t;
  }();
  return table;
}

GameSettings GameSettingsDefaults() {
  GameSettings s;
  s.face = plat::Sjis("ＭＳ ゴシック");
  const auto& keys = KeyAssignDefaults();
  for (int i = 0; i < kKeyAssignCount; ++i) s.actions[i] = keys[i].action;
  return s;
}

GameSettings GameSettingsParse(const uint8_t* data, size_t size) {
  // The size is tested before the version is loaded, so a null or short block is never read.
  if (!data || size < kGameSettingsSize || static_cast<int32_t>(plat::LoadU32(data)) != kGameSettingsVersion)
    return GameSettingsDefaults();
  GameSettings s;
  s.version = kGameSettingsVersion;
  s.skipUnread = static_cast<int32_t>(plat::LoadU32(data + 4));
  s.skipSecond = static_cast<int32_t>(plat::LoadU32(data + 8));
  s.textAttr = static_cast<int32_t>(plat::LoadU32(data + 12));
  s.allFonts = static_cast<int32_t>(plat::LoadU32(data + 16));
  char face[kFaceSize];
  // strnlen stops at 32 bytes because the stored field may lack a terminator; the temporary string
  // supplies one for the copy.
  zek::StringCopyLimit(face,
                       std::string(reinterpret_cast<const char*>(data + kFaceOffset),
                                   strnlen(reinterpret_cast<const char*>(data + kFaceOffset), kFaceSize))
                           .c_str(),
                       sizeof face);
  s.face = face;
  for (int i = 0; i < kKeyAssignCount; ++i) {
    const int32_t a = static_cast<int32_t>(plat::LoadU32(data + kActionsOffset + 4 * i));
    // The cast to signed makes a stored 0xFFFFFFFF read as -1, which is kept; 14 is above
    // kActionMax and becomes -1 too.
    s.actions[i] = a < -1 || a > kActionMax ? -1 : a;
  }
  return s;
}

std::vector<uint8_t> GameSettingsBytes(const GameSettings& s) {
  std::vector<uint8_t> out(kGameSettingsSize, 0);
  plat::StoreU32(out.data(), static_cast<uint32_t>(s.version));
  plat::StoreU32(out.data() + 4, static_cast<uint32_t>(s.skipUnread));
  plat::StoreU32(out.data() + 8, static_cast<uint32_t>(s.skipSecond));
  plat::StoreU32(out.data() + 12, static_cast<uint32_t>(s.textAttr));
  plat::StoreU32(out.data() + 16, static_cast<uint32_t>(s.allFonts));
  // Zeroed first, since all 32 bytes are written out and those after the terminator must be
  // defined.
  char face[kFaceSize] = {};
  zek::StringCopyLimit(face, s.face.c_str(), sizeof face);
  std::memcpy(out.data() + kFaceOffset, face, kFaceSize);
  // The last entry, i = 32, lands at 52 + 128 = 180 and ends exactly at byte 184.
  for (int i = 0; i < kKeyAssignCount; ++i)
    plat::StoreU32(out.data() + kActionsOffset + 4 * i, static_cast<uint32_t>(s.actions[i]));
  return out;
}

GameOptions& GameOptionsGet() {
  static GameOptions options;
  return options;
}

}  // namespace kest
