// A flat map for the map and battle tests: the map hooks read the fixture's in-memory pictures, the
// stage is 800 × 600, and map N's information picture is level 0 everywhere with the cell shape beside.
#pragma once

#include "lib/map_info_fixture.h"
#include "map/map_grid.h"
#include "map/map_info.h"

namespace testsup {

/// Installs the fixture's picture reader in fresh map hooks, sets the 800 × 600 stage and the pictures
/// of flat map `map` (call MapLoad(nullptr, map) next).
inline void FlatMapPicturesSet(int map) {
  zek::MapHooks& h = zek::MapHooksGet();
  h = zek::MapHooks{};
  h.pictureRead = maptest::PictureRead;
  zek::MapStageSizeSet(800, 600);
  maptest::InfoPicture pic(800, 600);
  pic.Flat(0, 0);
  maptest::Pictures()[zek::MapPictureNameMake(map, zek::kMapPartInfo)] = pic.Bmp24();
  maptest::Pictures()[zek::MapSysPictureNameMake(zek::kMapSysCellShape)] = maptest::ShapeBmp(24);
}

}  // namespace testsup
