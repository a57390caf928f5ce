// Helpers the two slot tables share: the free-slot search with its crossing warning.
#pragma once
#include <cstdint>

namespace plat {
class Window;
}

namespace zek::slots {

/// Searches a table of `count` slots for a free one for `kind`: kinds 1 and 4 from index 0 upward,
/// others from the last index downward. `kindOf(i)` answers the owner kind of an occupied slot, or -1
/// for a free one. Passing an occupied slot of the other side sets `crossing`. The index, or -1.
int FreeSlotFind(int count, int32_t kind, int32_t (*kindOf)(int index), bool& crossing);
/// In debug mode, the warning that a table's two sides have met (`table` "BITMAP" or "SPRT").
void CrossingWarn(plat::Window* window, const char* table);
/// The next serial of a table's counter (incremented first; above 4095 it becomes 1).
uint32_t SerialNext(uint32_t& counter);

}  // namespace zek::slots
