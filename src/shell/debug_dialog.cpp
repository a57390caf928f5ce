// The debug dialog: a working copy of the scenario machine's live values (the first 8192 bytes of the
// current data block, which is where a running file keeps them) edited by type and radix and written
// back on OK, all under the machine's lock; the status, trace ring and table dumps.
#include "shell/debug_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/errors.h"
#include "graphics/bitmap_slots.h"
#include "graphics/sprite_slots.h"
#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "sound/sound_slots.h"

namespace zek {

namespace {

using plat::CtlKind;

// Routes the dialog's messages through DebugDlgProc, with the state kept in the one DebugState
// behind D(). Opening fills `live` and `copy` first, because Count(), and through it the page
// range and the rows, is worked out from the size of the copy. Control ids carry the row: 900,
// 920, 940 and 960 plus r are its name, stored value, change mark and edit field. An edit goes
// through the radix's parser and ValueSet into the copy and reaches the live bytes only in Finish,
// which also gives back the lock taken at kDlgInit.
constexpr int kRows = 16;
constexpr uint32_t kStatusMs = 1000;

struct DebugState {
  DebugDialogSource src;
  uint32_t held = plat::kWaitTimeout;  // the dialog's own take of the lock
  uint8_t* live = nullptr;             // the live values while the dialog is open
  std::vector<uint8_t> copy;           // the working copy
  int type = 2;                        // 0 _f, 1 _c, 2 _l, 3 _u
  int radix = 1;                       // 0 binary, 1 decimal, 2 hexadecimal
  int page = 0;
};
DebugState& D() {
  // Allocated on first use and never deleted, so references from D() stay valid and no destructor
  // runs at exit.
  static auto* s = new DebugState;
  return *s;
}

// Elements the copy holds in the current type: 8192 bytes give 65536 flags, 8192 _c values or 2048
// _l or _u words. Bytes left over after the last full word have no _l or _u element.
int32_t Count() {
  const auto size = static_cast<int32_t>(D().copy.size());
  switch (D().type) {
    case 0:
      return size * 8;
    case 1:
      return size;
    default:
      return size / 4;
  }
}

// 65536 flags end on page 4095, 2048 words on page 127. An empty copy still has page 0.
int32_t LastPage() {
  return std::max(0, (Count() - 1) / kRows);
}

// memcpy needs no alignment of p, but four readable bytes must follow it.
int32_t Read32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<int32_t>(v);
}

// The element i of an area in the current type (an "_u" value below 0 reads as 0 where `unsignedView`).
int32_t ValueGet(const uint8_t* area, int32_t i, bool unsignedView) {
  switch (D().type) {
    case 0:
      // Flags count from the lowest bit of a byte: flag 10 is bit 2 of byte 1.
      return (area[i / 8] >> (i % 8)) & 1;
    case 1:
      return area[i];
    case 2:
      return Read32(area + 4 * i);
    default: {
      const int32_t v = Read32(area + 4 * i);
      return unsignedView && v < 0 ? 0 : v;
    }
  }
}

// Narrows v to the type instead of refusing it: a flag keeps bit 0 (2 stores 0), _c the low byte
// (300 stores 44), and _u turns a negative into 0. The index is not checked here; callers compare
// it with Count() first.
void ValueSet(uint8_t* area, int32_t i, int32_t v) {
  switch (D().type) {
    case 0:
      area[i / 8] = static_cast<uint8_t>((area[i / 8] & ~(1u << (i % 8))) | ((v & 1u) << (i % 8)));
      break;
    case 1:
      area[i] = static_cast<uint8_t>(v);
      break;
    default: {
      const uint32_t u = static_cast<uint32_t>(D().type == 3 && v < 0 ? 0 : v);
      std::memcpy(area + 4 * i, &u, 4);
      break;
    }
  }
}

std::string Fmt(const char* f, int32_t v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

std::string StoredText(int32_t v) {
  if (D().radix == 0) return BinTextMake(static_cast<uint32_t>(v), true);
  return Fmt(D().radix == 1 ? "%d" : "0x%08X", v);
}

// No 0x prefix here, unlike StoredText: this text is read back from the edit field, and
// HexTextParse refuses an x.
std::string EditText(int32_t v) {
  if (D().radix == 0) return BinTextMake(static_cast<uint32_t>(v), false);
  return Fmt(D().radix == 1 ? "%d" : "%X", v);
}

void DebugVarRowShow(plat::Dialog& d, int r) {
  DebugState& s = D();
  // Row 3 of page 2 is element 35. On a short last page the rows past Count() are disabled and
  // blanked, so no read goes beyond the area.
  const int32_t i = s.page * kRows + r;
  const bool used = i < Count();
  for (int base : {900, 920, 940, 960}) d.Enable(base + r, used);
  if (!used) {
    for (int base : {900, 920, 940, 960}) d.TextSet(base + r, "");
    return;
  }
  static const char* kNames[4] = {"_f( 0x%04X )", "_c( 0x%04X )", "_l( 0x%04X )", "_u( 0x%04X )"};
  d.TextSet(900 + r, Fmt(kNames[s.type], i));
  const int32_t stored = ValueGet(s.live, i, false);
  const int32_t work = ValueGet(s.copy.data(), i, true);
  d.TextSet(920 + r, StoredText(stored));
  // Both sides are read in the unsigned view, so a live _u word of -5 shows -5 as stored and 0 in
  // the field without being marked as changed.
  d.TextSet(940 + r, work != ValueGet(s.live, i, true) ? "!" : "");
  d.TextSet(960 + r, EditText(work));
}

void DebugVarRowsShow(plat::Dialog& d) {
  for (int k = 0; k < 3; ++k) d.CheckSet(830 + k, D().radix == k);
  for (int k = 0; k < 4; ++k) d.CheckSet(820 + k, D().type == k);
  for (int r = 0; r < kRows; ++r) DebugVarRowShow(d, r);
}

// Clamps the page, so callers may pass the current page minus 16 or a raw thumb position. The
// range is set anew because the last page depends on the type.
void DebugVarPageSet(plat::Dialog& d, int32_t page) {
  D().page = std::clamp(page, 0, LastPage());
  d.RangeSet(850, 0, LastPage());
  d.PosSet(850, D().page);
  DebugVarRowsShow(d);
}

// An edit field lost the focus: parse it in the radix and store it into the working copy.
void DebugVarRowEdit(plat::Dialog& d, int r) {
  DebugState& s = D();
  const int32_t i = s.page * kRows + r;
  if (i >= Count()) return;
  const std::string text = d.TextGet(960 + r);
  const std::optional<int32_t> v = s.radix == 0   ? BinTextParse(text)
                                   : s.radix == 1 ? DecTextParse(text)
                                                  : HexTextParse(text);
  // Text that does not parse leaves the copy as it was, and the focus returns to the same field.
  if (!v) {
    plat::BoxSpec spec;
    spec.owner = &d;
    spec.titleSjis = plat::Sjis("ケストラヴェイン 体験版");
    spec.textSjis = plat::Sjis("入力値が異常です。");
    spec.icon = plat::BoxIcon::Warning;
    plat::BoxShow(spec);
    d.Focus(960 + r);
    return;
  }
  ValueSet(s.copy.data(), i, *v);
  // Redrawn from the copy, so the field shows what was really kept (300 typed for a _c value
  // becomes 44) and the mark is brought up to date.
  DebugVarRowShow(d, r);
}

// 100 slots with 3 used give "97(3)": the bracketed number is already taken off the first.
std::string CountPair(int total, int used) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d(%d)", total - used, used);
  return buf;
}

void DebugStatusShow(plat::Dialog& d, bool force) {
  const DebugDialogSource& src = D().src;
  d.TextSet(801, src.fileName && src.fileName() ? src.fileName() : "");
  d.TextSet(802, src.sourceName && src.sourceName() ? src.sourceName() : "");
  d.TextSet(803, Fmt("%d", src.sourceLine ? src.sourceLine() : -1));
  d.TextSet(804, "8");
  const int bmpSys = BitmapSlotCount(2) + BitmapSlotCount(3), sprSys = SprtSlotCount(2) + SprtSlotCount(3);
  d.TextSet(805, CountPair(kBitmapSlotCount, bmpSys));
  d.TextSet(806, CountPair(kSprtSlotCount, sprSys));
  d.TextSet(807, CountPair(kSoundSlotCount, SoundGroupCount(3)));
  d.TextSet(809, Fmt("%d", BitmapSlotCount(1) + BitmapSlotCount(4)));
  d.TextSet(810, Fmt("%d", SprtSlotCount(1) + SprtSlotCount(4)));
  d.TextSet(811, Fmt("%d", SoundGroupCount(4)));
  // Without the trace lock the counts above are still refreshed and the trace text stays as it is
  // until a later call.
  if (!DebugTraceLock()) return;
  DebugTraceRing* ring = DebugTraceRingGet();
  // Bit 0 of the flags asks for a redraw and is cleared below, so an unchanged trace is not
  // rebuilt at each tick. Opening forces the first fill, as an earlier showing may have cleared
  // the bit.
  if (ring && (force || (ring->flags & 1))) {
    std::string view;
    for (uint32_t k = 0; k < 256; ++k) {
      const char* line = ring->lines[(ring->next + k) % 256];
      if (!line[0]) continue;
      view += std::string(line, strnlen(line, 255));
      view += "\r\n";
    }
    ring->flags &= ~1u;
    d.TextSet(812, view);
  }
  DebugTraceUnlock();
}

void Finish(plat::Dialog& d, intptr_t result) {
  DebugState& s = D();
  // The whole copy is written, not just the edited elements, and this must come before the unlock
  // below. A result of 0 leaves the live bytes untouched.
  if (result == 1 && s.live) std::memcpy(s.live, s.copy.data(), s.copy.size());
  d.TimerSet(0);
  if (s.src.unlock) s.src.unlock(s.held);
  s.held = plat::kWaitTimeout;
  s.live = nullptr;
  d.End(result);
}

}  // namespace

