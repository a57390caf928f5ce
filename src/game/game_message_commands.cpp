// The game commands around messages (codes 64-67, 72-76 and the game's message output).
#include "game/game_message_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/sjis_text.h"
#include "game/game_dialogs.h"
#include "game/game_state.h"
#include "game/key_assign.h"
#include "graphics/display_list.h"
#include "graphics/sprite_anim.h"
#include "graphics/sprite_slots.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/bitmap_helpers.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_markup.h"
#include "shell/text_renderer.h"

namespace kest {

// The name line over the main message window (the message layout's).
void NameLineShow(plat::Window* window, const char* text);

namespace {

using zek::ScnOperand;

// The operand kind sits above the low four bits, so codes 0x20 to 0x2F are strings and 0x30 is
// not.
bool IsString(const ScnOperand& op) {
  return (op.code >> 4) == 2;
}
// Callers may pass no result pointer. Most commands here put 0 first, so that an early return
// still leaves a defined result.
void Put(int32_t* result, int32_t v) {
  if (result) *result = v;
}
template <size_t N>
void Store(std::array<char, N>& dst, const char* src) {
  // A null source is stored as an empty text, and the array's own size bounds the copy.
  zek::StrCopyBounded(dst.data(), src ? src : "", N);
}
// The line comes from the caller, because __LINE__ written in here would be the same for every
// warning.
void Warn(plat::Window* window, int line) {
  zek::CommandWarningBox(window, line, zek::RangeText());
}

// The name operand of 65 and 66: 1 when a name was given (the mode is then set by the caller), 0 when
// it was cleared, -1 when the operand could not be read.
int NameOperand(plat::Window* window, const ScnOperand& op) {
  GameMessageState& m = GameMessage();
  if (IsString(op)) {
    const char* text = zek::CmdStringGet(window, op);
    if (!text) return -1;
    Store(m.speakerName, text);
    return 1;
  }
  int32_t v = 0;
  if (!zek::CmdIntGet(window, op, &v)) return -1;
  // An integer picks one of the registers that CmdStrSet fills. The text is copied, so a later
  // change to the register does not alter the name. An empty register still counts as a name given
  // and returns 1.
  if (v >= 0 && v < kStrRegisters) {
    Store(m.speakerName, m.registers[v].data());
    return 1;
  }
  // A negative number such as -1 clears the name silently. One past the last register clears it
  // too, but with a warning.
  if (v >= kStrRegisters) Warn(window, __LINE__);
  m.speakerName[0] = '\0';
  m.nameMode = kNameNone;
  return 0;
}

}  // namespace

// One instance for the whole program, made on the first call. The reset clears it in place, so
// references to it stay valid.
GameMessageState& GameMessage() {
  static GameMessageState s;
  return s;
}

// Leaves plateShown, panelShown and the panel's mask and values alone. Those go with the sprites
// and change in NamePlateDisp and StatusPanelDisp.
void GameMessageStateReset() {
  GameMessageState& m = GameMessage();
  for (auto& r : m.registers) r.fill(0);
  m.speakerName.fill(0);
  m.nameMode = kNameNone;
  m.voiceName.fill(0);
  m.voicePending = false;
  m.saveTitle.fill(0);
  PlayerNameSet("");
  m.plateText.fill(0);
}

// The comparison is strict because the terminating zero needs a place too: a name of exactly the
// buffer size is refused, and so is null.
bool VoiceNameRecordable(const char* name) {
  return name && std::strlen(name) < kBacklogVoiceNameSize;
}

// Two pairs of bits are always set together, 0x04 with 0x40 and 0x80 with 0x100. A word of 0x84
// first becomes 0xC4 and then 0x1C4. Other bits pass unchanged. The old word comes back in its
// widened form, so passing it in again restores the same permissions.
uint32_t SysPermitSet(plat::Window* window, uint32_t word) {
  if (word & (0x04 | 0x40)) word |= 0x04 | 0x40;
  if (word & (0x80 | 0x100)) word |= 0x80 | 0x100;
  const uint32_t old = G().sysPermit.exchange(word);
  RequestEnableSet(window, word);
  return old;
}

namespace {

constexpr int32_t kPlateLayer = 4;
constexpr int32_t kPlatePicture = 80, kPanelPicture = 70;

// A 20 x 10 or 18 x 9 "ＭＳ 明朝" font.
zek::FontRec* PanelFont(plat::Window* window, int32_t height) {
  plat::FontSpec spec;
  spec.height = -height;
  // The width is half the height, so a single-byte character takes 10 pixels at height 20. The
  // centring in NamePlateDisp and StatusPanelDisp counts on this.
  spec.width = height / 2;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.pitchFamily = plat::kFontFamilyRoman | plat::kFontPitchFixed;
  spec.face = plat::Sjis("ＭＳ 明朝");
  zek::FontRec* font = nullptr;
  // The caller owns the font and has to release it with FontDestroy. Null means it could not be
  // made.
  return zek::FontCreate(window, &font, spec, height, height) == 1 ? font : nullptr;
}

// Draws `text` at (tx, 0) of a temporary w x h text window and copies the window onto the sprite's
// bitmap at (x, y). False when the window or the font could not be made.
bool TextOnto(plat::Window* window, zek::EngineHandle sprite, zek::FontRec* font, const char* text, int32_t w,
              int32_t h, int32_t tx, int32_t x, int32_t y, int32_t pitch) {
  zek::SprtSlot* s = zek::SprtSlotGet(sprite);
  // A null font counts as a failure, so callers can hand over the result of PanelFont unchecked.
  // The font stays the caller's.
  if (!s || !font) return false;
  const uint32_t tw =
      zek::MessageWindowCreate(window, 0x8002, 0, 0, 0xFFFFFF, 0, 0, 0, w, h, font, zek::kMsgNoBackdrop);
  if (!tw) return false;
  zek::MessageWindowTextStyleSet(window, 0, tw, 192);
  // A text wider than the window gives a negative centring offset, which is raised to 0 so that
  // the text starts at the left edge. With 20 bytes in 180 pixels the offset would be (180 - 200)
  // / 2 = -10.
  zek::MessageDraw(window, tw, zek::kDrawNoRecord, std::max<int32_t>(0, tx), 0, pitch, pitch, text, nullptr,
                   0, 0, 0);
  // The copy has to be made before the window is freed, as the drawn text exists only there until
  // then.
  zek::MessageWindowSlotDraw(window, s->bitmap, x, y, w, h, tw, 0, 0);
  zek::MessageWindowFree(window, tw);
  return true;
}

// A hidden kind-3 sprite of system picture n at (x, y) in root layer 4.
zek::EngineHandle PanelSprite(plat::Window* window, int32_t n, int32_t x, int32_t y) {
  char name[16];
  // The name comes to 10 characters for picture 80, so it fits the buffer with its terminating
  // zero. The sprite is created hidden so that its text can be drawn before CrossOver shows it.
  std::snprintf(name, sizeof name, "\\ZD\\ZD%04d", static_cast<int>(n));
  return zek::SprtCreateXY(window, zek::kSlotGame, 0, name, 0, kPlateLayer, zek::kDispHidden, x, y, -1, -1, 0,
                           0, -1, -1);
}

// Shows `next` and hides `*current` at once, then releases the old one.
void CrossOver(plat::Window* window, zek::EngineHandle* current, zek::EngineHandle next) {
  // The old sprite is released only after the switch, which still needs its handle. With `next` at
  // 0 this just hides the old one, and with both at 0 nothing happens.
  if (*current || next) zek::SprtOLFade(next, *current, 0);
  if (*current) zek::SprtSlotRelease(window, *current, 0, 0);
  *current = next;
}

// The sprites now in use, 0 for none. They are replaced only through CrossOver, which releases the
// previous one.
zek::EngineHandle g_plate = 0, g_panel = 0;

void DrawFailed(plat::Window* window, int line) {
  zek::CommandWarningBox(window, line, plat::Sjis("コマンドの実行の際にエラーが起こりました。"));
}

}  // namespace

// Null or empty text hides the plate. The new sprite is finished before the old one goes, and the
// return value tells whether the plate was marked as shown before the call.
int NamePlateDisp(plat::Window* window, const char* text) {
  GameMessageState& m = GameMessage();
  const int before = m.plateShown ? 1 : 0;
  zek::EngineHandle next = 0;
  if (text && *text) {
    next = PanelSprite(window, kPlatePicture, 16, 16);
    zek::FontRec* font = next ? PanelFont(window, 20) : nullptr;
    const int32_t len = static_cast<int32_t>(std::strlen(text));
    // Centres by byte count: a double-byte character is two bytes and 20 pixels wide, so 10 pixels
    // per byte holds for both kinds. Four double-byte characters give (180 - 80) / 2 = 50, and the
    // text starts at x = 60 on the bitmap.
    if (next && !TextOnto(window, next, font, text, 180, 20, (180 - len * 10) / 2, 10, 14, 20)) {
      // The sprite was never shown, so it can be released directly. With `next` at 0, CrossOver
      // then takes down the old plate.
      zek::SprtSlotRelease(window, next, 0, 0);
      next = 0;
      DrawFailed(window, __LINE__);
    }
    if (font) zek::FontDestroy(&font);
  }
  CrossOver(window, &g_plate, next);
  m.plateShown = text && *text;
  return before;
}

// The mask and values are stored even when the title is null or empty, in which case the panel is
// hidden. As with the plate, the return value is the previous shown state.
int StatusPanelDisp(plat::Window* window, const char* title, uint32_t mask, const int32_t values[6]) {
  GameMessageState& m = GameMessage();
  const int before = m.panelShown ? 1 : 0;
  m.panelMask = mask & 0x3F;
  // The cap keeps a number within the three columns of its field: 1200 is shown as 999. Null
  // `values` stores zeros.
  for (int i = 0; i < 6; ++i) m.panelValues[i] = values ? std::min(values[i], 999) : 0;
  zek::EngineHandle next = 0;
  if (title && *title) {
    next = PanelSprite(window, kPanelPicture, 512, 16);
    bool ok = next != 0;
    if (ok) {
      zek::FontRec* font = PanelFont(window, 20);
      const int32_t len = static_cast<int32_t>(std::strlen(title));
      ok = TextOnto(window, next, font, title, 240, 20, (240 - len * 10) / 2, 16, 14, 20);
      if (font) zek::FontDestroy(&font);
    }
    // With no mask bits set the panel carries the title alone.
    if (ok && m.panelMask) {
      static const char* const kLabels[6] = {"体力", "統率", "攻撃", "防御", "敏捷", "魅力"};
      // Each row holds the label's x, the value's x and their common y. The index is shared with
      // kLabels, the mask bits and the values, so all four must keep the same order. Bit 0x08 is
      // index 3: its label goes to (154, 77) and its value to (217, 77).
      static constexpr int32_t kAt[6][3] = {{28, 91, 54},   {154, 217, 54}, {28, 91, 77},
                                            {154, 217, 77}, {28, 91, 100},  {154, 217, 100}};
      zek::FontRec* font = PanelFont(window, 18);
      for (int i = 0; ok && i < 6; ++i) {
        // A field left out keeps its place blank, since positions depend on the index and not on
        // how many fields are drawn.
        if (!(m.panelMask & (1u << i))) continue;
        char value[8];
        std::snprintf(value, sizeof value, "%3d", static_cast<int>(m.panelValues[i]));
        // Two double-byte characters at 9 pixels per byte fill the 36-pixel window exactly, so a
        // longer label would need a wider one.
        ok = TextOnto(window, next, font, plat::Sjis(kLabels[i]).c_str(), 36, 18, 0, kAt[i][0], kAt[i][2],
                      18) &&
             TextOnto(window, next, font, value, 36, 18, 0, kAt[i][1], kAt[i][2], 18);
      }
      if (font) zek::FontDestroy(&font);
    }
    // One failed field drops the whole new sprite, so a partly drawn panel is never shown.
    if (!ok) {
      if (next) zek::SprtSlotRelease(window, next, 0, 0);
      next = 0;
      DrawFailed(window, __LINE__);
    }
  }
  CrossOver(window, &g_panel, next);
  m.panelShown = title && *title;
  return before;
}

int StatusPanelHide(plat::Window* window) {
  return StatusPanelDisp(window, nullptr, 0, nullptr);
}

// Both operands are read before the index is checked, so an unreadable text returns 0 even with a
// bad index. An index out of range only warns, returns 1 and changes no register.
int CmdStrSet(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  if (count < 2) return 1;
  int32_t r = 0;
  if (!zek::CmdIntGet(window, operands[0], &r)) return 0;
  const char* text = zek::CmdStringGet(window, operands[1]);
  if (!text) return 0;
  if (r < 0 || r >= kStrRegisters) {
    Warn(window, __LINE__);
    return 1;
  }
  Store(GameMessage().registers[r], text);
  return 1;
}

// Prepares a speaker name and a voice for the next message. They wait in the shared state until
// CmdMessageOutVoice uses them up.
int CmdMessageNameVoiceSet(plat::Window* window, int32_t, int32_t count, ScnOperand* operands,
                           int32_t* result) {
  Put(result, 0);
  if (count < 2) return 1;
  GameMessageState& m = GameMessage();
  const int named = NameOperand(window, operands[0]);
  if (named < 0) return 0;
  // When the name was cleared, NameOperand has already set the mode to kNameNone.
  if (named) m.nameMode = kNameNext;
  std::string voice;
  if (IsString(operands[1])) {
    const char* text = zek::CmdStringGet(window, operands[1]);
    if (!text) return 0;
    voice = text;
  } else {
    int32_t v = 0;
    if (!zek::CmdIntGet(window, operands[1], &v)) return 0;
    voice = zek::VoiceNameMake(window, v);
  }
  // A voice of exactly the buffer size is refused as well, because the copy below takes size + 1
  // bytes with the terminating zero.
  if (voice.size() >= kPendingVoiceSize) {
    // A cut name would name another file: the voice is refused.
    zek::CommandWarningBox(window, __LINE__, plat::Sjis("※格納するファイル名が長すぎます。"));
    // The refusal also drops a voice left pending by an earlier call, so that one is not played
    // with the wrong message.
    m.voiceName.fill(0);
    m.voicePending = false;
    return 1;
  }
  std::memcpy(m.voiceName.data(), voice.c_str(), voice.size() + 1);
  // Set for an empty voice too. The next message then still goes through CmdMessageOutVoice, which
  // treats an empty name as no voice.
  m.voicePending = true;
  return 1;
}

// Unlike code 65, the name set here stays for the following messages until it is cleared or
// replaced. The result is the mode after the call.
int CmdMessageNameDisp(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  if (count < 1) return 1;
  GameMessageState& m = GameMessage();
  const int named = NameOperand(window, operands[0]);
  if (named < 0) return 0;
  if (named) m.nameMode = kNameShown;
  NameLineShow(window, m.nameMode == kNameShown ? m.speakerName.data() : nullptr);
  Put(result, m.nameMode);
  return 1;
}

int CmdSysPermitSet(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  if (count < 1) return 1;
  int32_t word = 0;
  if (!zek::CmdIntGet(window, operands[0], &word)) return 0;
  // The result is the previous word as stored, with its paired bits already filled in.
  Put(result, static_cast<int32_t>(SysPermitSet(window, static_cast<uint32_t>(word))));
  return 1;
}

int CmdSaveTitleSet(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  if (count < 1) return 1;
  const char* text = zek::CmdStringGet(window, operands[0]);
  if (!text) return 0;
  Store(GameMessage().saveTitle, text);
  // The result is the operand count, so it is at least 1 after the title has been stored.
  Put(result, count);
  return 1;
}

int CmdNamePlateText(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  if (count < 1) return 1;
  GameMessageState& m = GameMessage();
  if (IsString(operands[0])) {
    const char* text = zek::CmdStringGet(window, operands[0]);
    if (!text) return 0;
    Store(m.plateText, text);
  } else {
    int32_t v = 0;
    if (!zek::CmdIntGet(window, operands[0], &v)) return 0;
    // Any integer empties the plate text, but only -1 does so without a warning.
    if (v != -1) Warn(window, __LINE__);
    m.plateText[0] = '\0';
  }
  Put(result, NamePlateDisp(window, m.plateText.data()));
  return 1;
}

// Hiding passes null and keeps the stored text, so a later 1 shows the same plate again. Values
// other than 0 and 1 warn and count as 1.
int CmdNamePlateDisp(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  if (count < 1) return 1;
  int32_t v = 0;
  if (!zek::CmdIntGet(window, operands[0], &v)) return 0;
  if (v != 0 && v != 1) {
    Warn(window, __LINE__);
    v = 1;
  }
  Put(result, NamePlateDisp(window, v ? GameMessage().plateText.data() : nullptr));
  return 1;
}

int CmdPlayerNameSet(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  if (count < 1) return 1;
  // Taken before the name changes, since the result tells whether there was a name earlier.
  const int before = PlayerNameGet().empty() ? 0 : 1;
  if (IsString(operands[0])) {
    const char* text = zek::CmdStringGet(window, operands[0]);
    if (!text) return 0;
    PlayerNameSet(text);  // bounded to the stored size, a double-byte character kept whole
  } else {
    Warn(window, __LINE__);
    PlayerNameSet("");
  }
  // Reads the name back instead of using the operand, so the text variable gets the name as it was
  // stored after bounding.
  zek::TextStrVarSet(kPlayerNameTextVar, PlayerNameGet().c_str());
  Put(result, before);
  return 1;
}

int CmdStatusPanelDisp(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  // Fewer than six operands is the way to hide the panel, not an error.
  if (count < 6) {
    Put(result, StatusPanelHide(window));
    return 1;
  }
  int32_t values[6];
  // All six values are read before anything is drawn, so an unreadable one leaves the present
  // panel as it is.
  for (int i = 0; i < 6; ++i)
    if (!zek::CmdIntGet(window, operands[i], &values[i])) return 0;
  // The player name is the title, so an empty name hides the panel even when values are given.
  Put(result, StatusPanelDisp(window, PlayerNameGet().c_str(), 0x3F, values));
  return 1;
}

int CmdMessageOutVoice(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  Put(result, 0);
  if (count < 1) return 1;
  uint32_t handle = 0;
  // One operand is the text alone, with handle 0. With two or more, the first is the window handle
  // and the second the text.
  if (count >= 2) {
    int32_t v = 0;
    if (!zek::CmdIntGet(window, operands[0], &v)) return 0;
    handle = static_cast<uint32_t>(v);
  }
  const char* text = zek::CmdStringGet(window, operands[count >= 2 ? 1 : 0]);
  if (!text) return 0;
  const std::string copy = text;  // the data block may move while the output waits
  GameMessageState& m = GameMessage();
  // In kNameShown mode CmdMessageNameDisp has already put the line up, so it is left alone.
  if (m.nameMode != kNameShown)
    NameLineShow(window, m.nameMode == kNameNext ? m.speakerName.data() : nullptr);
  // An empty name can come from an empty register, and it gets no transcript line.
  if (m.nameMode != kNameNone && m.speakerName[0])
    plat::TranscriptLineSjis("name ", std::string_view(m.speakerName.data()));
  const std::string voice = m.voicePending ? m.voiceName.data() : "";
  const uint32_t r = zek::MessageTextOutLocked(window, handle, voice.empty() ? 0 : 2,
                                               voice.empty() ? nullptr : voice.c_str(), copy.c_str());
  // The voice serves one message and is dropped once the output returns, whatever its result.
  m.voicePending = false;
  m.voiceName.fill(0);
  // A name for the next message only is cleared here along with its line. A name in kNameShown
  // mode stays for later messages.
  if (m.nameMode == kNameNext) {
    NameLineShow(window, nullptr);
    m.speakerName.fill(0);
    m.nameMode = kNameNone;
  }
  Put(result, static_cast<int32_t>(r));
  return 1;
}

// A name in kNameShown mode also takes this route for every message, which is how it reaches the
// transcript each time. With neither a name mode nor a voice, the engine handles the message
// unchanged.
int GameMessageOut(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  const GameMessageState& m = GameMessage();
  if (m.voicePending || m.nameMode != kNameNone)
    return CmdMessageOutVoice(window, code, count, operands, result);
  return zek::ScenarioCommandExec(window, code, count, operands, result);
}

}  // namespace kest
