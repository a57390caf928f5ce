// The file-access lock shared by the engine's file readers and the mixer's stream reader.
#include "base/file_lock.h"

#include <atomic>

#include "platform/sync.h"

namespace zek {

namespace {
plat::Mutex g_fileMutex;
std::atomic<bool> g_enabled{false};
}  // namespace

uint32_t WaveFileLock() {
  if (!g_enabled.load()) return plat::kWaitTimeout;
  return g_fileMutex.Wait(20000);
}

void WaveFileUnlock(uint32_t result) {
  // A lock taken while enabled is given back even when the mixer was released in between, so that it
  // can never stay held by a thread that has moved on.
  if (result == plat::kWaitDone) g_fileMutex.Release();
}

void WaveFileLockEnable(bool on) {
  g_enabled.store(on);
}

bool WaveFileLockEnabled() {
  return g_enabled.load();
}

bool WaveFileLockHeld() {
  return g_fileMutex.OwnedByCaller();
}

}  // namespace zek