void DebugDialogSourceSet(const DebugDialogSource& source) {
  D().src = source;
}

void DebugDialogTemplateAdd() {
  using plat::Sjis;
  plat::DialogTemplate t;
  t.id = kDlgDebug;
  t.titleSjis = "Debug";
  t.width = 640;
  t.height = 505;
  auto& c = t.controls;
  c.push_back({861, CtlKind::Text, Sjis("スクリプト"), 10, 10, 80, 18});
  c.push_back({801, CtlKind::Text, "", 95, 10, 220, 18});
  c.push_back({802, CtlKind::Text, "", 95, 30, 220, 18});
  c.push_back({862, CtlKind::Text, Sjis("行"), 10, 50, 80, 18});
  c.push_back({803, CtlKind::Text, "", 95, 50, 220, 18});
  c.push_back({863, CtlKind::Text, "Max", 330, 10, 60, 18});
  c.push_back({864, CtlKind::Text, "Use", 330, 30, 60, 18});
  for (int k = 0; k < 4; ++k) {
    c.push_back({804 + k, CtlKind::Text, "", 390 + k * 62, 10, 60, 18});
    c.push_back({808 + k, CtlKind::Text, "", 390 + k * 62, 30, 60, 18});
  }
  // The id blocks lie 20 apart, so more than 20 rows would make them overlap.
  for (int r = 0; r < kRows; ++r) {
    const int y = 80 + r * 20;
    c.push_back({900 + r, CtlKind::Text, "", 10, y, 110, 18});
    c.push_back({920 + r, CtlKind::Text, "", 122, y, 150, 18});
    c.push_back({940 + r, CtlKind::Text, "", 274, y, 12, 18});
    c.push_back({960 + r, CtlKind::Edit, "", 288, y, 150, 18});
  }
  c.push_back({850, CtlKind::ScrollBar, "", 444, 80, 22, 320});
  const char* types[4] = {"_f", "_c", "_l", "_u"};
  for (int k = 0; k < 4; ++k) c.push_back({820 + k, CtlKind::Button, types[k], 480, 80 + k * 26, 60, 22});
  const char* radixes[3] = {"2進", "10進", "16進"};
  for (int k = 0; k < 3; ++k)
    c.push_back({830 + k, CtlKind::Button, Sjis(radixes[k]), 550, 80 + k * 26, 70, 22});
  c.push_back({840, CtlKind::Button, Sjis("元に戻す"), 480, 200, 140, 24});
  c.push_back({812, CtlKind::MultiEdit, "", 10, 410, 456, 90});
  const char* dumps[4] = {"Mes", "Bitmap", "Sprt", "Wave"};
  for (int k = 0; k < 4; ++k) c.push_back({813 + k, CtlKind::Button, dumps[k], 480, 410 + k * 24, 70, 22});
  c.push_back({1, CtlKind::DefButton, "OK", 560, 440, 70, 26});
  c.push_back({2, CtlKind::Button, "CANCEL", 560, 472, 70, 26});
  plat::DialogTemplateAdd(t);
}

