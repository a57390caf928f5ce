// Message output: one message of a scenario with the voice or sound effect that goes with it, drawn
// page by page into a message window with a click or auto-mode wait after each page; the auto-mode
// switch and times; the menu commands that allow, start and stop skipping; and the transcript line of
// each message in a headless run.
//
// Threads: the scene thread. The window is locked per page inside the renderer, not across the waits.
#pragma once
#include <cstdint>
#include <string>

namespace plat {
class Window;
}

namespace zek {

/// Events of the game's message-event hook raised here (with a MessageSoundEventRec).
inline constexpr int kMsgEventSoundStart = 32;
inline constexpr int kMsgEventSoundEnd = 33;
/// The record of events 32 and 33: the sound's channel handle (0 at its end), kind and name.
struct MessageSoundEventRec {
  uint32_t handle = 0;
  int32_t kind = 0;
  const char* name = nullptr;
};

/// Menu commands sent to the main window.
inline constexpr uint32_t kMenuSkipAllow = 1300;
inline constexpr uint32_t kMenuSkipForbid = 1301;
inline constexpr uint32_t kMenuSkipStart = 1302;
inline constexpr uint32_t kMenuSkipStop = 1303;

// ---- Auto mode ----

/// Switches auto mode on (on >= 0) or off (on < 0) and stores `value` as its right-click option.
/// Answers the old state: 0 on, -1 off.
int MessageAutoSet(int32_t on, int32_t value);
/// The auto-mode wait for a page of `units` half-width units: units × per-character time / 2 + base.
int32_t MessageAutoTimeGet(int32_t units);

// ---- Skip through the menu commands ----

/// Unless quitting, sends menu command 1300 (on = 1) or 1301 to the main window.
void SkipAllowSet(plat::Window* hwnd, int on);
/// Unless quitting, sends 1302 (on = 1, start skipping) or 1303 (stop).
void SkipRunRequest(plat::Window* hwnd, int on);
/// Sends 1303, then with the Ctrl-skip setting on waits until Ctrl is released or the program quits.
void SkipStopCtrlWait(plat::Window* hwnd);

// ---- Output ----

/// Shows a message in window `handle` (0: the default window): with a non-empty sound name of kind 2
/// (voice) or 3 (sound effect) the window's previous sound is waited for and the new one started at
/// `volume`; the text is drawn page by page and, with wait 1, each page waits for a click or, in auto
/// mode, for MessageAutoTimeGet of its units. A text ending in two backslashes returns after drawing
/// with the page and the sound left as they are. The window handle, or 0 when it is not created.
uint32_t MessageTextOutVoice(plat::Window* hwnd, uint32_t handle, int wait, const char* text,
                             int32_t soundKind, int32_t volume, const char* soundName);
/// MessageTextOutVoice with wait 1 and volume 15, the window's text picture kept locked throughout.
uint32_t MessageTextOutLocked(plat::Window* hwnd, uint32_t handle, int32_t soundKind, const char* soundName,
                              const char* text);

// ---- Headless runs ----

/// True when waits for the player are answered at once: in a headless run (the portable layer runs
/// headless), unless a test forced it off (or on).
bool HeadlessAnswering();
/// Tests: 1 forces headless answers on, 0 off, -1 follows the portable layer (the default).
void HeadlessAnsweringForce(int mode);

/// The transcript form of a Shift-JIS message text (Shift-JIS out): codes removed, text variables
/// inserted, a ruby as base《ruby》, a line break as the two characters \n.
std::string MessageTranscriptText(plat::Window* hwnd, const char* text);

}  // namespace zek
