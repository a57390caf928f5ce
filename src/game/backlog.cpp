// The backlog ring, voice recording, the viewer with voice replay, and commands 68 and 71.
#include "game/backlog.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "game/game_state.h"
#include "game/message_layout.h"
#include "game/wait_buttons.h"
#include "graphics/button.h"
#include "platform/clock.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "scenario/cmd_handler.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_choice.h"
#include "shell/text_renderer.h"
#include "sound/sound_slots.h"
#include "sound/voice_se.h"

namespace kest {

namespace {

constexpr const char* kSourcePath = "kest\\backlog";
// Bit 24 of a cell's attr. BacklogCellHighlight blends the colour of a cell that has it and sets
// it on a cell that has not.
constexpr uint32_t kExplicitColour = 0x01000000u;
// Windows virtual-key codes for the viewer's loop; Prior and Next are Page Up and Page Down.
constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21,
              kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
              kVkDown = 0x28;

uint32_t DefaultPlay(plat::Window* window, const char* name) {
  return zek::VoicePlay(window, 15, name, 0);
}
void DefaultStop(uint32_t handle) {
  zek::SoundStop(handle);
}
// Neither pointer is ever null: the defaults stand from the start and BacklogVoiceOpsSet puts them
// back for a null member, so the calls through it need no test.
BacklogVoiceOps g_voiceOps{DefaultPlay, DefaultStop};

// The window's laid-out characters (the caller need not hold its lock).
std::vector<BacklogCell> CellsOf(plat::Window* window, uint32_t handle) {
  // Each early return hands back this empty vector, so callers see a missing, stale or unheld
  // window as one without characters.
  std::vector<BacklogCell> cells;
  if (!handle) return cells;
  // A window being rebuilt may already have let its name window go: a stale handle holds no page (the
  // lock below would report it as the scenario's mistake).
  zek::MessageWindowTable& table = zek::MessageWindowTableGet();
  // The low 16 bits of a handle are its slot. The range check must come before the slot is read,
  // and comparing the whole handle rejects one whose slot now holds another window.
  const uint32_t index = handle & 0xFFFFu;
  if (index >= static_cast<uint32_t>(zek::kMessageWindowCount) ||
      std::atomic_ref<uint32_t>(table.slots[index].handle).load() != handle)
    return cells;
  const zek::MessageWindowHold rec(window, handle);
  // The window can still go between the comparison above and the hold, so the hold is tested as
  // well.
  if (!rec) return cells;
  if (rec->buffer && rec->bufferCount > 0) {
    if (const uint8_t* p = plat::MemLock(rec->buffer)) {
      // The count is cut to what the block really holds: a count of 100 with a block of 960 bytes
      // gives 80 cells of 12 bytes.
      const size_t n = std::min<size_t>(rec->bufferCount, plat::MemSize(rec->buffer) / sizeof(BacklogCell));
      cells.resize(n);
      // A copy, so that the callers can go on using the cells after the block is unlocked and the
      // window has changed.
      std::memcpy(cells.data(), p, n * sizeof(BacklogCell));
      plat::MemUnlock(rec->buffer);
    }
  }
  return cells;
}

// Bounds of the cells drawn since the voice started: empty when none.
bool VoiceRectGet(const std::vector<BacklogCell>& cells, uint32_t first, int32_t r[4]) {
  // `r` is written only when a cell is found, so callers must look at the answer before they read
  // it.
  bool any = false;
  // A voice that has drawn nothing yet has `first` equal to the cell count: the loop does not run
  // and the answer is false.
  for (size_t i = first; i < cells.size(); ++i) {
    const BacklogCell& c = cells[i];
    // A cell of size 0 counts as one pixel, since right and bottom are exclusive and a rectangle
    // of no width would hold nothing.
    const int32_t w = c.size > 0 ? c.size : 1;
    if (!any) {
      // Cells at (10, 20) and (34, 20), both of size 24, give left 10, top 20, right 58, bottom
      // 44.
      r[0] = c.x, r[1] = c.y, r[2] = c.x + w, r[3] = c.y + w;
      any = true;
    } else {
      r[0] = std::min<int32_t>(r[0], c.x), r[1] = std::min<int32_t>(r[1], c.y);
      r[2] = std::max<int32_t>(r[2], c.x + w), r[3] = std::max<int32_t>(r[3], c.y + w);
    }
  }
  return any;
}

// A voice still pending with characters under it becomes an entry of the current page.
void PendingVoiceAdd(plat::Window* window, const std::vector<BacklogCell>& cells) {
  // The pending name and the active flag are left as they are, so a voice that runs on over a page
  // change gets an entry on each page where it has characters.
  BacklogState& b = Backlog();
  int32_t r[4];
  if (b.pendingVoice[0] == '\0' || !b.voiceActive || !VoiceRectGet(cells, b.voiceFirstCell, r)) return;
  // On a full page VoiceEntryAdd answers -1 and the count stays, so it never points past the
  // array.
  if (VoiceEntryAdd(window, b.voices, b.voiceCount, r[0], r[1], r[2], r[3], b.pendingVoice) >= 0)
    ++b.voiceCount;
}

// Shift-JIS names equal but for the case of single-byte letters.
bool NameEqual(const char* a, const char* b) {
  for (;;) {
    const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    // Both bytes of a double-byte character must match exactly. The second byte can fall in the
    // range of the ASCII letters, and folding its case would make two different characters equal.
    if (plat::SjisIsLead(ca)) {
      if (ca != cb || ca == 0) return ca == cb;
      if (a[1] != b[1]) return false;
      // A lead byte with the terminator straight after it ends both names; stepping on by two
      // would read past them.
      if (a[1] == '\0') return true;
      a += 2, b += 2;
      continue;
    }
    // Only A to Z are folded, so 'V' (0x56) and 'v' (0x76) both compare as 0x76; other bytes
    // compare as they stand.
    const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca, lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return false;
    if (ca == 0) return true;
    ++a, ++b;
  }
}

// Zero is ruled out first: with no main window the getter could answer 0 too, and a zero handle
// would then pass for it.
bool IsMainWindow(uint32_t handle) {
  return handle != 0 && handle == MessageMainWindowGet();
}

// Assigning a fresh page empties `cells`, which is what marks a ring entry as unused.
void PageRelease(BacklogPage* page) {
  *page = BacklogPage{};
}

}  // namespace

// The one state lives until the program ends and its pages sit in a fixed array, so pointers to
// pages stay valid, though storing or clearing changes what they show.
BacklogState& Backlog() {
  static BacklogState state;
  return state;
}

void BacklogVoiceOpsSet(const BacklogVoiceOps& ops) {
  g_voiceOps = ops;
  if (!g_voiceOps.play) g_voiceOps.play = DefaultPlay;
  if (!g_voiceOps.stop) g_voiceOps.stop = DefaultStop;
}

// A cell under two entries is tinted twice: the first pass sets the explicit bit, so the second
// one blends the tinted colour again.
void BacklogCellHighlight(BacklogCell* cells, uint32_t count, const VoiceEntry* voices, int32_t voiceCount) {
  for (int32_t v = 0; v < voiceCount && v < kBacklogVoices; ++v) {
    const VoiceEntry& e = voices[v];
    for (uint32_t i = 0; i < count; ++i) {
      BacklogCell& c = cells[i];
      // Only the cell's origin counts, and right and bottom are exclusive: with right 58 a cell at
      // x 57 is tinted and one at x 58 is not.
      if (c.x < e.left || c.x >= e.right || c.y < e.top || c.y >= e.bottom) continue;
      if (c.attr & kExplicitColour) {
        // Each channel moves halfway to red 255, green 127, blue 0. White becomes red 255, green
        // 191, blue 127, which is the 0x7FBFFF that cells without an explicit colour get below.
        const uint32_t red = ((c.attr & 0xFF) + 255) / 2;
        const uint32_t green = (((c.attr >> 8) & 0xFF) + 127) / 2;
        const uint32_t blue = ((c.attr >> 16) & 0xFF) / 2;
        // The top byte goes back unchanged, so the explicit bit and the bits above it survive the
        // tint.
        c.attr = (c.attr & 0xFF000000u) | blue << 16 | green << 8 | red;
      } else {
        // The mask drops bits 0 to 24, the old colour and its flag, and keeps the seven bits above
        // them.
        c.attr = (c.attr & 0xFE000000u) | kExplicitColour | 0x7FBFFFu;
      }
    }
  }
}

// The page is built aside and moved in at the end, so a refused call leaves the old page whole and
// a stored one keeps nothing of it, flags included.
int BacklogPageStore(BacklogPage* page, int32_t voiceCount, const VoiceEntry* voices,
                     const BacklogCell* cells, uint32_t count, const BacklogCell* extra,
                     uint32_t extraCount) {
  // A page without cells is refused because BacklogViewList takes empty cells to mean an unused
  // entry.
  if (!page || !cells || count == 0) return 0;
  BacklogPage fresh;
  // The clamp must come before the copy, as it keeps the loop inside the fixed array. With a count
  // of 0 `voices` is not read.
  fresh.voiceCount = std::clamp(voiceCount, 0, kBacklogVoices);
  for (int i = 0; i < fresh.voiceCount; ++i) fresh.voices[i] = voices[i];
  fresh.cells.assign(cells, cells + count);
  if (extra && extraCount > 0) fresh.extra.assign(extra, extra + extraCount);
  // The tint goes on the copy, so the characters in the live window keep their colours. The name
  // window's cells are not tinted.
  BacklogCellHighlight(fresh.cells.data(), count, fresh.voices, fresh.voiceCount);
  *page = std::move(fresh);
  return 1;
}

int VoiceEntryAdd(plat::Window* window, VoiceEntry* voices, int index, int32_t, int32_t top, int32_t right,
                  int32_t bottom, const char* name) {
  // A negative index is handed on as a failure.
  if (index < 0) return -1;
  // The third voice of a page, index 2, is dropped; the box that tells of it appears in debug mode
  // only.
  if (index >= kBacklogVoices) {
    if (zek::Engine().flags.load() & zek::kEngineDebugMode)
      zek::InternalErrorBox(window, __LINE__, kSourcePath,
                            plat::Sjis("メッセージ音声領域バッファが一杯です。"));
    return -1;
  }
  // A cut name would name another voice: refuse it.
  if (!name || std::strlen(name) >= static_cast<size_t>(kVoiceNameSize)) return -1;
  VoiceEntry& e = voices[index];
  e = VoiceEntry{};
  // The left bound passed in is ignored and 0 stored. A voice whose characters start at x 200 thus
  // also covers, and tints, the characters before it on the same rows.
  e.left = 0, e.top = top, e.right = right, e.bottom = bottom;
  std::memcpy(e.name, name, std::strlen(name) + 1);
  return index + 1;
}

int BacklogVoiceStart(plat::Window* window, uint32_t handle, const char* name) {
  BacklogState& b = Backlog();
  if (!IsMainWindow(handle) || !b.recording) return 0;
  b.voiceActive = true;
  // The count of cells now is the index of the first one drawn from here on: with 12 characters on
  // the page the voice starts at cell 12.
  b.voiceFirstCell = static_cast<uint32_t>(CellsOf(window, handle).size());
  // Emptied before the name is checked, so a missing or refused name cannot leave the voice before
  // it pending. With an empty name no entry is made.
  b.pendingVoice[0] = '\0';
  // A name that does not fit the entry is not recorded (a cut one would replay another voice).
  if (name && name[0] != '\0' && std::strlen(name) < static_cast<size_t>(kVoiceNameSize))
    std::memcpy(b.pendingVoice, name, std::strlen(name) + 1);
  return 1;
}

// The name given must match the one pending. A mismatch is reported and the voice not recorded,
// but this is looked at only if characters were drawn under the voice.
int BacklogVoiceEnd(plat::Window* window, uint32_t handle, const char* name) {
  BacklogState& b = Backlog();
  if (!IsMainWindow(handle) || !b.recording) return 0;
  int32_t r[4];
  const std::vector<BacklogCell> cells = CellsOf(window, handle);
  if (b.pendingVoice[0] != '\0' && b.voiceActive && VoiceRectGet(cells, b.voiceFirstCell, r)) {
    if (name && NameEqual(name, b.pendingVoice)) {
      if (VoiceEntryAdd(window, b.voices, b.voiceCount, r[0], r[1], r[2], r[3], b.pendingVoice) >= 0)
        ++b.voiceCount;
    } else {
      zek::InternalErrorBox(window, __LINE__, kSourcePath, zek::ErrorText(0x1009));
    }
  }
  // Reset on every outcome, so that a page cleared later does not add the same voice a second
  // time.
  b.voiceActive = false;
  b.pendingVoice[0] = '\0';
  return 1;
}

// The cells are read from the live window, so this must run while it still holds the page's
// characters.
int BacklogPageCleared(plat::Window* window, uint32_t handle, const void*) {
  BacklogState& b = Backlog();
  if (!IsMainWindow(handle) || !b.recording) return 0;
  const std::vector<BacklogCell> cells = CellsOf(window, handle);
  // Must come before the store, which copies the voice entries along with the page.
  PendingVoiceAdd(window, cells);
  b.voiceFirstCell = 0;  // a voice that goes on covers the next page from its start
  const std::vector<BacklogCell> extra = CellsOf(window, MessageNameWindowGet());
  // The page goes straight into the next entry, over the oldest page once the ring is full. The
  // index moves on only when something was stored, so clearing an empty window costs no page;
  // after 49 it returns to 0.
  if (BacklogPageStore(&b.pages[static_cast<size_t>(b.next)], b.voiceCount, b.voices, cells.data(),
                       static_cast<uint32_t>(cells.size()), extra.data(),
                       static_cast<uint32_t>(extra.size())))
    b.next = (b.next + 1) % kBacklogPages;
  // The count alone is enough: entries past it are not read, and VoiceEntryAdd overwrites them.
  b.voiceCount = 0;
  return 0;
}

// The list holds pointers into the ring and to `current`, so both must stay unchanged while it is
// in use.
std::vector<const BacklogPage*> BacklogViewList(const BacklogPage* current) {
  const BacklogState& b = Backlog();
  std::vector<const BacklogPage*> list;
  for (int i = 0; i < kBacklogPages; ++i) {
    // With 3 pages stored `next` is 3: entries 3 to 49 are empty and skipped, then 0, 1 and 2
    // follow. In a full ring `next` is the oldest page.
    const BacklogPage& p = b.pages[static_cast<size_t>((b.next + i) % kBacklogPages)];
    if (!p.cells.empty()) list.push_back(&p);
  }
  if (current && !current->cells.empty()) list.push_back(current);
  return list;
}

bool BacklogViewer::Move(int32_t delta) {
  // Needed before the clamp, whose upper bound would be -1 for an empty list, below its lower one.
  if (list.empty()) return false;
  // With 5 pages and the last one shown (4), a delta of 1 gives 4 again and false, while -51 lands
  // on 0.
  const int32_t to = std::clamp<int32_t>(current + delta, 0, static_cast<int32_t>(list.size()) - 1);
  if (to == current) return false;
  current = to;
  return true;
}

uint32_t BacklogViewer::Replay(plat::Window* window, int i) {
  if (list.empty()) return 0;
  const BacklogPage* page = list[static_cast<size_t>(current)];
  // Returns before anything is stopped, so a wrong index or an entry without a name leaves the
  // current sound playing.
  if (i < 0 || i >= page->voiceCount || page->voices[i].name[0] == '\0') return 0;
  // Stop the main window's voice and the replay before.
  const uint32_t main = MessageMainWindowGet();
  if (main) {
    uint32_t h = 0;
    // The hold ends with this statement, so the stop below runs with the window released.
    if (const zek::MessageWindowHold rec(window, main); rec) h = rec->soundKind == 2 ? rec->soundHandle : 0;
    if (h) g_voiceOps.stop(h);
  }
  if (replayed) g_voiceOps.stop(replayed);
  // Takes the play's answer even when it is 0, so a channel already stopped is not stopped again
  // later.
  replayed = g_voiceOps.play(window, page->voices[i].name);
  // A replayed voice is named in the transcript as every voice that starts.
  if (replayed) plat::TranscriptLineSjis("voice ", page->voices[i].name);
  return replayed;
}

namespace {

// The viewer's windows.
struct ViewerWindows {
  // A handle of 0 means not created; ViewerFree relies on it to clean up a viewer that was built
  // only in part.
  uint32_t text = 0, name = 0;
  zek::ButtonSprt buttons[3];
  uint32_t picture = 0;
  bool haveButtons = false;
  int32_t x = 0, y = 0, w = 0;
};

void CellsShow(plat::Window* window, uint32_t handle, const std::vector<BacklogCell>& cells) {
  if (!handle) return;
  const zek::MessageWindowHold rec(window, handle);
  if (!rec) return;
  zek::MessageWindowClear(window, rec.Get(), nullptr);
  // Stays 0 when there is no buffer or it cannot be locked; the window is then redrawn empty.
  uint32_t n = 0;
  if (rec->buffer) {
    if (uint8_t* p = plat::MemLock(rec->buffer)) {
      // The smallest of three limits: the cells given, the window's stated capacity and the size
      // of the block itself.
      n = static_cast<uint32_t>(std::min<size_t>(
          {cells.size(), rec->bufferCapacity, plat::MemSize(rec->buffer) / sizeof(BacklogCell)}));
      if (n) std::memcpy(p, cells.data(), n * sizeof(BacklogCell));
      plat::MemUnlock(rec->buffer);
    }
  }
  rec->bufferCount = n;
  zek::MessageRedrawWindow(window, rec.Get());
}

// Only a missing text window counts as failure; the name window, picture and buttons may be
// absent. The caller runs ViewerFree in either case.
bool ViewerBuild(plat::Window* window, ViewerWindows* v) {
  const MessageLayoutRow& row = MessageLayoutRowGet();
  GameState& g = G();
  // Over the main window's own rectangle, so that the stored cells land where they were drawn.
  int32_t x = row.mainX, y = row.mainY, w = row.mainW, h = row.mainH;
  if (const zek::MessageWindowHold rec(window, MessageMainWindowGet()); rec)
    x = rec->x, y = rec->y, w = rec->width, h = rec->height;
  // Kept because BacklogView needs them to turn the pointer's position into window coordinates.
  v->x = x, v->y = y, v->w = w;
  v->text = zek::MessageWindowCreate(window, 0, 0, 0x8101, 0xFFFFFF, 0, x, y, w, h, g.messageFont,
                                     zek::kMsgNoBackdrop);
  if (!v->text) return false;
  if (g.smallFont) zek::MessageWindowRubyFontSet(window, v->text, g.smallFont);
  if (MessageFontSizeModeGet() == 1) MessageWindowSpriteAdd(window, v->text, 1, row.frameX, row.frameY);
  if (row.nameW > 0 && row.nameH > 0 && g.nameFont)
    v->name = zek::MessageWindowCreate(window, 0, 0, 0x8102, row.nameText, row.nameBack, row.nameX, row.nameY,
                                       row.nameW, row.nameH, g.nameFont, zek::kMsgNoBackdrop);
  if (v->name) MessageWindowSpriteAdd(window, v->name, 9, row.nameFrameX, row.nameFrameY);
  if (MessageFontSizeModeGet() == 1) v->picture = WaitButtonPictureLoad(window, zek::kSlotGame);
  if (v->picture) {
    // The places (24, 504), (24, 530) and (24, 556) and the size 32 by 20 are repeated in
    // BacklogView's pointer test; change both together.
    static const zek::ButtonLayout kLayouts[3] = {
        {10, 24, 504, 32, 20, {{0, 60}, {0, 180}, {0, 300}}},
        {10, 24, 530, 32, 20, {{0, 80}, {0, 200}, {0, 320}}},
        {10, 24, 556, 32, 20, {{0, 100}, {0, 220}, {0, 340}}},
    };
    v->haveButtons = true;
    // Stops at the first button that fails, and then none is used, but those already made are
    // still released by ViewerFree.
    for (int i = 0; i < 3 && v->haveButtons; ++i)
      if (!zek::ButtonCreate(window, &v->buttons[i], zek::kSlotMessage, static_cast<int32_t>(v->text),
                             12 | zek::kSprtLayerWindow, &kLayouts[i], v->picture))
        v->haveButtons = false;
  }
  return true;
}

// The buttons were created on the text window and use the picture, so they go first.
void ViewerFree(plat::Window* window, ViewerWindows* v) {
  for (zek::ButtonSprt& b : v->buttons) zek::ButtonRelease(window, &b, -1, nullptr);
  if (v->picture) zek::BitmapSlotRelease(v->picture);
  if (v->name) zek::MessageWindowFree(window, v->name);
  if (v->text) zek::MessageWindowFree(window, v->text);
}

void PageShow(plat::Window* window, ViewerWindows* v, const BacklogViewer& viewer) {
  static const std::vector<BacklogCell> kNone;
  // An empty list shows blank windows instead of reading an entry that does not exist.
  const BacklogPage* page = viewer.list.empty() ? nullptr : viewer.list[static_cast<size_t>(viewer.current)];
  CellsShow(window, v->text, page ? page->cells : kNone);
  zek::MessageWindowShow(window, v->text);
  if (v->name) {
    CellsShow(window, v->name, page ? page->extra : kNone);
    if (page && !page->extra.empty())
      zek::MessageWindowShow(window, v->name);
    else
      zek::MessageWindowHide(window, v->name);
  }
  if (v->haveButtons) {
    const int last = static_cast<int>(viewer.list.size()) - 1;
    // Older, newer, close. On the first of three pages this gives 0, 1, 1; with a single page only
    // close stays enabled.
    const int states[3] = {viewer.current > 0 ? 1 : 0, viewer.current < last ? 1 : 0, 1};
    for (int i = 0; i < 3; ++i) zek::ButtonStateSet(window, states[i], &v->buttons[i], nullptr);
    zek::MessageWindowRedraw(window, v->text, 0, nullptr);
  }
}

}  // namespace

void BacklogView(plat::Window* window, uint32_t, int event) {
  BacklogState& b = Backlog();
  // The current page goes into a scratch page, never into the ring: in a full ring the next-write entry
  // is the oldest page, which would be lost.
  BacklogPage scratch;
  const uint32_t main = MessageMainWindowGet();
  if (b.recording && main) {
    const std::vector<BacklogCell> cells = CellsOf(window, main);
    VoiceEntry voices[kBacklogVoices];
    int32_t count = b.voiceCount;
    // The pending voice is added to this copy, not to the state: it is still running, and its end
    // or the next page clear will record it there.
    for (int i = 0; i < count; ++i) voices[i] = b.voices[i];
    int32_t r[4];
    if (b.pendingVoice[0] != '\0' && b.voiceActive && VoiceRectGet(cells, b.voiceFirstCell, r) &&
        VoiceEntryAdd(window, voices, count, r[0], r[1], r[2], r[3], b.pendingVoice) >= 0)
      ++count;
    const std::vector<BacklogCell> extra = CellsOf(window, MessageNameWindowGet());
    BacklogPageStore(&scratch, count, voices, cells.data(), static_cast<uint32_t>(cells.size()), extra.data(),
                     static_cast<uint32_t>(extra.size()));
  }
  BacklogViewer viewer;
  // The list may point at `scratch`, which therefore has to outlive the viewer. It is left out
  // when it holds no cells.
  viewer.list = BacklogViewList(&scratch);
  // Opens on the newest page.
  viewer.current = viewer.list.empty() ? 0 : static_cast<int32_t>(viewer.list.size()) - 1;
  plat::TranscriptLine("backlog " + std::to_string(viewer.list.size()));
  if (zek::HeadlessAnswering()) return;

  ViewerWindows v;
  StageVeil veil;  // dims the stage under the viewer (multiply), shown with the first page
  StageVeilLink(&veil, 0x3F3F3F, 6, 28, false, true);
  int32_t hidden[zek::kMessageWindowCount] = {};
  // Must come before ViewerBuild, or the viewer's own windows would be hidden too. `hidden` notes
  // what to show again on both ways out.
  zek::MessageWindowHideAll(window, hidden);
  if (!ViewerBuild(window, &v)) {
    ViewerFree(window, &v);
    StageVeilRemove(&veil);
    zek::MessageWindowShowAgain(window, hidden);
    return;
  }
  // Drops input from before the viewer opened, so the key or click that opened it does not act
  // inside it.
  zek::KeyClear();
  zek::WheelClear();
  zek::ButtonFlagsClear();
  PageShow(window, &v, viewer);
  StageVeilShow(&veil);
  int hover = -1;  // voice index under the keys or the pointer
  const zek::EngineState& engine = zek::Engine();
  for (;;) {
    plat::Clock::Sleep(1);
    if (engine.quit.load()) break;
    if (event != 12) {
      MessageFontApply(window);
      TextAttrApply(window);
    }
    bool changed = false;
    const int notches = zek::WheelGet();
    if (notches != 0) changed = viewer.Move(-notches);  // up: older pages
    // Move stands before `changed` so that it runs even when an earlier input of this pass already
    // changed the page.
    if (zek::KeyPushGet(kVkUp) || zek::KeyPushGet(kVkPrior)) changed = viewer.Move(-1) || changed;
    if (zek::KeyPushGet(kVkDown) || zek::KeyPushGet(kVkNext)) changed = viewer.Move(1) || changed;
    // One step more than the ring has pages; from any of up to 51 pages the clamp ends on the
    // first.
    if (zek::KeyPushGet(kVkHome)) changed = viewer.Move(-kBacklogPages - 1) || changed;
    if (zek::KeyPushGet(kVkEnd)) changed = viewer.Move(kBacklogPages + 1) || changed;
    if (zek::KeyPushGet(kVkEscape) || zek::Button(zek::kButtonRight).click.exchange(false)) break;
    const BacklogPage* page =
        viewer.list.empty() ? nullptr : viewer.list[static_cast<size_t>(viewer.current)];
    const int voices = page ? page->voiceCount : 0;
    // From -1 the first press picks voice 0; with two voices further presses go 1, 0, 1.
    if (voices > 0 && (zek::KeyPushGet(kVkTab) || zek::KeyPushGet(kVkRight))) hover = (hover + 1) % voices;
    if (voices > 0 && zek::KeyPushGet(kVkLeft)) hover = hover <= 0 ? voices - 1 : hover - 1;
    // The pointer over a voice's characters.
    int32_t px = 0, py = 0;
    int under = -1;
    if (page && zek::PointerPosGet(&px, &py)) {
      for (int i = 0; i < voices; ++i) {
        const VoiceEntry& e = page->voices[i];
        const int32_t wx = px - v.x, wy = py - v.y;
        // The test runs to the window's right edge, not to the voice's own, so the rest of its
        // rows answers too. Where two entries overlap, the later one wins.
        if (wx >= e.left && wx < v.w && wy >= e.top && wy < e.bottom) under = i;
      }
    }
    // The pointer over one of the buttons (older, newer, close); only enabled ones answer.
    int button = -1;
    if (v.haveButtons)
      for (int i = 0; i < 3; ++i) {
        const int32_t bx = 24, by = 504 + 26 * i;
        if (px >= bx && px < bx + 32 && py >= by && py < by + 20 && v.buttons[i].state >= 1) button = i;
      }
    // Taken once and cleared, so one click serves the voice and button tests of this pass and no
    // later one.
    const bool click = zek::Button(zek::kButtonLeft).click.exchange(false);
    if (click && under >= 0) viewer.Replay(window, under);
    if (click && button == 2) break;
    if (click && button >= 0 && button < 2) changed = viewer.Move(button == 0 ? -1 : 1) || changed;
    if ((zek::KeyPushGet(kVkReturn) || zek::KeyPushGet(kVkSpace)) && hover >= 0) viewer.Replay(window, hover);
    if (changed) {
      // The index belongs to the page just left, so the keys start over on the new one.
      hover = -1;
      PageShow(window, &v, viewer);
    }
  }
  // The viewer's windows and veil go before the hidden windows come back.
  ViewerFree(window, &v);
  StageVeilRemove(&veil);
  zek::MessageWindowShowAgain(window, hidden);
  if (viewer.replayed) g_voiceOps.stop(viewer.replayed);
  // Keeps the key or click that closed the viewer from reaching what runs next.
  zek::KeyClear();
  zek::WheelClear();
  zek::ButtonFlagsClear();
}

// Recording stays on or off as it was; only pages and the voices in progress are dropped.
void BacklogClear() {
  BacklogState& b = Backlog();
  for (BacklogPage& p : b.pages) PageRelease(&p);
  b.next = 0;
  b.voiceCount = 0;
  for (VoiceEntry& e : b.voices) e = VoiceEntry{};
  b.pendingVoice[0] = '\0';
  b.voiceActive = false;
  b.voiceFirstCell = 0;
}

int CmdBacklogClear(plat::Window*, int32_t, int32_t, zek::ScnOperand*, int32_t*) {
  BacklogClear();
  return 1;
}

int CmdBacklogRecordSet(plat::Window* window, int32_t, int32_t count, zek::ScnOperand* operands,
                        int32_t* result) {
  if (!zek::CmdCountCheck(window, count, 1, 1, __LINE__)) return 1;
  int32_t on = 0;
  // Answers 0 when the operand cannot be read; a wrong operand count above ends with 1.
  if (!zek::CmdIntGet(window, operands[0], &on)) return 0;
  BacklogState& b = Backlog();
  // The answer is the state before the change, so a script can put it back later.
  if (result) *result = b.recording ? 1 : 0;
  b.recording = on != 0;
  return 1;
}

}  // namespace kest
