// The engine as start-up leaves it, for tests that run scenarios through the host and the game: every
// table and state cleared, the message windows and slots drawing into `root` (32 anchors), boxes and the
// transcript captured, and a fresh settings folder `dir` for the read-log, system save and slots; and
// the clearing up after such a test.
#pragma once
#include <filesystem>
#include <system_error>

#include "base/engine_state.h"
#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"
#include "graphics/sprite_slots.h"
#include "platform/msgbox.h"
#include "platform/transcript.h"
#include "scenario/array_commands.h"
#include "scenario/cmd_chain.h"
#include "scenario/message_commands.h"
#include "scenario/read_log.h"
#include "scenario/scenario_host.h"
#include "scenario/system_save.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "shell/startup_config.h"

namespace kesttest {

inline void EngineFresh(zek::DispObj (&root)[32], const std::filesystem::path& dir) {
  zek::EngineStateReset();
  zek::ReadLogStateReset();
  zek::CommandChainReset();
  zek::ScenarioHostReset();
  zek::MessageCommandsReset();
  zek::SystemSaveReset();
  zek::ArrayCommandsReset();
  zek::SettingsStateReset();
  zek::MessageWindowTableClear();
  zek::SprtSlotTableClear();
  zek::BitmapSlotTableClear();
  zek::DispAnchorInit(root, 32);
  zek::MessageStage stage;
  stage.rootList = root;
  zek::MessageStageSet(stage);
  zek::SlotStage slots;
  slots.rootList = root;
  zek::SlotStageSet(slots);
  zek::MessageWindowPagesInstall();
  plat::BoxScriptClear();
  plat::BoxLogTake();
  plat::TranscriptCaptureSet(true);
  plat::TranscriptTake();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  zek::StartupConfigGet().settingsFolder = dir;
  zek::StartupConfigGet().system.version = 600;
}

/// Undoes EngineFresh after a test: the scenario machine's tables, the message windows and slots, the
/// stages and the settings folder are let go, the transcript capture ends and `dir` is removed.
inline void EngineFreshEnd(const std::filesystem::path& dir) {
  for (auto& s : zek::MessageWindowTableGet().slots)
    if (s.handle) zek::MessageWindowFree(nullptr, s.handle);
  zek::ScenarioHostReset();
  zek::MessageCommandsReset();
  zek::CommandChainReset();
  zek::ReadLogStateReset();
  zek::SystemSaveReset();
  zek::SettingsStateReset();
  zek::MessageStageSet(zek::MessageStage{});
  zek::SlotStageSet(zek::SlotStage{});
  zek::SprtSlotTableClear();
  zek::BitmapSlotTableClear();
  zek::StartupConfigGet().settingsFolder.clear();
  zek::StartupConfigGet().system.version = 0;
  plat::TranscriptCaptureSet(false);
  zek::EngineStateReset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace kesttest
