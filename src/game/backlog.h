// The backlog: a ring of the last 50 pages of the main message window, each with the speaker name
// window's characters and up to two voices; the voice recording from the message-event hook; the viewer
// with voice replay; the clear and record commands.
//
// Threads: the scene thread (the hook's page and voice events, the viewer inside a wait).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "scenario/scn_machine.h"

namespace plat {
class Window;
}

namespace kest {

/// Pages in the ring.
inline constexpr int kBacklogPages = 50;
/// Voices per page.
inline constexpr int kBacklogVoices = 2;
/// Bytes of a voice name, NUL included.
inline constexpr int kVoiceNameSize = 64;

/// `BacklogCell`: a laid-out character as the message window keeps it (12 bytes).
struct BacklogCell {
  uint16_t code = 0;
  uint8_t size = 0;
  uint8_t spare = 0;
  uint32_t attr = 0;  ///< colour 0x00BBGGRR in bits 0-23; bit 24 the colour was given explicitly
  int16_t x = 0, y = 0;
};
static_assert(sizeof(BacklogCell) == 12);

/// `VoiceEntry`: where a voice's characters lie (window coordinates, left always 0) and its name.
struct VoiceEntry {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  char name[kVoiceNameSize] = {};
};

/// `BacklogPage`.
struct BacklogPage {
  uint32_t flags = 0;  ///< bit 0: recorded at the last save point
  int32_t voiceCount = 0;
  VoiceEntry voices[kBacklogVoices];
  std::vector<BacklogCell> cells;  ///< empty: no page
  std::vector<BacklogCell> extra;  ///< the speaker name window's characters
};

/// The ring and what is being recorded for the current page.
struct BacklogState {
  std::array<BacklogPage, kBacklogPages> pages;
  int32_t next = 0;  ///< next-write index
  bool recording = false;
  char pendingVoice[kVoiceNameSize] = {};
  int32_t voiceCount = 0;  ///< voice entries of the current page
  VoiceEntry voices[kBacklogVoices];
  // The voice rectangle: the cells drawn since the voice started (or since the page was cleared).
  bool voiceActive = false;
  uint32_t voiceFirstCell = 0;
};
BacklogState& Backlog();

/// `BacklogPageStore`: copies the cells (none: nothing stored, 0) and the extra cells into `page`, with the
/// voice entries, then tints the cells under the voices. 1 when stored.
int BacklogPageStore(BacklogPage* page, int32_t voiceCount, const VoiceEntry* voices,
                     const BacklogCell* cells, uint32_t count, const BacklogCell* extra, uint32_t extraCount);
/// `BacklogCellHighlight`: tints each cell whose origin lies in a voice rectangle.
void BacklogCellHighlight(BacklogCell* cells, uint32_t count, const VoiceEntry* voices, int32_t voiceCount);
/// `VoiceEntryAdd`: stores entry `index` (0 or 1) into `voices`; index + 1, or -1 (negative or full, and a
/// name that does not fit the entry).
int VoiceEntryAdd(plat::Window* window, VoiceEntry* voices, int index, int32_t left, int32_t top,
                  int32_t right, int32_t bottom, const char* name);

/// Hook events: 32 voice start, 33 voice end, 4 page cleared (`rec` is the window record). The hook's
/// answer.
int BacklogVoiceStart(plat::Window* window, uint32_t handle, const char* name);
int BacklogVoiceEnd(plat::Window* window, uint32_t handle, const char* name);
int BacklogPageCleared(plat::Window* window, uint32_t handle, const void* rec);

/// The pages the viewer lists, oldest first: the ring from the next-write index on, then the current
/// page (`current`, when it has cells) kept apart from the ring, so up to 51 pages.
std::vector<const BacklogPage*> BacklogViewList(const BacklogPage* current);

/// What replays a voice (volume 15, no loop) and stops the replay: the sound channels unless a test
/// installs its own.
struct BacklogVoiceOps {
  uint32_t (*play)(plat::Window* window, const char* name) = nullptr;
  void (*stop)(uint32_t handle) = nullptr;
};
void BacklogVoiceOpsSet(const BacklogVoiceOps& ops);

/// The viewer's state between passes, exposed for tests: the listed pages and the one shown.
struct BacklogViewer {
  std::vector<const BacklogPage*> list;
  int32_t current = 0;
  uint32_t replayed = 0;  ///< the replayed voice's channel, 0 none
  /// Moves by `delta` pages (negative: older), clamped to the list. True when the page changed.
  bool Move(int32_t delta);
  /// Replays voice `i` of the shown page (stopping the one before). The channel, 0 when none.
  uint32_t Replay(plat::Window* window, int i);
};

/// `BacklogView`: the viewer over the main message window (action 3). Headless runs list the pages and
/// close at once. Writes the transcript line `backlog N`.
void BacklogView(plat::Window* window, uint32_t handle, int event);

/// Commands 68 `CmdBacklogClear` and 71 `CmdBacklogRecordSet`.
int CmdBacklogClear(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                    int32_t* result);
int CmdBacklogRecordSet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                        int32_t* result);

/// Empties the ring and the current page's voices (run start, command 68).
void BacklogClear();

}  // namespace kest
