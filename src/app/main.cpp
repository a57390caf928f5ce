// kest's entry point: reads the command line, chooses the window back end (headless with --headless,
// KEST_HEADLESS=1 or without a display), checks the text and glyph services and runs the program.
#include <cstdio>
#include <string>

#include "app/win_main.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/glyphs.h"
#include "platform/text.h"
#include "platform/timing.h"
#include "platform/transcript.h"
#include "platform/window.h"

int main(int argc, char** argv) {
  kest::AppOptions options;
  const int parsed = kest::AppOptionsParse(argc, argv, &options);
  if (parsed == 1) return 0;
  if (parsed != 0) return 2;
  plat::TimingEnable(options.timings);
  plat::TimingPresentMark("first_frame_ms");

  std::string why;
  const plat::Backend backend = plat::BackendInit(options.headless, &why);
  if (backend == plat::Backend::Headless) std::fprintf(stderr, "kest: running headless: %s\n", why.c_str());
  // Nobody watches a headless run: its fades, moves, transitions and timed waits pass quickly (sound
  // keeps step with them through the same clock). The clock lives as long as the process, as threads
  // that did not stop in time may still read it.
  if (backend == plat::Backend::Headless) plat::Clock::Install(new plat::SkipClock());
  // Nothing in the program reads back what a headless audio device played: it keeps none of it.
  plat::HeadlessAudio::Config audio;
  audio.capture = false;
  plat::HeadlessAudio::Configure(audio);

  // The Shift-JIS conversion and the glyph faces must work before anything is shown.
  if (!plat::SjisConversionCheck(&why) || !plat::GlyphFaceCheck(&why)) {
    std::fprintf(stderr, "kest: %s\n", why.c_str());
    plat::BackendShutdown();
    return 1;
  }

  plat::TranscriptEnable(options.transcript);
  const int code = kest::WinMain(options);
  plat::TranscriptLine("exit " + std::to_string(code));
  plat::TimingReport();
  plat::BackendShutdown();
  return code;
}
