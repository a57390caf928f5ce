// Colour cursors: the ".CUR" and ".ANI" parsers (in memory, every field checked against the bytes), a
// table of made cursors with the engine's seven cursor slots, and showing one (SDL colour cursors on the
// desktop, animated frames stepped on the main thread; headless only records what is shown).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace plat {

/// One picture of a cursor: 0xAARRGGBB pixels, rows top-down, and the hot spot.
struct CursorFrame {
  int32_t width = 0, height = 0;
  int32_t hotX = 0, hotY = 0;
  std::vector<uint32_t> pixels;
};

/// A parsed cursor: its frames, and for an animated one the steps (frame numbers in showing order)
/// with each step's time in milliseconds. A still cursor has one frame and one step.
struct CursorImage {
  std::vector<CursorFrame> frames;
  std::vector<uint32_t> steps;
  std::vector<uint32_t> stepMs;
};

/// Largest side of a cursor picture we accept.
inline constexpr int32_t kCursorSideMax = 256;
/// Most frames or steps of an animated cursor we accept.
inline constexpr uint32_t kCursorFramesMax = 1024;

/// Parses a ".CUR" (or ".ICO") file: the largest picture of its directory (1, 4, 8, 24 or 32 bits per
/// pixel with the AND mask; 32-bit pictures use their alpha when any is set). False with `why`.
bool CursorFileParse(std::span<const uint8_t> bytes, CursorImage* out, std::string* why = nullptr);
/// Parses an ".ANI" file (RIFF "ACON": "anih", optional "rate" and "seq ", the "fram" list of icon
/// chunks). A step naming a frame outside the file, or any chunk running past its data, refuses the file.
bool AnimatedCursorParse(std::span<const uint8_t> bytes, CursorImage* out, std::string* why = nullptr);
/// Either of the two, by the file's first bytes.
bool CursorParse(std::span<const uint8_t> bytes, CursorImage* out, std::string* why = nullptr);

/// A made cursor (0: the system arrow).
using CursorId = uint32_t;
/// Takes a parsed cursor (at least one frame and step); 0 when it has none. Any thread.
CursorId CursorCreate(CursorImage image);
/// Destroys a made cursor; when it is the one shown the system arrow is shown instead. The SDL cursors
/// are freed on the main thread. Any thread; an unknown id does nothing.
void CursorDestroy(CursorId id);
/// True for a made cursor that is not destroyed.
bool CursorIsLive(CursorId id);

/// The engine's cursor slots (0 the client-area cursor; the others the wait states).
inline constexpr int kCursorSlotCount = 7;
/// Puts a cursor in a slot (0: empty, the system arrow); answers the cursor it held. Any thread.
CursorId CursorSlotSet(int slot, CursorId id);
/// The cursor of a slot (0 for an empty slot or a slot outside 0-6).
CursorId CursorSlotGet(int slot);
/// Shows the cursor of `slot` (the system arrow for an empty slot). Main thread.
void CursorSlotApply(int slot);
/// Steps the shown cursor's animation by the clock; called by the main loop. Main thread.
void CursorAnimateStep();
/// The cursor shown and its current step (tests).
CursorId CursorShownGet();
uint32_t CursorShownStepGet();
/// Destroys every made cursor and empties the slots (exit and tests).
void CursorsReset();

}  // namespace plat
