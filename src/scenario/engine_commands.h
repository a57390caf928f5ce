// The engine's command set as a whole: every command family installed in the command table at once,
// and the families' name tables for the assembler.
#pragma once
#include <span>
#include <vector>

#include "scenario/scn_codes.h"

namespace zek {

/// Installs the handlers of every command family and the hooks they give the host. Start-up calls it
/// before ScenarioHostInit.
void EngineCommandsInstall();
/// The name tables of the core instructions and of every command family, in dispatch order.
std::vector<std::span<const ScnCodeInfo>> EngineCommandCodeTables();

}  // namespace zek
