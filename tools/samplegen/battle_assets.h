// The sample battle's data: the map pictures (background, foreground parts, info picture), the map's
// system pictures, the units' standing, walking, down and motion pictures, the effects, the two CSV
// tables and the battle's sound effects.
#pragma once

#include "lib/pack_writer.h"

namespace samplegen {

/// Adds the battle's tables to `scenario` ("\ZD\BCHARA.CSV", "\ZD\BMOTION.CSV"), its pictures to
/// `graphics` ("\MAP\M001_nn", "\ZD\MAP\ZD90nn", "\CHARA\...") and its sounds to `se` ("\ZD\SE04",
/// "\ZD\SE05"). False after a message on stderr.
bool BattleAssetsAdd(kesttools::PackWriter& scenario, kesttools::PackWriter& graphics,
                     kesttools::PackWriter& se, uint64_t fileTime);

}  // namespace samplegen
