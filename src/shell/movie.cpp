// Movie playback (see movie.h). The scene thread posts the start, stop, volume and step messages and
// waits on the active flag; the main thread owns the decoder, the frames and the sound channel.
#include "shell/movie.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/engine_state.h"
#include "base/file_load.h"
#include "base/input.h"
#include "graphics/background.h"
#include "platform/clock.h"
#include "platform/memblock.h"
#include "platform/movie.h"
#include "platform/present.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "shell/screen_setup.h"
#include "shell/settings_file.h"
#include "sound/sound_slots.h"
#include "sound/wave_channel.h"
#include "sound/wave_file.h"
#include "sound/wave_mix.h"

namespace zek {

namespace {

struct MovieState {
  std::atomic<uint32_t> flags{0};
  std::atomic<bool> playing{false};  // the movie-playing flag: the other sounds stay paused
  std::atomic<bool> stepQueued{false};
  std::string path;  // lParam of 0x6E0 points here while the movie is active
  // The pending background (set and read on either thread).
  std::mutex pendingMutex;
  bool pendingSet = false;
  int32_t pendingAnchor = 0;
  std::string pendingName;
  // Main thread only.
  plat::MovieDecoder decoder;
  int width = 0, height = 0;   // the stage size the frames are scaled to
  std::vector<uint8_t> shown;  // the frame on the stage; the next one waits in the decoder, unconverted
  bool haveShown = false, haveNext = false;
  int64_t nextMs = 0, lastMs = 0;
  uint32_t startTick = 0;
  bool endPosted = false;
  WaveChannel audio;
  bool audioReady = false;
  std::vector<uint32_t> paused;  // sound slots this movie paused
  std::atomic<uint32_t> framesShown{0};
  std::atomic<uint32_t> restarts{0};
};
MovieState& M() {
  static auto* m = new MovieState;
  return *m;
}

// The other sounds pause while a movie plays (its own sound goes through the same mixer).
void OthersPause() {
  MovieState& m = M();
  SoundLockHold lock;
  m.playing = true;
  SoundSlot* table = SoundSlotTable();
  for (int i = 0; i < kSoundSlotCount; ++i) {
    SoundSlot& s = table[i];
    if (!s.handle.load() || !(s.channel.flags.load() & kWaveChListed) || WaveChannelIsPaused(&s.channel))
      continue;
    if (WaveChannelPause(&s.channel, 1) == 0) m.paused.push_back(s.handle.load());
  }
}

void OthersResume() {
  MovieState& m = M();
  SoundLockHold lock;
  m.playing = false;
  for (uint32_t h : m.paused)
    if (SoundSlot* s = SoundSlotFind(h)) WaveChannelPause(&s->channel, 0);
  m.paused.clear();
}

// Shows and forgets the pending background.
void PendingShow(plat::Window* window) {
  MovieState& m = M();
  int32_t anchor = 0;
  std::string name;
  {
    std::lock_guard lk(m.pendingMutex);
    if (!m.pendingSet) return;
    m.pendingSet = false;
    anchor = m.pendingAnchor;
    name = m.pendingName;
  }
  BGNameSet(window, anchor, name.c_str(), 1);
  if (!BGInfoGet().name.empty()) plat::TranscriptLineSjis("bg ", BGInfoGet().name);
}

// Puts the current frame over the stage in the window's shadow buffer.
void FrameDraw(plat::Window& window) {
  MovieState& m = M();
  if (!m.haveShown) return;
  plat::ShadowBuffer* buffer = plat::PresentBuffer(&window);
  if (!buffer) return;
  const ScreenSurface& s = ScreenStageGet().surface;
  buffer->Blit(s.x, s.y, m.width, m.height, m.shown.data(), size_t(m.width) * 3);
}

bool NextDecode() {
  MovieState& m = M();
  m.haveNext = m.decoder.FrameDecode(&m.nextMs);
  return m.haveNext;
}

// The frame due now; the end notice once the last frame has had its time.
void Step(plat::Window& window) {
  MovieState& m = M();
  m.stepQueued = false;
  if (!(m.flags.load() & kMoviePlaying)) return;
  const int64_t elapsed = static_cast<uint32_t>(plat::Clock::Tick() - m.startTick);
  bool changed = false;
  while (m.haveNext && m.nextMs <= elapsed) {
    if (m.decoder.FrameConvert(m.shown.data(), m.width, m.height, size_t(m.width) * 3)) {
      m.haveShown = true;
      changed = true;
    }
    m.lastMs = m.nextMs;
    NextDecode();
  }
  if (changed) {
    FrameDraw(window);
    ++m.framesShown;
  }
  if (!m.haveNext && !m.endPosted && elapsed >= m.lastMs + m.decoder.FrameMs()) {
    m.endPosted = true;
    window.Post(plat::EngineMsg(kMsgMovieMode), kMovieModeStopped, 0);
  }
}

// The movie's sound, decoded whole into a mixer channel. Without a mixer or a sound track: silent.
void AudioPrepare(int volume) {
  MovieState& m = M();
  std::vector<int16_t> pcm;
  if (!WaveMixInitialised() || !m.decoder.AudioDecodeAll(&pcm) || pcm.size() < 2) return;
  const uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(pcm.size() * 2, 0x7FFFFFFC) & ~3u);
  WaveData wave;
  if (!WaveDataCreate(&wave, nullptr, 44100, 16, 1, bytes)) return;
  if (uint8_t* p = plat::MemLock(wave.samples)) {
    std::memcpy(p, pcm.data(), bytes);
    plat::MemUnlock(wave.samples);
  }
  m.audioReady = WaveChannelSetData(&m.audio, &wave, std::clamp(volume, 0, 255)) == 1;
  WaveDataFree(&wave);
}

void AudioStart() {
  MovieState& m = M();
  if (m.audioReady) WaveChannelPlay(&m.audio, 0);
}

void Close();

bool Start(plat::Window& window, int volume, const char* path) {
  MovieState& m = M();
  Close();  // whatever a movie cut short by a quit left open
  if (!path || !m.decoder.Open(path)) return false;
  m.flags.fetch_or(kMovieOpened);
  const ScreenSurface& s = ScreenStageGet().surface;
  m.width = s.width > 0 ? s.width : m.decoder.Width();
  m.height = s.height > 0 ? s.height : m.decoder.Height();
  m.shown.assign(size_t(m.width) * m.height * 3, 0);
  m.haveShown = false;
  m.endPosted = false;
  if (!NextDecode()) return false;
  AudioPrepare(volume);
  plat::HeapTrim();  // the decoded sound's first copy and the probing of the file were freed
  m.startTick = plat::Clock::Tick();
  AudioStart();
  m.flags.fetch_or(kMoviePlaying);
  (void)window;
  return true;
}

void Close() {
  MovieState& m = M();
  m.flags.fetch_and(~(kMoviePlaying | kMovieOpened));
  if (m.audioReady) WaveChannelClose(&m.audio);
  m.audioReady = false;
  m.decoder.Close();
  m.haveShown = m.haveNext = false;
  // The frame and the decoder's memory go back to the system with the movie.
  if (m.shown.capacity()) {
    std::vector<uint8_t>().swap(m.shown);
    plat::HeapTrim();
  }
}

}  // namespace

