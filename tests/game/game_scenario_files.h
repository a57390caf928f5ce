// Scenario sources of a game test, assembled with the game's command names and put into the in-memory
// files the host reads.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/game_dispatch.h"
#include "lib/ex2asm.h"
#include "scenario/cmd_chain.h"

namespace kesttest {

inline void GameScenarioAdd(zek::MemoryFileSource& files, const std::string& name, const std::string& source,
                            uint64_t time = 1) {
  kesttools::Ex2AsmOptions options;
  options.extraNames.push_back(kest::GameCommandCodeTable());
  auto r = kesttools::Ex2Assemble(source, options);
  ASSERT_TRUE(r.ok) << r.error;
  files.Add(name, r.bytes, time);
}

}  // namespace kesttest
