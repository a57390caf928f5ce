// Timed animations of units on the battle map: the walk along a route, cell by cell through the frames
// of the walk picture, and an action motion with its targets' reactions, effect, sounds and numbers.
#pragma once
#include <cstdint>
#include <string>

#include "graphics/display_list.h"

namespace plat {
class Window;
}

namespace zek {

/// `MapTarget` flags.
inline constexpr uint32_t kTargetReaction = 0x1;  ///< the target plays its reaction motion
inline constexpr uint32_t kTargetNumber = 0x2;    ///< a number pops up above it
inline constexpr uint32_t kTargetEffect = 0x4;    ///< the action's effect shows on it
inline constexpr uint32_t kTargetColour = 0x8;    ///< the number's colour is given
inline constexpr int kMapTargetMax = 32;

/// `MapTarget`: one entry of an action's target list.
struct MapTarget {
  uint32_t flags = 0;
  int32_t slot = 0;
  int32_t reaction = 0;  ///< reaction motion id
  int32_t number = 0;    ///< shown number (negative for healing)
  uint8_t red = 0, green = 0, blue = 0;
};

/// The walk timing a unit's row gives, made sound: frames F >= 1, sub-steps S >= 1, and the wait T per
/// sub-step (-1 waits for a click; other negative values become 0).
struct WalkTiming {
  int32_t frames, steps, time;
};
WalkTiming WalkTimingOf(int32_t moveFrame, int32_t moveStep, int32_t moveTime);

/// `CharaWalk`: plays the walk along `route` (289 directions, -1 to stop) from the unit's cell, moves
/// the unit to the end cell and sets `finalDir` (-1: the last step's direction). Writes the transcript
/// line "walk SLOT X,Y" with the end cell. 1, or 0 after a range or unused-slot box.
int CharaWalk(plat::Window* window, int32_t slot, const int32_t* route, int32_t finalDir);

/// `CharaActionPlay`: plays `CharaActionMain` for actor `slot` (-1: none) with motion `motionId` and the
/// targets. 1 when played, 0 for a bad slot.
int CharaActionPlay(plat::Window* window, int32_t slot, int32_t motionId, int32_t count,
                    const MapTarget* targets);

/// The number popup's colour (0x00RRGGBB): the given one with kTargetColour, else red (255, 31, 31) above
/// 0, white for 0, cyan (0, 255, 255) below 0; and its text "[c%d,%d,%d]%d" with the absolute value.
uint32_t DamageNumColour(const MapTarget& t);
std::string DamageNumText(const MapTarget& t);

/// Observes what the animations place (tests and the benchmark): called after each placement of an
/// animation sprite with its object and band.
using MapAnimObserver = void (*)(const DispObj* obj, int band);
void MapAnimObserverSet(MapAnimObserver fn);

/// Installs CharaWalk into the unit hooks.
void CharaAnimInstall();

}  // namespace zek