int MovieMediaLoad() {
  return 0;
}

void MovieMediaFree() {}

void MoviePendingBGSet(int32_t anchor, const std::string& name) {
  MovieState& m = M();
  std::lock_guard lk(m.pendingMutex);
  m.pendingSet = true;
  m.pendingAnchor = anchor;
  m.pendingName = name;
}

void MoviePendingBGClear() {
  MovieState& m = M();
  std::lock_guard lk(m.pendingMutex);
  m.pendingSet = false;
  m.pendingName.clear();
}

int MovieVolumeIndex(int32_t volume) {
  const int32_t v = std::clamp(volume, 0, 15);
  SoundLockHold lock;
  const int32_t level =
      (Engine().flags.load() & kEngineMovieVolume) ? SettingsGet().volumes[4] : SoundSettingsGet().bgmVolume;
  return v * std::clamp(level, 0, 15) * 255 / 225;
}

int MoviePlay(plat::Window* window, const char* name, int skippable, int loop, int32_t volume) {
  MovieState& m = M();
  plat::fs::path path;
  if (!window || !name || !DataFileFind(&path, name)) return 0;
  plat::TranscriptLineSjis("movie ", name);
  Button(kButtonLeft).click = false;
  Button(kButtonRight).click = false;
  m.flags = kMovieActive | (loop ? kMovieLoop : 0u);
  if (skippable && SkipCheck()) {
    m.flags = 0;
    PendingShow(window);
    return 1;
  }
  m.path = path.string();
  int current = MovieVolumeIndex(volume);
  window->Post(plat::EngineMsg(kMsgMovieStart), static_cast<uintptr_t>(current),
               reinterpret_cast<intptr_t>(m.path.c_str()));
  bool stopPosted = false;
  while (m.flags.load() & kMovieActive) {
    if (!stopPosted && skippable && SkipCheck()) {
      window->Post(plat::EngineMsg(kMsgMovieStop));
      stopPosted = true;
    }
    if (Engine().quit.load() || Engine().runAbort.load()) {
      if (!stopPosted) window->Post(plat::EngineMsg(kMsgMovieStop));
      break;
    }
    const int v = MovieVolumeIndex(volume);
    if (v != current) {
      current = v;
      window->Post(plat::EngineMsg(kMsgMovieVolume), static_cast<uintptr_t>(v));
    }
    if (!m.stepQueued.exchange(true)) window->Post(plat::EngineMsg(kMsgMovieStep));
    plat::Clock::StepSleep(5);
  }
  window->Post(plat::Msg::Paint);
  return (m.flags.load() & kMovieFailed) ? 0 : 1;
}

