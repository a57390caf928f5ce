// Movie playback: the scene thread's side (MoviePlay waits while the main window plays the movie) and
// the main window's side (messages 0x6E0-0x6E2, the end notice 0x4C8 and the frame step), with the
// background that a movie command leaves behind. Frames are decoded by the portable layer's movie
// service, drawn over the stage on the main thread, and the sound goes through the mixer.
#pragma once
#include <cstdint>
#include <string>

namespace plat {
class Window;
}

namespace zek {

/// The movie window messages.
enum MovieMsg : uint32_t {
  kMsgMovieMode = 0x4C8,    ///< end notice; wParam the mode (525 stopped)
  kMsgMovieNotify = 0x6DF,  ///< the media library's notice (no library here: 0)
  kMsgMovieStart = 0x6E0,   ///< wParam the volume 0-255, lParam the path (NUL-terminated host path)
  kMsgMovieStop = 0x6E1,    ///< stop and close; clears the active flag
  kMsgMovieVolume = 0x6E2,  ///< wParam the volume 0-255
  kMsgMovieStep = 0x6E3,    ///< posted by the waiting scene thread every 5 ms: show the frame due now
};
/// The mode of 0x4C8 that ends a movie.
inline constexpr uintptr_t kMovieModeStopped = 525;

/// Movie flags.
enum MovieFlag : uint32_t {
  kMovieActive = 1,
  kMovieLoop = 2,
  kMovieOpened = 4,
  kMoviePlaying = 8,
  kMovieFailed = 0x80000000u,
};

/// 1 when the optional media library is in use. It is never loaded on this system: 0.
int MovieMediaLoad();
/// Releases the media library (nothing to release here).
void MovieMediaFree();

/// The background a movie command asks for: shown when the movie starts, or at once when the movie is
/// skipped before it starts; cleared once shown.
void MoviePendingBGSet(int32_t anchor, const std::string& name);
void MoviePendingBGClear();

/// The movie's mixer volume index 0-255: volume (clamped to 0-15) × (EngineFlags bit 2 ? the movie
/// volume : the BGM volume) × 255 / 225.
int MovieVolumeIndex(int32_t volume);

/// Plays movie `name` (found by DataFileFind) over the stage and waits for its end, a skip (with
/// `skippable`) or the program's quit. Scene thread. 1 after the movie, 0 when the file was not found or
/// could not be played.
int MoviePlay(plat::Window* window, const char* name, int skippable, int loop, int32_t volume);

/// The main window's movie messages. True when `msg` was one of them (its answer in `answer`).
bool MovieWindowMessage(plat::Window& window, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                        intptr_t* answer);
/// Draws the current frame again over the stage (after the stage was painted). Main thread.
void MovieRepaint(plat::Window& window);

/// The flags (MovieFlag) and the movie-playing flag that keeps the other sounds paused.
uint32_t MovieFlagsGet();
bool MoviePlayingGet();
/// Frames drawn and restarts of a looping movie since the state was reset (tests).
uint32_t MovieFramesShown();
uint32_t MovieRestarts();
/// Closes any movie and puts the state back as start-up leaves it (tests).
void MovieStateReset();

}  // namespace zek