intptr_t DebugDialogRun(plat::Window* window) {
  // The static's initializer runs once, so reopening the dialog does not add the template again.
  static const bool once = (DebugDialogTemplateAdd(), true);
  (void)once;
  const DebugDialogSource& src = D().src;
  if (!src.lock || !src.unlock) return 0;
  const uint32_t held = src.lock();
  if (held != plat::kWaitDone) return 0;
  const intptr_t result = zek::DialogRun(kDlgDebug, window, 0, DebugDlgProc);
  // Gives back only this function's own take; the second one, made at kDlgInit, is released by
  // Finish.
  src.unlock(held);
  return result;
}

intptr_t DebugDlgProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  plat::Dialog* d = plat::DialogOf(dialog);
  if (!d) return 0;
  DebugState& s = D();
  switch (msg) {
    case plat::kDlgInit: {
      // The lock is taken again (it is re-entrant while F9 holds it) and kept until the dialog closes.
      s.held = s.src.lock ? s.src.lock() : plat::kWaitTimeout;
      uint8_t* live = s.src.data ? s.src.data() : nullptr;
      const uint32_t size = s.src.size ? std::min(s.src.size(), kDebugAreaSize) : 0;
      // Closes before `live` is set, so Finish has nothing to write back.
      if (s.held != plat::kWaitDone || !live || size == 0) {
        Finish(*d, 0);
        return 1;
      }
      s.live = live;
      s.copy.assign(live, live + size);
      s.type = 2;
      s.radix = 1;
      for (int r = 0; r < kRows; ++r) d->LimitSet(960 + r, 127);
      DebugVarPageSet(*d, 0);
      DebugStatusShow(*d, true);
      d->TimerSet(kStatusMs);
      d->Focus(plat::kDlgOk);
      return 1;
    }
    case plat::kDlgTimer:
      DebugStatusShow(*d, false);
      return 1;
    case plat::kDlgVScroll: {
      const uint32_t code = wParam & 0xFFFF;
      // The high word is the thumb position as a signed 16-bit number, enough for the largest
      // page, 4095.
      const int pos = static_cast<int16_t>((wParam >> 16) & 0xFFFF);
      int32_t page = s.page;
      switch (code) {
        case plat::kScrollLineUp:
          --page;
          break;
        case plat::kScrollLineDown:
          ++page;
          break;
        case plat::kScrollPageUp:
          page -= 16;
          break;
        case plat::kScrollPageDown:
          page += 16;
          break;
        case plat::kScrollTop:
          page = 0;
          break;
        case plat::kScrollBottom:
          page = LastPage();
          break;
        case plat::kScrollThumbPosition:
        case plat::kScrollThumbTrack:
          page = pos;
          break;
        default:
          return 1;
      }
      DebugVarPageSet(*d, page);
      return 1;
    }
    case plat::kDlgCommand: {
      const int id = static_cast<int>(wParam & 0xFFFF);
      const uint32_t notice = static_cast<uint32_t>(wParam >> 16);
      if (id >= 960 && id < 960 + kRows) {
        // Parsing waits until the field loses the focus, so a half-typed number is not rejected.
        if (notice == plat::kDlgKillFocus) DebugVarRowEdit(*d, id - 960);
        return 1;
      }
      if (id >= 820 && id <= 823) {
        s.type = id - 820;
        // Goes back to page 0 because the same page means other bytes in another type. A change of
        // radix keeps the page.
        DebugVarPageSet(*d, 0);
      } else if (id >= 830 && id <= 832) {
        s.radix = id - 830;
        DebugVarRowsShow(*d);
      } else if (id == 840) {
        // Drops the edits of all pages, not just the one on view.
        if (s.live) std::memcpy(s.copy.data(), s.live, s.copy.size());
        DebugVarRowsShow(*d);
      } else if (id == plat::kDlgOk || id == plat::kDlgCancel) {
        Finish(*d, id == plat::kDlgOk ? 1 : 0);
      }
      return 1;
    }
    default:
      return 0;
  }
}

