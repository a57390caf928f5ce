// The transcript of a run: one UTF-8 line per event a player would notice (`scene 1`, `run \ZD\TITLE`,
// `box TEXT -> ANSWER`, ...), printed on standard output when the program was started with
// --transcript. End-to-end tests compare it with an expected one.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace plat {

/// Switches the transcript on or off (off at start). Main thread, before the first scene.
void TranscriptEnable(bool on);
bool TranscriptEnabled();
/// Adds one line (UTF-8, no newline) when the transcript is on. Any thread; lines never interleave.
void TranscriptLine(std::string_view utf8);
/// The same for a line whose text is Shift-JIS: `prefix` (UTF-8) then the converted text.
void TranscriptLineSjis(std::string_view prefix, std::string_view sjis);

/// Tests: while capturing, lines are kept in memory (whether or not the transcript is on) instead of
/// printed; taking them clears the store.
void TranscriptCaptureSet(bool on);
std::vector<std::string> TranscriptTake();

}  // namespace plat
