// The configuration dialogs the menu opens: version (300), volume (200) and message auto time (400),
// with the volume setters they use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {
class Window;
}

namespace zek {

/// Template ids.
inline constexpr int32_t kDlgVolume = 200;
inline constexpr int32_t kDlgVersion = 300;
inline constexpr int32_t kDlgAutoTime = 400;

/// The dialogs' runners (the main window's menu hooks 1376, 1360, 1361). The dialog result, 1 for OK.
intptr_t VersionDlgRun(plat::Window* window);
intptr_t VolumeDlgRun(plat::Window* window);
/// Restores both auto-mode times when the result is not OK.
intptr_t AutoTimeDlgRun(plat::Window* window);

/// The dialog procedures (tests drive them through the dialog service).
intptr_t VersionDlgProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);
intptr_t VolumeDlgProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);
intptr_t AutoTimeDlgProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);

/// Adds the three templates to the dialog service (done once at load; again is harmless).
void ConfigDialogTemplatesAdd();

/// The second text of the version dialog (the scenario's version text); empty shows nothing.
void VersionDlgTextSet(std::string_view sjis);

/// Clamps each level to 0-15 and stores them (settings and sound settings), sets the mixer's master to
/// master × 17 and gives every used sound slot of kinds 1-3 its volume index again, under the sound
/// mutex. Our mixer's master is its own level: the system's volume is never touched.
void VolumeAllSet(int32_t master, int32_t bgm, int32_t voice, int32_t se, int32_t movie);
/// The same for one level: 0 master, 1 BGM, 2 voice, 3 SE, 4 movie (only stored).
void VolumeLiveSet(int32_t trackbar, int32_t level);

/// A time in ms as seconds with hundredths: "%d.%02d" of t / 1000 and (t mod 1000) / 10.
std::string AutoTimeText(int32_t ms);

}  // namespace zek