// At most 32 digits, so no bit is shifted out; 32 ones give -1.
std::optional<int32_t> BinTextParse(std::string_view t) {
  if (t.empty() || t.size() > 32) return std::nullopt;
  uint32_t v = 0;
  for (char c : t) {
    if (c != '0' && c != '1') return std::nullopt;
    v = (v << 1) | static_cast<uint32_t>(c - '0');
  }
  return static_cast<int32_t>(v);
}

std::optional<int32_t> DecTextParse(std::string_view t) {
  bool neg = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // Lets 2147483648 through so that "-2147483648" can parse; the range check after the sign
    // refuses the positive one. Stopping here also keeps v from overflowing on long input.
    if (v > 2147483648LL) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Eight digits fill the 32 bits, so "FFFFFFFF" gives -1.
std::optional<int32_t> HexTextParse(std::string_view t) {
  if (t.empty() || t.size() > 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : t) {
    int k;
    if (c >= '0' && c <= '9')
      k = c - '0';
    else if (c >= 'a' && c <= 'f')
      k = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      k = c - 'A' + 10;
    else
      return std::nullopt;
    v = (v << 4) | static_cast<uint32_t>(k);
  }
  return static_cast<int32_t>(v);
}

std::string BinTextMake(uint32_t v, bool full) {
  std::string out;
  for (int b = 31; b >= 0; --b) out += ((v >> b) & 1) ? '1' : '0';
  if (full) return out;
  const size_t first = out.find('1');
  // Zero has no '1' to find and would otherwise give no text.
  return first == std::string::npos ? "0" : out.substr(first);
}

}  // namespace zek
