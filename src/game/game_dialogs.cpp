// The font dialog with its sample, the key assignment dialog, the name-entry dialog and command 78.
#include "game/game_dialogs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include "base/errors.h"
#include "base/sjis_text.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "platform/dialog.h"
#include "platform/glyphs.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"
#include "shell/main_window.h"
#include "shell/text_markup.h"

namespace kest {

namespace {

using plat::CtlKind;

// Runs the dialogs for font, key assignment and player name, and draws the glyphs of the font
// sample. The function that opens a dialog first makes sure the templates are registered; the
// dialog's procedure then handles its messages and commits on OK. The font dialog works on
// FontDialogState and leaves its choice in the game state as a pending face under the font mutex,
// the key dialog writes into the game options, and the name dialog stores an escaped name.
// CmdPlayerNameInput opens the last one for a scenario command and copies the name to a string
// variable.
constexpr uint32_t kFontMutexMs = 3000;
constexpr size_t kFaceMax = 32;
constexpr size_t kNameEditMax = 18;
constexpr size_t kNameReadMax = 70;
// Sample colours (0x00RRGGBB): the message text on the message background.
constexpr uint32_t kSampleText = 0xFFFFFF;
constexpr uint32_t kSampleBack = 0x000000;

const std::string& DefaultFace() {
  return plat::Sjis("ＭＳ ゴシック");
}

// Working copy for the font dialog: FontDialogRun loads the face and the procedure edits it, so no
// edit reaches the game before OK. `fontFace` records which face `font` was built from.
struct FontDialogState {
  std::string face;  // the dialog's face
  int32_t allFonts = 0;
  std::unique_ptr<plat::GlyphFont> font;  // made from the dialog face for the sample
  std::string fontFace;
};
FontDialogState& F() {
  static auto* s = new FontDialogState;
  return *s;
}

std::string& PlayerName() {
  static auto* s = new std::string;
  return *s;
}

struct ActionRow {
  const char* text;
  int32_t action;
};
// The row number is both the position in a key combo and the index KeyDialogProc uses on OK, so
// the order matters, and the 11 in KeyCombosFill and KeyDialogProc must follow the row count.
// Action -1 is the row for no action.
constexpr ActionRow kActionRows[11] = {{"（なし）", -1},      {"次のメッセージへ", 12}, {"メッセージ消去", 1},
                                       {"履歴表示", 3},       {"スキップモード", 10},   {"自動送りモード", 9},
                                       {"クイックセーブ", 2}, {"クイックロード", 8},    {"セーブ", 6},
                                       {"ロード", 7},         {"タイトル画面へ", 13}};

// The label of key table entry i (control 1040 + i).
const char* KeyLabel(int i) {
  // Entry i is also the index into the options' key table and the offset of its control ids.
  // GameDialogTemplatesAdd picks entries by number, 27 being the middle click and 20 the keypad *,
  // so moving a label means changing that layout too.
  static const char* kLabels[33] = {"F1",
                                    "F2",
                                    "F3",
                                    "F4",
                                    "F5",
                                    "F6",
                                    "F7",
                                    "F8",
                                    "F9",
                                    "F10",
                                    "F11",
                                    "F12",
                                    "Page Up",
                                    "Page Down",
                                    "Back Space",
                                    "Insert",
                                    "Delete",
                                    "Home",
                                    "End",
                                    "Esc",
                                    "テンキー *",
                                    "テンキー +",
                                    "テンキー -",
                                    "テンキー .",
                                    "テンキー /",
                                    "ブラウザ 戻る",
                                    "ブラウザ 進む",
                                    "中クリック",
                                    "右クリック",
                                    "ホイール↑",
                                    "ホイール↓",
                                    "追加ボタン１",
                                    "追加ボタン２"};
  return kLabels[i];
}

void KeyCombosFill(plat::Dialog& d) {
  const GameOptions& o = GameOptionsGet();
  for (int i = 0; i < kKeyAssignCount; ++i) {
    const int id = 1040 + i;
    d.ComboReset(id);
    // Stays -1 when the stored action matches no row. On OK, KeyDialogProc writes only for rows 0
    // to 10, so a selection outside that range leaves the action as it was.
    int sel = -1;
    for (int r = 0; r < 11; ++r) {
      d.ComboAdd(id, plat::Sjis(kActionRows[r].text), r);
      if (kActionRows[r].action == o.keys[static_cast<size_t>(i)].action) sel = r;
    }
    d.ComboSelSet(id, sel);
  }
}

uint8_t Channel(uint32_t c, int shift) {
  return static_cast<uint8_t>((c >> shift) & 0xFF);
}

void CanvasFill(plat::DialogCanvas& cv, uint32_t rgb) {
  for (int y = 0; y < cv.height; ++y)
    for (int x = 0; x < cv.width; ++x) {
      uint8_t* p = &cv.pixels[static_cast<size_t>(y) * cv.stride + static_cast<size_t>(x) * 3];
      p[0] = Channel(rgb, 0), p[1] = Channel(rgb, 8), p[2] = Channel(rgb, 16);
    }
}

void FontEnsure() {
  FontDialogState& f = F();
  // Rebuilt only for a changed face, since every sample redraw comes through here. After a failed
  // create `font` is empty, so the next redraw tries again.
  if (f.font && f.fontFace == f.face) return;
  plat::FontSpec spec;
  spec.height = -18;
  spec.width = 9;
  spec.face = f.face;
  f.font = plat::GlyphFont::Create(spec);
  f.fontFace = f.face;
}

// The four sample lines, each character drawn twice in the shadow colour and once in the text colour.
void SampleDraw(plat::DialogCanvas& cv) {
  CanvasFill(cv, kSampleBack);
  FontEnsure();
  if (!F().font) return;
  uint32_t shade = 0;
  // Per-channel midpoint of text and background: white on black gives (255 + 0) / 2 = 127, so
  // 0x7F7F7F.
  for (int s : {0, 8, 16})
    shade |= static_cast<uint32_t>((Channel(kSampleText, s) + Channel(kSampleBack, s)) / 2) << s;
  static const char* kLines[4] = {
      "あいうえおｱｲｳｴｵｶｷｸｹｺ亜以右餌於（）【】", "ｊｋｌｍｎＡＢＣＤＥＦＧＨＩＪＫＬＭＮ",
      "１２３４５６７８９０ａｂｃｄｅｆｇｈｉ", "1234567890abcdefghijklmnABCDEFGHIJKLMN"};
  for (int line = 0; line < 4; ++line) {
    const int y = line * 18;
    if (y + 18 > cv.height) break;
    const std::string& text = plat::Sjis(kLines[line]);
    int x = 0;
    for (size_t i = 0; i < text.size();) {
      const bool dbl = plat::SjisIsLead(text[i]) && i + 1 < text.size();
      const uint32_t code = dbl ? (static_cast<uint8_t>(text[i]) << 8) | static_cast<uint8_t>(text[i + 1])
                                : static_cast<uint8_t>(text[i]);
      // The sample lines are each 342 pixels wide, for example 38 single-byte characters at 9 or
      // 19 double-byte ones at 18. A character that would pass the right edge ends its line.
      const int advance = dbl ? 18 : 9;
      if (x + advance > cv.width) break;
      GlyphDraw(*F().font, code, cv.pixels.data(), cv.stride, cv.width, cv.height, x + 1, y + 1, shade);
      GlyphDraw(*F().font, code, cv.pixels.data(), cv.stride, cv.width, cv.height, x + 1, y, shade);
      GlyphDraw(*F().font, code, cv.pixels.data(), cv.stride, cv.width, cv.height, x, y, kSampleText);
      x += advance;
      i += dbl ? 2 : 1;
    }
  }
}

void TemplatesEnsure() {
  static const bool once = (GameDialogTemplatesAdd(), true);
  (void)once;
}

}  // namespace

// Asks for the glyph's size, fetches its grey coverage and blends it over 24-bit pixels, dropping
// whatever falls outside width x height. A glyph without a bitmap or a failed fetch draws nothing;
// the caller advances the pen itself.
void GlyphDraw(plat::GlyphFont& font, uint32_t code, uint8_t* pixels, size_t stride, int width, int height,
               int x, int y, uint32_t rgb) {
  plat::GlyphCellMetrics m;
  const int64_t size = font.Outline(code, plat::GlyphFormat::Grey, &m, nullptr, 0);
  if (size <= 0) return;
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  if (font.Outline(code, plat::GlyphFormat::Grey, &m, buf.data(), buf.size()) <= 0) return;
  const size_t row = plat::GlyphRowBytes(plat::GlyphFormat::Grey, m.blackBoxX);
  // The baseline lies `ascent` below y and the box starts originY above it: y = 18, ascent 16 and
  // originY 12 put the top row at 22.
  const int left = x + m.originX, top = y + font.Metrics().ascent - m.originY;
  for (uint32_t r = 0; r < m.blackBoxY; ++r) {
    const int py = top + static_cast<int>(r);
    if (py < 0 || py >= height) continue;
    for (uint32_t c = 0; c < m.blackBoxX; ++c) {
      const int px = left + static_cast<int>(c);
      if (px < 0 || px >= width) continue;
      const int a = buf[r * row + c];  // 0-64
      if (!a) continue;
      uint8_t* p = pixels + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 3;
      // Coverage 64 replaces the pixel and 32 mixes halves: 255 over 0 gives 255 * 32 / 64 = 127.
      // Byte k takes colour bits from 8k up, so the order is blue, green, red.
      for (int k = 0; k < 3; ++k)
        p[k] = static_cast<uint8_t>((Channel(rgb, 8 * k) * a + p[k] * (64 - a)) / 64);
    }
  }
}

void GameDialogTemplatesAdd() {
  using plat::Sjis;
  plat::DialogTemplate f;
  f.id = kDlgFont;
  f.titleSjis = Sjis("フォント選択");
  f.width = 420;
  f.height = 200;
  f.controls = {{1010, CtlKind::Sample, "", 10, 10, 400, 76},
                {1011, CtlKind::Combo, "", 10, 100, 260, 24},
                {1012, CtlKind::Check, Sjis("全てのフォント"), 280, 100, 130, 24},
                {1013, CtlKind::Button, Sjis("初期化"), 10, 160, 90, 28},
                {1, CtlKind::DefButton, "OK", 220, 160, 90, 28},
                {2, CtlKind::Button, "CANCEL", 320, 160, 90, 28}};
  plat::DialogTemplateAdd(f);

  plat::DialogTemplate k;
  k.id = kDlgKeys;
  k.titleSjis = Sjis("入力設定");
  k.width = 780;
  k.height = 410;
  // Three columns: F1-F12; the other keys; the mouse and the numeric pad.
  auto row = [&](int entry, int col, int y) {
    const int x = 10 + col * 258;
    k.controls.push_back({1100 + entry, CtlKind::Text, Sjis(KeyLabel(entry)), x + 4, y + 3, 108, 20});
    k.controls.push_back({1040 + entry, CtlKind::Combo, "", x + 112, y, 136, 24});
  };
  k.controls.push_back({1090, CtlKind::Frame, Sjis("キーボード入力"), 4, 4, 512, 350});
  k.controls.push_back({1091, CtlKind::Frame, Sjis("マウス入力"), 520, 4, 256, 190});
  k.controls.push_back({1092, CtlKind::Frame, Sjis("テンキー入力"), 520, 200, 256, 154});
  for (int i = 0; i < 12; ++i) row(i, 0, 30 + i * 26);
  const int others[] = {12, 13, 14, 15, 16, 17, 18, 19, 25, 26};
  for (int i = 0; i < 10; ++i) row(others[i], 1, 30 + i * 26);
  for (int i = 0; i < 6; ++i) row(27 + i, 2, 30 + i * 26);
  // Keypad entries appear as / * - + . instead of in table order; they are the 20-24 that `others`
  // leaves out.
  const int pad[] = {24, 20, 22, 21, 23};
  for (int i = 0; i < 5; ++i) row(pad[i], 2, 222 + i * 26);
  k.controls.push_back({1, CtlKind::DefButton, "OK", 580, 370, 90, 28});
  k.controls.push_back({2, CtlKind::Button, "CANCEL", 680, 370, 90, 28});
  plat::DialogTemplateAdd(k);

  plat::DialogTemplate n;
  n.id = kDlgName;
  n.titleSjis = Sjis("名前入力");
  n.width = 320;
  n.height = 120;
  n.controls = {{1121, CtlKind::Text, Sjis("名前を入力してください。"), 10, 10, 300, 20},
                {1122, CtlKind::Edit, "", 10, 40, 200, 24},
                {1123, CtlKind::Button, Sjis("元に戻す"), 220, 40, 90, 24},
                {1, CtlKind::DefButton, Sjis("決定"), 115, 80, 90, 28}};
  plat::DialogTemplateAdd(n);
}

// Japanese faces come first and each group keeps its incoming order. A repeated name is kept only
// at its first place.
std::vector<std::string> FontFaceList(bool all) {
  std::vector<plat::GlyphFaceInfo> faces = plat::GlyphFaceList(all);
  std::stable_partition(faces.begin(), faces.end(), [](const plat::GlyphFaceInfo& f) { return f.japanese; });
  std::vector<std::string> out;
  for (const plat::GlyphFaceInfo& f : faces)
    if (std::find(out.begin(), out.end(), f.face) == out.end()) out.push_back(f.face);
  return out;
}

// Refills the combo and selects `face`, else the default face, else the first entry, then writes
// what the combo shows back into `face`. Returns 1 when that differs from the earlier text or
// there was none, which tells the caller to redraw the sample.
int FontComboFill(plat::Dialog& d, int combo, std::string& face) {
  const std::string before = d.TextGet(combo);
  d.ComboReset(combo);
  for (const std::string& f : FontFaceList(F().allFonts != 0)) d.ComboAdd(combo, f, 0);
  int sel = d.ComboFind(combo, face);
  if (sel < 0) sel = d.ComboFind(combo, DefaultFace());
  if (sel < 0 && d.ComboCount(combo) > 0) sel = 0;
  d.ComboSelSet(combo, sel);
  face = d.TextGet(combo);
  return before.empty() || before != face ? 1 : 0;
}

intptr_t FontDialogProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  plat::Dialog* d = plat::DialogOf(dialog);
  if (!d) return 0;
  FontDialogState& f = F();
  switch (msg) {
    case plat::kDlgInit:
      f.allFonts = GameOptionsGet().allFonts;
      FontComboFill(*d, 1011, f.face);
      d->CheckSet(1012, f.allFonts != 0);
      d->Redraw(1010);
      d->Focus(plat::kDlgOk);
      return 1;
    case plat::kDlgDrawItem:
      if (lParam && static_cast<int>(wParam) == 1010)
        SampleDraw(*reinterpret_cast<plat::DialogCanvas*>(lParam));
      return 1;
    case plat::kDlgCommand: {
      const int id = static_cast<int>(wParam & 0xFFFF);
      const uint32_t notice = static_cast<uint32_t>(wParam >> 16);
      if (id == 1011 && notice == plat::kDlgSelChange) {
        f.face = d->TextGet(1011).substr(0, plat::SjisCutLength(d->TextGet(1011), kFaceMax));
        d->Redraw(1010);
      } else if (id == 1012) {
        const int32_t on = d->CheckGet(1012) ? 1 : 0;
        if (on != f.allFonts) {
          f.allFonts = on;
          if (FontComboFill(*d, 1011, f.face)) d->Redraw(1010);
        }
      } else if (id == 1013) {
        f.face = DefaultFace();
        FontComboFill(*d, 1011, f.face);
        d->Redraw(1010);
      } else if (id == plat::kDlgOk) {
        GameState& g = G();
        // The choice is stored under the font mutex, taken again now that the dialog is done.
        if (g.fontMutex) {
          if (const plat::MutexHold hold(*g.fontMutex, kFontMutexMs); hold.Held()) {
            std::string chosen = f.face;
            // On Windows a leading @ names the vertical-writing variant of a face; the plain name
            // is kept.
            if (!chosen.empty() && chosen[0] == '@') chosen.erase(0, 1);
            // The face in the options is not written here: the choice is parked in pendingFace
            // with facePending raised, and an unchanged face raises nothing.
            if (chosen != GameOptionsGet().face) {
              g.pendingFace = chosen;
              g.facePending = true;
            }
          }
        }
        GameOptionsGet().allFonts = f.allFonts;
        // The sample font is released on OK and on Cancel alike; FontEnsure finds it empty at the
        // next opening and builds it anew.
        f.font.reset();
        d->End(1);
      } else if (id == plat::kDlgCancel) {
        f.font.reset();
        d->End(0);
      } else {
        return 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

intptr_t FontDialogRun(plat::Window* window) {
  TemplatesEnsure();
  GameState& g = G();
  if (!g.fontMutex) return 0;
  {
    // Let go before the dialog: the scene thread waits on this mutex while it draws.
    const plat::MutexHold hold(*g.fontMutex, kFontMutexMs);
    if (!hold.Held()) return 0;
    // Starts from the face in the options and withdraws a choice still pending from an earlier
    // run, so cancelling this dialog leaves none pending.
    F().face = GameOptionsGet().face;
    g.facePending = false;
    g.pendingFace.clear();
  }
  return zek::DialogRun(kDlgFont, window, 0, FontDialogProc);
}

intptr_t KeyDialogProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t) {
  plat::Dialog* d = plat::DialogOf(dialog);
  if (!d) return 0;
  if (msg == plat::kDlgInit) {
    d->Centre();
    KeyCombosFill(*d);
    d->Focus(plat::kDlgOk);
    return 1;
  }
  if (msg != plat::kDlgCommand) return 0;
  const int id = static_cast<int>(wParam & 0xFFFF);
  if (id == plat::kDlgOk) {
    GameOptions& o = GameOptionsGet();
    for (int i = 0; i < kKeyAssignCount; ++i) {
      const int sel = d->ComboSelGet(1040 + i);
      if (sel >= 0 && sel < 11) o.keys[static_cast<size_t>(i)].action = kActionRows[sel].action;
    }
    KeyCombosFill(*d);
    d->End(1);
    return 1;
  }
  if (id == plat::kDlgCancel) {
    d->End(0);
    return 1;
  }
  return 0;
}

intptr_t KeyDialogRun(plat::Window* window) {
  TemplatesEnsure();
  return zek::DialogRun(kDlgKeys, window, 0, KeyDialogProc);
}

const std::string& PlayerNameGet() {
  return PlayerName();
}

// Expects the escaped form. The cut is limited to kPlayerNameSize - 1 bytes, leaving room for a
// terminator in buffers of kPlayerNameSize.
void PlayerNameSet(std::string_view escaped) {
  std::string s(escaped);
  s.resize(plat::SjisCutLength(s, kPlayerNameSize - 1));
  PlayerName() = std::move(s);
}

namespace {
std::string Unescaped(const std::string& escaped) {
  char buf[kPlayerNameSize];
  zek::MessageTextUnescape(escaped.c_str(), buf, sizeof buf);
  return buf;
}
}  // namespace

// OK asks for confirmation, stores the name and closes, while the reset button (1123) puts the
// stored name back into the field. Empty text or a No leaves the dialog open for another try.
intptr_t NameDialogProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t) {
  plat::Dialog* d = plat::DialogOf(dialog);
  if (!d) return 0;
  if (msg == plat::kDlgInit) {
    d->Centre();
    d->LimitSet(1122, kNameEditMax);
    d->TextSet(1122, Unescaped(PlayerName()));
    d->Focus(1122);
    return 1;
  }
  if (msg != plat::kDlgCommand) return 0;
  const int id = static_cast<int>(wParam & 0xFFFF);
  if (id == 1123) {
    d->TextSet(1122, Unescaped(PlayerName()));
    return 1;
  }
  if (id != plat::kDlgOk) return id == plat::kDlgCancel ? 1 : 0;  // Cancel does nothing
  std::string text = d->TextGet(1122);
  text.resize(plat::SjisCutLength(text, kNameReadMax));
  if (text.empty()) return 1;
  std::string question(256, '\0');
  const int n =
      std::snprintf(question.data(), question.size(),
                    plat::Sjis("\n名前を【%s】に決定します。\n\nよろしいですか？\n").c_str(), text.c_str());
  // snprintf returns the text length, or a negative number on failure, which becomes an empty
  // question. The longest case fits: 44 fixed bytes plus a 70-byte name make 114 of 256.
  question.resize(static_cast<size_t>(std::max(0, n)));
  plat::BoxSpec spec;
  spec.owner = d;
  spec.titleSjis = zek::AppTitle();
  spec.textSjis = question;
  spec.buttons = plat::BoxButtons::YesNo;
  spec.icon = plat::BoxIcon::Question;
  if (plat::BoxShow(spec) == plat::BoxAnswer::No) return 1;
  char escaped[kPlayerNameSize];
  // The name is stored escaped, the form the scenario variable also receives; Unescaped turns it
  // back for the edit field.
  zek::MessageTextEscape(text.c_str(), escaped, sizeof escaped);
  PlayerNameSet(escaped);
  d->End(1);
  return 1;
}

intptr_t NameDialogRequest(plat::Window* window) {
  TemplatesEnsure();
  if (!window) return 0;
  // The dialog is requested by a message to the window instead of being run directly here. The
  // dialog id sits in the low word of the first parameter, and the procedure's address travels in
  // the second.
  return window->Send(plat::EngineMsg(zek::kMsgDialogRun), static_cast<uintptr_t>(kDlgName | (1 << 16)),
                      reinterpret_cast<intptr_t>(&NameDialogProc));
}

int CmdPlayerNameInput(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands, int32_t*) {
  if (!zek::CmdCountCheck(window, count, 0, 1, __LINE__)) return 1;
  if (count == 1) {
    // A null name warns and clears the stored one, but the dialog is still requested. Without an
    // operand the current name is offered.
    const char* name = zek::ScnStringGet(operands[0]);
    if (name) {
      PlayerNameSet(name);
    } else {
      zek::CommandWarningBox(window, __LINE__, zek::RangeText());
      PlayerNameSet("");
    }
  }
  // NameDialogProc ends with 1 only after the confirmation, so a dialog that gives 0 leaves
  // variable 15 as it was.
  if (NameDialogRequest(window)) zek::TextStrVarSet(15, PlayerName().c_str());
  return 1;
}

}  // namespace kest
