// The game commands around messages: 16 string registers, the speaker name and voice of the next
// message, the game's message output with voice, the permission word, the save title, the player name,
// the name plate and the status panel.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace plat {
class Window;
}
namespace zek {
struct ScnOperand;
}

namespace kest {

inline constexpr int kStrRegisters = 16;
inline constexpr size_t kStrRegisterSize = 32;
inline constexpr size_t kSpeakerNameSize = 128;
inline constexpr size_t kPendingVoiceSize = 512;
inline constexpr size_t kSaveTitleSize = 128;
inline constexpr size_t kPlateTextSize = 64;
/// A backlog page's voice entry holds a name of fewer bytes than this.
inline constexpr size_t kBacklogVoiceNameSize = 64;
/// The player name is message text variable 15.
inline constexpr int kPlayerNameTextVar = 15;

/// Name modes: none, for the next message output, shown now.
enum NameMode : int32_t { kNameNone = 0, kNameNext = 1, kNameShown = 2 };

/// The commands' state (registers, names, voice, title, plate and panel), NUL-terminated strings. The
/// player name is the name dialog's (PlayerNameGet).
struct GameMessageState {
  std::array<std::array<char, kStrRegisterSize>, kStrRegisters> registers{};
  std::array<char, kSpeakerNameSize> speakerName{};
  int32_t nameMode = kNameNone;
  std::array<char, kPendingVoiceSize> voiceName{};
  bool voicePending = false;
  std::array<char, kSaveTitleSize> saveTitle{};
  std::array<char, kPlateTextSize> plateText{};
  bool plateShown = false;
  bool panelShown = false;
  uint32_t panelMask = 0;
  std::array<int32_t, 6> panelValues{};
};
GameMessageState& GameMessage();

/// Clears registers, names, the pending voice, the title, the player name and the plate text (run start).
void GameMessageStateReset();

/// True when `name` fits a backlog voice entry whole (a cut name would name another voice).
bool VoiceNameRecordable(const char* name);

/// `SysPermitSet`: bits 0x04 and 0x40 go together, and 0x80 and 0x100; stores the word and hands it to
/// the wait buttons and menus as their enable word. The old word.
uint32_t SysPermitSet(plat::Window* window, uint32_t word);

/// Shows the name plate with `text` (null or empty: hides it). 1 when a plate was shown before.
int NamePlateDisp(plat::Window* window, const char* text);
/// Shows the status panel with `title` and the values of `mask`'s bits (null title: hides it). 1 when a
/// panel was shown before.
int StatusPanelDisp(plat::Window* window, const char* title, uint32_t mask, const int32_t values[6]);
int StatusPanelHide(plat::Window* window);

int CmdStrSet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands, int32_t* result);
int CmdMessageNameVoiceSet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                           int32_t* result);
int CmdMessageNameDisp(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                       int32_t* result);
int CmdSysPermitSet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                    int32_t* result);
int CmdSaveTitleSet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                    int32_t* result);
int CmdNamePlateText(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                     int32_t* result);
int CmdNamePlateDisp(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                     int32_t* result);
int CmdPlayerNameSet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                     int32_t* result);
int CmdStatusPanelDisp(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                       int32_t* result);
/// The game's message output with the pending voice and speaker name: [i window], s text.
int CmdMessageOutVoice(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                       int32_t* result);
/// Code 0x100: CmdMessageOutVoice while a voice or a speaker name is pending, else the engine's output.
int GameMessageOut(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                   int32_t* result);

}  // namespace kest
