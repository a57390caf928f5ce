// The file-access lock: every reader of data files (pack members, scenario files, sounds and the mixer's
// stream reader) takes it around its opens and reads, so that they take turns on the disc.
#pragma once
#include <cstdint>

namespace zek {

/// Takes the file-access lock for up to 20000 ms. Answers the wait result (0 taken, 258 timed out), or
/// 258 at once while the lock is not enabled (the mixer enables it while it runs). After a time-out the
/// caller reads anyway. Any thread; recursive for its owner.
uint32_t WaveFileLock();
/// Releases what WaveFileLock took: nothing for a result of 258. Any thread (a thread that does not own
/// the lock changes nothing).
void WaveFileUnlock(uint32_t result);
/// Enables or disables the lock (the mixer's start-up and release).
void WaveFileLockEnable(bool on);
/// True while the lock is enabled.
bool WaveFileLockEnabled();
/// True when the calling thread holds the lock.
bool WaveFileLockHeld();

}  // namespace zek