bool MovieWindowMessage(plat::Window& window, uint32_t msg, uintptr_t wParam, intptr_t lParam,
                        intptr_t* answer) {
  MovieState& m = M();
  intptr_t scratch = 0;
  intptr_t& out = answer ? *answer : scratch;
  out = 0;
  switch (msg) {
    case kMsgMovieStart: {
      OthersPause();
      const int volume = wParam > 254 ? 255 : static_cast<int>(wParam);
      const bool started = Start(window, volume, reinterpret_cast<const char*>(lParam));
      PendingShow(&window);
      if (started) {
        Step(window);
      } else {
        m.flags.fetch_or(kMovieFailed);
        window.Post(plat::EngineMsg(kMsgMovieStop));
      }
      return true;
    }
    case kMsgMovieMode:
      if (wParam != kMovieModeStopped || !(m.flags.load() & kMoviePlaying)) return true;
      if ((m.flags.load() & kMovieLoop) && m.decoder.Rewind() && NextDecode()) {
        m.endPosted = false;
        ++m.restarts;
        m.startTick = plat::Clock::Tick();
        AudioStart();
        Step(window);
        return true;
      }
      m.flags.fetch_and(~kMoviePlaying);
      window.Post(plat::EngineMsg(kMsgMovieStop));
      return true;
    case kMsgMovieStop:
      m.flags.fetch_and(~kMovieLoop);
      Close();
      // Sound comes back only when the program goes on: a quit leaves it paused.
      if (!Engine().quit.load()) OthersResume();
      m.flags.fetch_and(~kMovieActive);
      return true;
    case kMsgMovieVolume:
      if (m.audioReady) WaveVolumeSet(&m.audio, wParam > 254 ? 255 : static_cast<int>(wParam));
      return true;
    case kMsgMovieStep:
      Step(window);
      return true;
    case kMsgMovieNotify:
      return true;
    default:
      return false;
  }
}

void MovieRepaint(plat::Window& window) {
  if (M().flags.load() & kMovieOpened) FrameDraw(window);
}

uint32_t MovieFlagsGet() {
  return M().flags.load();
}

bool MoviePlayingGet() {
  return M().playing.load();
}

uint32_t MovieFramesShown() {
  return M().framesShown.load();
}

uint32_t MovieRestarts() {
  return M().restarts.load();
}

void MovieStateReset() {
  MovieState& m = M();
  Close();
  m.flags = 0;
  m.playing = false;
  m.stepQueued = false;
  m.paused.clear();
  m.framesShown = 0;
  m.restarts = 0;
  MoviePendingBGClear();
}

}  // namespace zek
