// The slot lists and the confirm box.
#include "game/save_lists.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/sjis_text.h"
#include "game/game_state.h"
#include "game/message_layout.h"
#include "game/save_file.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"
#include "scenario/system_save.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/shell_hooks.h"
#include "shell/text_choice.h"
#include "shell/text_renderer.h"

namespace kest {

namespace {

// Lets the player pick a save slot from a list, asks for confirmation, then hands the slot to
// GameSaveWrite or GameSaveLoad. SlotListRun builds one line per slot with SaveSlotLabelMake,
// whose return value also tells it which slots hold data. The menu functions pass the chosen slot
// through ConfirmBox, so a cancelled list or a refused question returns 0 before anything is
// written or loaded. The script commands at the end check their single operand and then run these
// menus. Slots count from 0 in the code and from 1 on screen.
constexpr uint32_t kListWindowKind = 0x8105;
constexpr int32_t kAnchorCentre = 33;

bool SjisLead(uint8_t c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The first 31 bytes of a title, without a lead byte cut from its trail byte.
std::string TitleCut(const char* title) {
  // The limit is in bytes, not characters: after 30 single-byte characters a two-byte one would
  // need byte 32, so the loop stops and returns 30 bytes. A lead byte directly before the NUL is
  // dropped too.
  std::string out;
  for (size_t i = 0; title[i] && i < 31;) {
    const auto c = static_cast<uint8_t>(title[i]);
    const size_t n = SjisLead(c) ? 2 : 1;
    if (i + n > 31 || (n == 2 && !title[i + 1])) break;
    out.append(title + i, n);
    i += n;
  }
  return out;
}

// Slot 8 gives a full-width "９" and slot 9 gives "10". One two-byte character and two ASCII digits
// take the same width, so the columns after the number stay aligned.
std::string SlotNumber(int32_t slot) {
  if (slot == kQuickSaveSlot) return plat::Sjis("Ｑ");
  if (slot <= 8) {
    static const char* const kFull[] = {"１", "２", "３", "４", "５", "６", "７", "８", "９"};
    return plat::Sjis(kFull[slot]);
  }
  return std::to_string(slot + 1);
}

}  // namespace

int SaveSlotLabelMake(plat::Window* window, int mode, int32_t slot, std::string* text) {
  std::string line = mode == 1 ? " SAVE DATA " : " LOAD DATA ";
  line += SlotNumber(slot);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  uint8_t title[128] = {};
  const int used = slot >= 0 && slot < kSaveSlotCount &&
                   zek::SaveSlotInfoGet(window, slot, &year, &month, &day, nullptr, &hour, &minute, nullptr,
                                        nullptr, 20, 128, title);
  char buf[160];
  if (used) {
    // The title buffer is read as a C string below, so its last byte is forced to NUL whatever the
    // summary held.
    title[127] = 0;
    std::snprintf(buf, sizeof buf, "  %02d/%02d/%02d %02d:%02d %-32s ", year % 100, month, day, hour, minute,
                  TitleCut(reinterpret_cast<const char*>(title)).c_str());
    line += buf;
  } else {
    const std::string empty = "  --/--/-- --:-- " + plat::Sjis("－－－－－－－－－－－－－－－－") + " ";
    // Only the load list greys an empty slot, because it cannot be chosen there; in the save list
    // it is a normal target.
    line += mode == 1 ? empty : "[c128,128,128]" + empty + "[cd]";
  }
  if (text) *text = line;
  return used ? 1 : 0;
}

int ConfirmBox(plat::Window* window, const char* text) {
  GameState& g = G();
  zek::FontRec* font = g.systemFont;
  if (!font) return 0;
  int32_t stageW = 640, stageH = 480, depth = 24;
  zek::StageSizeGet(&stageW, &stageH, &depth);
  StageVeil veil;
  StageVeilLink(&veil, 0, 2, 31, true, false);
  int widest = 0, lines = 0;
  zek::TextExtent(text, &widest, &lines);
  const int32_t w = widest * font->halfWidth, h = lines * font->cellHeight;
  // Centres the box in the lower half: with a 480-high stage and a 48-high text, y = 240 + (240 -
  // 48) / 2 = 336.
  const int32_t x = (stageW - w) / 2, y = stageH / 2 + (stageH / 2 - h) / 2;
  const uint32_t box = zek::MessageWindowCreate(window, kListWindowKind, 0, 0, g.selectText, g.selectBack, x,
                                                y, w, h, font, zek::kMsgNoBackdrop);
  if (box) {
    MessageLayerBandTop(box, 31);
    zek::MessageWindowShow(window, box);
    zek::MessageDraw(window, box, 0, 0, 0, font->halfWidth, font->cellHeight, text, nullptr, 1, 0, 1);
  }
  const std::string yes = plat::Sjis(" はい "), no = plat::Sjis("いいえ");
  const char* items[] = {yes.c_str(), no.c_str()};
  int32_t choice = -1;
  const uint32_t r = zek::SelectWindowRun(window, 0, 0, kAnchorCentre, g.selectText, g.selectBack, font,
                                          zek::kMsgNoBackdrop, 0, nullptr, 1, 2, items, &choice, 0, 0);
  if (box) zek::MessageWindowFree(window, box);
  StageVeilRemove(&veil);
  // Only an accepted first item counts as yes; cancelling and "いいえ" both give 0.
  return r == 0x1000 && choice == 0 ? 1 : 0;
}

namespace {

// Runs the list of `count` slots; the chosen slot, or -1.
int32_t SlotListRun(plat::Window* window, int mode, int32_t count) {
  GameState& g = G();
  std::vector<std::string> lines(static_cast<size_t>(count));
  // One bit per slot, so the list must stay within 32 entries; the 21 slots use bits 0-20.
  int32_t mask = 0;
  for (int32_t i = 0; i < count; ++i)
    if (SaveSlotLabelMake(window, mode, i, &lines[static_cast<size_t>(i)])) mask |= 1 << i;
  // These pointers refer into `lines`, which must not change until the selection window has
  // returned.
  std::vector<const char*> items;
  for (const std::string& l : lines) items.push_back(l.c_str());
  // The load list offers only slots with data.
  if (mode != 1) zek::SelectMaskSet(mask);
  int32_t choice = -1;
  const uint32_t r =
      zek::SelectWindowRun(window, 0, 0, kAnchorCentre, 0xFFFFFF, 0, g.systemFont, zek::kMsgNoBackdrop, 0,
                           nullptr, 1, count, items.data(), &choice, 0, 0);
  if (r != 0x1000 || choice < 0 || choice >= count) return -1;
  if (mode != 1 && !(mask & (1 << choice))) return -1;
  return choice;
}

}  // namespace

int SaveMenuRun(plat::Window* window) {
  // Passing kQuickSaveSlot as the count ends the list at slot 19, which keeps the quick-save slot
  // from being overwritten by hand.
  const int32_t slot = SlotListRun(window, 1, kQuickSaveSlot);
  if (slot < 0) return 0;
  const char* q =
      SaveSlotExists(window, slot) ? "データを上書きしてよろしいですか？" : "データを保存しますか？";
  if (!ConfirmBox(window, plat::Sjis(q).c_str())) return 0;
  return GameSaveWrite(window, slot);
}

int LoadMenuRun(plat::Window* window, int inGame) {
  const int32_t slot = SlotListRun(window, 2, kSaveSlotCount);
  if (slot < 0) return 0;
  const char* q = inGame ? "現在のゲームを終了して\n保存されているデータから再開してよろしいですか？"
                         : "保存されているデータから再開してよろしいですか？";
  if (!ConfirmBox(window, plat::Sjis(q).c_str())) return 0;
  return GameSaveLoad(window, slot);
}

int SaveLoadMenuRun(plat::Window* window, int mode, int inGame) {
  return mode == 1 ? SaveMenuRun(window) : LoadMenuRun(window, inGame);
}

namespace {

bool FlagOperand(plat::Window* window, int32_t count, zek::ScnOperand* operands, int32_t* value) {
  // The count check comes first, so operands[0] is read only when one operand is present.
  return zek::CmdCountCheck(window, count, 1, 1, __LINE__) && zek::CmdIntGet(window, operands[0], value);
}

}  // namespace

int CmdLoadMenu(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands, int32_t* result) {
  int32_t inGame = 0;
  // Set before the operand check, so a command that stops early still reports that no load began.
  if (result) *result = 0;
  if (!FlagOperand(window, count, operands, &inGame)) return 1;
  const int r = LoadMenuRun(window, inGame);
  if (result) *result = r;
  return 1;
}

int CmdSaveMenu(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands, int32_t* result) {
  int32_t unused = 0;
  if (result) *result = 0;
  if (!FlagOperand(window, count, operands, &unused)) return 1;
  SaveMenuRun(window);
  return 1;
}

int CmdSaveLoadMenu(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands,
                    int32_t* result) {
  int32_t inGame = 0;
  if (result) *result = 0;
  if (!FlagOperand(window, count, operands, &inGame)) return 1;
  SaveMenuRun(window);
  return 1;
}

}  // namespace kest
