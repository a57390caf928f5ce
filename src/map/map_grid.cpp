// The grid geometry's trace, the script's cell conversions and steps, and the map module's picture names.
#include "map/map_grid.h"

#include <cstdio>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/format.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

// Serves the script with cell conversions and single steps, formats the names under which pictures
// are read, and prints the geometry tables when line tracing is on. The conversions and the step
// share one pattern: an off-grid input opens the range box under its own number and returns 0. The
// name makers all write one static buffer, so a caller that needs two names at once must copy the
// first before asking for the second.
constexpr const char* kMapSourcePath = "..\\user\\map\\map";

// Box numbers of this file's reports.
constexpr int kBoxIndexRange = 7201;
constexpr int kBoxGridRange = 7202;
constexpr int kBoxStepRange = 7203;

// The shared picture-name buffer. A name part is read to at most 255 bytes, so nothing is ever cut.
char g_name[512];

bool TraceOn() {
  return (Engine().flags.load() & kEngineTraceLines) != 0;
}

}  // namespace

void MapGridTrace() {
  if (!TraceOn()) return;
  DebugTrace("MapGridPoint");
  for (int y = 0; y < kMapGridSize; ++y) {
    std::string line;
    for (int x = 0; x < kMapGridSize; ++x) {
      const MapPoint p = MapGridPoint[MapCellIndex(x, y)];
      line += StrFormat(" %3d,%-3d", p.x, p.y);
    }
    DebugTrace(line);
  }
  DebugTrace("MapGrid2Pri");
  for (int y = 0; y < kMapGridSize; ++y) {
    std::string line;
    for (int x = 0; x < kMapGridSize; ++x) line += StrFormat(" %3d", MapGrid2Pri[MapCellIndex(x, y)]);
    DebugTrace(line);
  }
  DebugTrace("MapPri2Grid");
  for (int row = 0; row < kMapGridSize; ++row) {
    std::string line;
    for (int i = 0; i < kMapGridSize; ++i) {
      // The entry is a cell index and is printed as its coordinates: 35 appears as 1,2 because 35
      // = 2 × 17 + 1.
      const int cell = MapPri2Grid[row * kMapGridSize + i];
      line += StrFormat(" %2d,%-2d", cell % kMapGridSize, cell / kMapGridSize);
    }
    DebugTrace(line);
  }
}

int MapIndex2Grid(plat::Window* window, int32_t* x, int32_t* y, int32_t index) {
  if (!MapIndexValid(index)) {
    InternalErrorBox(window, kBoxIndexRange, kMapSourcePath, RangeText());
    if (x) *x = -1;
    if (y) *y = -1;
    return 0;
  }
  if (x) *x = index % kMapGridSize;
  if (y) *y = index / kMapGridSize;
  return 1;
}

int MapGrid2Index(plat::Window* window, int32_t* index, int32_t x, int32_t y) {
  // Each coordinate is tested by itself because the sum would hide the error: (17, 0) would give
  // 17, the index of cell (0, 1).
  if (!MapCoordValid(x) || !MapCoordValid(y)) {
    InternalErrorBox(window, kBoxGridRange, kMapSourcePath, RangeText());
    if (index) *index = -1;
    return 0;
  }
  if (index) *index = MapCellIndex(x, y);
  return 1;
}

int MapGridStep(plat::Window* window, int32_t* x, int32_t* y, int32_t direction, int32_t turn,
                int32_t* inGrid) {
  // Tested before the first dereference. This exit opens no box and leaves `inGrid` unwritten.
  if (!x || !y) return 0;
  if (!MapCoordValid(*x) || !MapCoordValid(*y)) {
    InternalErrorBox(window, kBoxStepRange, kMapSourcePath, RangeText());
    if (inGrid) *inGrid = 0;
    return 0;
  }
  // The turn is masked to 0-3, which keeps both table reads in bounds for any input: direction 0
  // with turn -1 gives 3.
  const int d = MapDirTurn(direction, turn);
  const int nx = *x + kMapDirDx[d], ny = *y + kMapDirDy[d];
  // Walking off the edge is a normal outcome, so it returns 1 without a box. The (-1, -1) it
  // stores fails the entry test if the caller steps again without looking at `inGrid`.
  if (!MapCoordValid(nx) || !MapCoordValid(ny)) {
    *x = -1;
    *y = -1;
    if (inGrid) *inGrid = 0;
    return 1;
  }
  *x = nx;
  *y = ny;
  if (inGrid) *inGrid = 1;
  return 1;
}

const char* MapPictureNameMake(int32_t mapNo, int32_t part) {
  std::snprintf(g_name, sizeof g_name, "\\MAP\\M%03d_%02d", mapNo, part);
  return g_name;
}

const char* MapSysPictureNameMake(int32_t number) {
  std::snprintf(g_name, sizeof g_name, "\\ZD\\MAP\\ZD%04d", number);
  return g_name;
}

const char* CharaPictureNameMake(const char* prefix, int32_t pose, int32_t direction) {
  // Seven fixed characters, 255 of prefix and two numbers of at most 11 characters stay well below
  // the buffer's 512 bytes.
  std::snprintf(g_name, sizeof g_name, "\\CHARA\\%.255s%02d%02d", prefix ? prefix : "", pose, direction);
  return g_name;
}

const char* MotionPictureNameMake(const char* prefix, int32_t fileNo) {
  std::snprintf(g_name, sizeof g_name, "\\CHARA\\%.255s%02d", prefix ? prefix : "", fileNo);
  return g_name;
}

const char* MotionPictureFileNameMake(const char* fileName) {
  std::snprintf(g_name, sizeof g_name, "\\CHARA\\%.255s", fileName ? fileName : "");
  return g_name;
}

}  // namespace zek
