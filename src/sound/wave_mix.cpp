// The wave mixer: device, output buffers, volume and 8-bit tables, the output and stream-reader
// threads, the play list, mixing of one output buffer, fade tails, suspend and resume, error texts.
#include "sound/wave_mix.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/errors.h"
#include "base/file_lock.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "sound/mix_loops.h"
#include "sound/wave_acm.h"
#include "sound/wave_channel.h"
#include "sound/wave_file.h"
#include "sound/wave_mix_internal.h"

namespace zek {

const uint16_t WaveVolumeTable[256] = {
    0,     101,   202,   303,   405,   507,   609,   712,   815,   919,   1023,  1127,  1232,  1337,  1442,
    1548,  1654,  1761,  1868,  1976,  2084,  2192,  2301,  2410,  2519,  2629,  2740,  2850,  2962,  3073,
    3185,  3298,  3411,  3524,  3638,  3753,  3868,  3983,  4099,  4215,  4332,  4449,  4567,  4685,  4803,
    4923,  5042,  5162,  5283,  5404,  5526,  5648,  5771,  5894,  6018,  6143,  6268,  6393,  6519,  6646,
    6773,  6900,  7029,  7158,  7287,  7417,  7548,  7679,  7811,  7943,  8077,  8210,  8345,  8480,  8615,
    8752,  8889,  9026,  9164,  9303,  9443,  9583,  9724,  9866,  10009, 10152, 10296, 10440, 10585, 10732,
    10878, 11026, 11174, 11323, 11473, 11624, 11776, 11928, 12081, 12235, 12390, 12546, 12702, 12860, 13018,
    13177, 13337, 13498, 13660, 13823, 13986, 14151, 14317, 14483, 14651, 14819, 14989, 15160, 15331, 15504,
    15678, 15853, 16028, 16205, 16383, 16563, 16743, 16924, 17107, 17291, 17476, 17662, 17850, 18038, 18228,
    18419, 18612, 18806, 19001, 19198, 19395, 19595, 19795, 19997, 20201, 20406, 20612, 20821, 21030, 21241,
    21454, 21668, 21884, 22102, 22321, 22542, 22764, 22989, 23215, 23443, 23673, 23904, 24138, 24374, 24611,
    24851, 25092, 25336, 25582, 25829, 26079, 26332, 26586, 26843, 27102, 27364, 27628, 27894, 28163, 28434,
    28709, 28985, 29265, 29547, 29832, 30120, 30411, 30705, 31002, 31302, 31605, 31912, 32222, 32535, 32852,
    33173, 33497, 33824, 34156, 34491, 34831, 35175, 35522, 35875, 36231, 36592, 36958, 37328, 37704, 38084,
    38469, 38860, 39256, 39658, 40066, 40479, 40899, 41325, 41757, 42196, 42642, 43095, 43555, 44023, 44499,
    44983, 45475, 45976, 46485, 47004, 47533, 48072, 48621, 49181, 49752, 50335, 50930, 51538, 52159, 52794,
    53443, 54108, 54788, 55485, 56200, 56933, 57685, 58458, 59252, 60069, 60910, 61777, 62671, 63595, 64549,
    65535,
};

namespace {

constexpr uint32_t kThreadQuit = 0xFFFF0012u;       // ends a mixer thread's loop
constexpr uint32_t kShutDeferredMsg = 0xFFFF0704u;  // stream reader: carry out a handed-over shut
constexpr uint32_t kReaderSyncMsg = 0xFFFF0705u;    // stream reader: report that it got this far
constexpr int kBufferCount = 6;
constexpr uint32_t kMixTimeoutMs = 160;
constexpr uint32_t kBufferHadSound = 0x80000000u;

// Shuts handed over to the stream-reader thread: channel -> post the end notice afterwards. `mutex`
// guards `pending` and nothing else; it is held only for a look-up or a change of the map, never
// while a shut is carried out.
struct ShutHandover {
  std::mutex mutex;
  std::map<WaveChannel*, bool> pending;
};

// WaveMixReaderSync: the serial last asked for and the last one the reader reached, both under `mutex`.
struct ReaderSync {
  std::mutex mutex;
  std::condition_variable reachedCv;
  uint64_t asked = 0, reached = 0;
};

// The mixer. Each lock has one job:
// - `mutex`, the mixer mutex (recursive, 160 ms waits, held through MixLock): the device and its
//   settings, the format, the output buffers and their headers, the fade tail, the mix set and the play
//   list (head and the links of every listed channel). The output thread mixes under it.
// - `ops`, the channel-operations lock (recursive, held through OpsHold): open, shut, rewind, play,
//   stop and close of a channel, so that they never run twice at once for any channel. Where both are
//   held it is taken first.
// - `shuts.mutex` and `sync.mutex`: their own small records only (above).
// The rest is atomic (flags, error word, notify target, counters) or set up before the threads start
// and read only after (the threads, queues and event, which are thread-safe themselves).
struct MixState {
  // Atomic: read without a lock.
  std::atomic<bool> initialised{false}, suspended{false}, releasing{false}, deviceOpen{false};
  std::atomic<uint32_t> error{0}, deviceResult{0};
  std::atomic<uint32_t> deviceVolumeIndex{255};
  std::atomic<plat::Window*> notify{nullptr};
  std::atomic<WaveMixNoticeHook> hook{nullptr};
  std::atomic<uint32_t> buffer0Returns{0};
  std::atomic<uint32_t> count{0};  // channels listed

  // Under the mixer mutex (the format fields and the buffer geometry are set at start-up and only read
  // while the mixer runs).
  plat::Mutex mutex;
  std::unique_ptr<plat::AudioOut> device;
  int32_t deviceId = plat::kAudioDefaultDevice;
  std::string deviceName;
  bool hasVolume = false;
  uint32_t deviceVolumeWordAtStart = 0;
  std::vector<uint8_t> format;
  uint32_t rate = 0;
  uint16_t channels = 0, bits = 0;
  uint32_t blockAlign = 4, framesPerBuffer = 0, bytesPerBuffer = 0;
  int32_t positionStep = 1764;
  int lastIndex = 0;
  WaveChannel* head = nullptr;
  std::vector<uint8_t> buffers[kBufferCount];
  plat::AudioBuffer headers[kBufferCount];
  std::vector<uint8_t> tail;
  bool tailPending = false;
  const WaveMixFn* mixSet = nullptr;

  // The channel-operations lock.
  std::recursive_mutex ops;

  // Thread-safe in themselves.
  plat::Thread outputThread, readerThread;
  plat::MsgQueue outputQueue, readerQueue;
  plat::Event closedSeen{false, false};

  ShutHandover shuts;
  ReaderSync sync;
};

MixState& M() {
  static MixState s;
  return s;
}

int16_t g_byteTable[256];
std::once_flag g_byteTableOnce;

void PriorityRaise(const char* who) {
  if (!plat::Thread::PriorityHighestRequest()) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) {
      std::string line =
          std::string("mixer: ") + who + " runs at normal priority (the system refused the highest)";
      plat::LogLine(line.c_str());
    }
  }
}

// The source of a channel at its play position.
struct Cursor {
  const uint8_t** pointer;
  uint32_t* left;
};
Cursor CursorOf(WaveChannel* ch) {
  if (ch->Kind() == kWaveChStream) return {&ch->stream->pointer, &ch->stream->left};
  return {&ch->memory->current, &ch->memory->left};
}

enum class Next { Data, End, Late };

// Moves a channel's source on when its current run is used up: a memory channel wraps when it loops
// (not in a tail); a stream takes its next buffer when that is ready and asks for the one it left to
// be refilled.
Next SourceAdvance(WaveChannel* ch, bool tail) {
  MixState& m = M();
  if (ch->Kind() == kWaveChStream) {
    WaveStream& s = *ch->stream;
    const int next = (s.current + 1) % 3;
    WaveStreamBuffer& nb = s.buffers[next];
    if (!nb.ready.IsSet()) return Next::Late;
    if (nb.fill == 0) return Next::End;
    const int left = s.current;
    s.current = next;
    s.pointer = nb.data.data();
    s.left = nb.fill;
    if (nb.wrap & 1) {
      ch->position = m.positionStep;
      nb.wrap = 0;
    }
    s.buffers[left].ready.Reset();
    mixint::ReaderPost(kWaveStreamRefillMsg, static_cast<uintptr_t>(left), reinterpret_cast<intptr_t>(ch));
    return Next::Data;
  }
  WaveMemBody& b = *ch->memory;
  if (tail || !(ch->flags.load() & kWaveChLoop) || b.dataSize == 0) return Next::End;
  b.current = b.start;
  b.left = b.dataSize;
  ch->position = m.positionStep;
  return Next::Data;
}

// The channel reached its end in the mix: unlink it, hand over its shut, notify.
void ChannelEnded(WaveChannel* ch) {
  mixint::Unlink(ch);
  if (ch->flags.load() & kWaveChAutoClose)
    mixint::ShutDefer(ch, true);
  else
    mixint::NoticePost(kWaveChannelEndMsg, 0, reinterpret_cast<intptr_t>(ch));
}

void MixChannel(WaveChannel* ch, uint8_t* out, uint32_t bytes, bool add) {
  MixState& m = M();
  const WaveMixFn fn = m.mixSet[WaveMixSlotOf(static_cast<uint32_t>(ch->rate), ch->channels, add)];
  const uint32_t factor = ch->volumeFactor.load();
  Cursor c = CursorOf(ch);
  uint8_t* o = out;
  uint32_t left = bytes;
  while (left > 0) {
    if (*c.left > 0) {
      fn(o, left, *c.pointer, *c.left, factor);
      if (left == 0) break;
    }
    const Next n = SourceAdvance(ch, false);
    if (n == Next::Data) continue;
    if (!add) std::memset(o, 0, left);
    if (n == Next::End) ChannelEnded(ch);
    break;
  }
}

void OutputThreadMain() {
  MixState& m = M();
  PriorityRaise("the output thread");
  for (;;) {
    plat::QueueMsg msg;
    if (!m.outputQueue.Get(msg, plat::kInfinite)) continue;
    if (msg.code == kThreadQuit) break;
    if (msg.code == plat::kAudioNoticeOpened) {
      m.deviceOpen = true;
    } else if (msg.code == plat::kAudioNoticeClosed) {
      m.deviceOpen = false;
      m.closedSeen.Set();
    } else if (msg.code == plat::kAudioNoticeDone) {
      const mixint::MixLock lock(mixint::MixLock::kForever);
      auto* header = reinterpret_cast<plat::AudioBuffer*>(msg.lParam);
      if (m.initialised.load() && m.device && m.deviceOpen.load() && header) {
        const int index = static_cast<int>(header->user & 0x7FFFFFFFu);
        if (index >= 0 && index < kBufferCount) {
          m.lastIndex = index;
          if (index == 0) m.buffer0Returns.fetch_add(1);
          WaveMixBuffer(index);
          const uint32_t r = m.device->Write(header);
          if (r != plat::kAudioOk) WaveMixErrorSet(kWaveMixDevice, r);
        }
      }
    }
  }
}

// The stream reader carries out a shut handed over to it. A caller busy with channel operations may be
// waiting for a refill queued behind this message, so the reader never blocks on their lock: when
// another thread has it, the message goes to the back of the queue (after a pause of 1 ms, so that a
// lone retry does not spin) and the refills before it are served first.
void ShutDeferredServe(const plat::QueueMsg& msg, WaveChannel* ch) {
  const mixint::OpsHold ops(mixint::OpsHold::kTry);
  if (ops.Held()) {
    mixint::ShutSettle(ch);
    return;
  }
  M().readerQueue.Post(msg.code, msg.wParam, msg.lParam);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The stream reader tells WaveMixReaderSync that it got this far. What was queued again behind the
// request (shuts being retried) goes first, so the request goes to the back while the queue holds more.
void ReaderSyncServe(const plat::QueueMsg& msg) {
  MixState& m = M();
  if (m.readerQueue.Size() > 0) {
    m.readerQueue.Post(msg.code, msg.wParam, msg.lParam);
    return;
  }
  std::lock_guard lk(m.sync.mutex);
  m.sync.reached = std::max<uint64_t>(m.sync.reached, msg.wParam);
  m.sync.reachedCv.notify_all();
}

void ReaderThreadMain() {
  MixState& m = M();
  PriorityRaise("the stream reader");
  for (;;) {
    plat::QueueMsg msg;
    if (!m.readerQueue.Get(msg, plat::kInfinite)) continue;
    if (msg.code == kThreadQuit) break;
    auto* ch = reinterpret_cast<WaveChannel*>(msg.lParam);
    if (msg.code == kWaveStreamRefillMsg) {
      if (ch && msg.wParam < 3) WaveStreamRefill(ch, static_cast<int>(msg.wParam));
    } else if (msg.code == kShutDeferredMsg) {
      ShutDeferredServe(msg, ch);
    } else if (msg.code == kReaderSyncMsg) {
      ReaderSyncServe(msg);
    }
  }
}

// Ends both threads and closes the device (start-up failure and release).
void ThreadsEnd() {
  MixState& m = M();
  m.readerQueue.Post(kThreadQuit);
  if (!m.readerThread.Join(20000)) plat::LogLine("mixer: the stream reader did not end in time");
  m.outputQueue.Post(kThreadQuit);
  if (!m.outputThread.Join(20000)) plat::LogLine("mixer: the output thread did not end in time");
  m.readerQueue.Clear();
  m.outputQueue.Clear();
}

uint32_t QueueAll(int first) {
  MixState& m = M();
  for (int i = 0; i < kBufferCount; ++i) {
    plat::AudioBuffer& h = m.headers[(first + i) % kBufferCount];
    const uint32_t r = m.device->Write(&h);
    if (r != plat::kAudioOk) return r;
  }
  return plat::kAudioOk;
}

std::string DeviceErrorTextOf(int code) {
  return plat::AudioResultText(static_cast<uint32_t>(code));
}

}  // namespace

// ---- internal services ----

namespace mixint {

bool Lock() {
  if (M().mutex.Wait(kMixTimeoutMs) == plat::kWaitDone) return true;
  WaveMixErrorSet(kWaveMixSystem);
  return false;
}
void LockWait() {
  M().mutex.Wait(plat::kInfinite);
}
void Unlock() {
  M().mutex.Release();
}

MixLock::MixLock(WaitKind wait) {
  if (wait == kForever) {
    LockWait();
    held_ = true;
  } else {
    held_ = Lock();
  }
}
MixLock::~MixLock() {
  Release();
}
void MixLock::Release() {
  if (held_) Unlock();
  held_ = false;
}

bool NoticeTarget() {
  return M().notify.load() != nullptr || M().hook.load() != nullptr;
}

void NoticePost(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (WaveMixNoticeHook hook = M().hook.load()) hook(msg, wParam, lParam);
  if (plat::Window* w = M().notify.load()) w->Post(plat::EngineMsg(msg), wParam, lParam);
}

void ReaderPost(uint32_t code, uintptr_t wParam, intptr_t lParam) {
  M().readerQueue.Post(code, wParam, lParam);
}

int32_t PositionStep() {
  return M().positionStep;
}
uint32_t OutputRate() {
  return M().rate;
}
bool Suspended() {
  return M().suspended.load();
}

bool Unlink(WaveChannel* ch) {
  MixState& m = M();
  if (!(ch->flags.load() & kWaveChListed)) return false;
  if (ch->prev)
    ch->prev->next = ch->next;
  else
    m.head = ch->next;
  if (ch->next) ch->next->prev = ch->prev;
  ch->next = ch->prev = nullptr;
  ch->flags.fetch_and(~kWaveChListed);
  m.count.fetch_sub(1);
  return true;
}

void ShutDefer(WaveChannel* ch, bool postEnd) {
  MixState& m = M();
  ch->flags.fetch_and(~kWaveChAutoClose);
  {
    std::lock_guard lk(m.shuts.mutex);
    auto [it, fresh] = m.shuts.pending.emplace(ch, postEnd);
    if (!fresh) it->second = it->second || postEnd;
  }
  m.readerQueue.Post(kShutDeferredMsg, 0, reinterpret_cast<intptr_t>(ch));
}

void ShutSettle(WaveChannel* ch) {
  MixState& m = M();
  bool found = false, postEnd = false;
  {
    std::lock_guard lk(m.shuts.mutex);
    auto it = m.shuts.pending.find(ch);
    if (it != m.shuts.pending.end()) {
      found = true;
      postEnd = it->second;
      m.shuts.pending.erase(it);
    }
  }
  if (!found) return;
  WaveChannelShutNow(ch);
  if (postEnd) NoticePost(kWaveChannelEndMsg, 0, reinterpret_cast<intptr_t>(ch));
}

void ShutSettleAll() {
  MixState& m = M();
  const OpsHold ops;
  for (;;) {
    WaveChannel* ch = nullptr;
    {
      std::lock_guard lk(m.shuts.mutex);
      if (m.shuts.pending.empty()) break;
      ch = m.shuts.pending.begin()->first;
    }
    ShutSettle(ch);
  }
}

void OpsLock() {
  M().ops.lock();
}
bool OpsTryLock() {
  return M().ops.try_lock();
}
void OpsUnlock() {
  M().ops.unlock();
}

}  // namespace mixint

// ---- error word and texts ----

uint32_t WaveMixError() {
  return M().error.load();
}
uint32_t WaveMixDeviceResult() {
  return M().deviceResult.load();
}
void WaveMixErrorSet(uint32_t code, uint32_t deviceResult) {
  M().error.store(code);
  if (code == kWaveMixDevice) M().deviceResult.store(deviceResult);
}

std::string WaveMixErrorText(uint32_t code, uint32_t deviceResult) {
  switch (code) {
    case 0:
      return plat::Sjis("エラーはありません。");
    case 1: {
      std::string t = plat::AudioResultText(deviceResult);
      if (t.empty()) return plat::Sjis("デバイスのエラーメッセージを取得できませんでした。");
      return t.substr(0, 255);
    }
    case 2:
      return plat::Sjis("サポートしていない機能です。");
    case 3:
      return plat::Sjis("無効なパラメータが渡されました。");
    case 4:
      return plat::Sjis("必要な初期化が行われていません。");
    case 5:
      return plat::Sjis("Win32 API でエラーが起こったか、必要なリソースが確保できませんでした。");
    case 6:
      return plat::Sjis("動作に必要なメモリが確保できません。");
    case 7:
      return plat::Sjis("メモリ管理でエラーが起りました。");
    case 8:
      return plat::Sjis("サポート外のフォーマットです。");
    case 9:
      return plat::Sjis("ファイルの読み込みでエラーが起りました。");
    case 10:
      return plat::Sjis("既にデバイスは初期化されています。");
    case 11:
      return plat::Sjis("※プログラムエラーです。");
    case 12:
      return plat::Sjis("使用可能な WAVEデバイスがシステムに実装されていません。");
    case 13:
    case 14:
      return WaveAcmErrorText();
    case 15:
      return WaveFileErrorText(WaveFileError());
    default:
      return plat::Sjis("エラーメッセージがありません。");
  }
}

// ---- tables ----

void WaveByteTableInit() {
  std::call_once(g_byteTableOnce, [] {
    for (int i = 0; i < 256; ++i) {
      const int v = i >= 128 ? (i - 128) * 258 + ((i >> 6) & 1) : -32768 + i * 258 + ((i >> 6) & 1);
      g_byteTable[i] = static_cast<int16_t>(v);
    }
  });
}

const int16_t* WaveByteTable() {
  WaveByteTableInit();
  return g_byteTable;
}

// ---- start-up and release ----

bool WaveMixInitialised() {
  return M().initialised.load();
}

int WaveMixInit(plat::Window* notify, int32_t deviceId, const uint8_t* format, uint32_t formatSize) {
  MixState& m = M();
  WaveByteTableInit();
  if (m.initialised.load()) {
    WaveMixErrorSet(kWaveMixAlready);
    return 0;
  }
  if (plat::AudioDeviceCount() == 0) {
    WaveMixErrorSet(kWaveMixNoDevice);
    return 0;
  }
  WaveFormat f;
  if (!format || !WaveFormatParse(format, formatSize, f) || formatSize < kWaveFormatBaseSize ||
      f.tag != kWaveTagPcm || f.bits != 16 || f.channels != 2 || (f.rate != 44100 && f.rate != 22050)) {
    WaveMixErrorSet(kWaveMixFormat);
    return 0;
  }
  const mixint::MixLock lock;  // a time-out sets code 5
  if (!lock.Held()) return 0;
  m.outputQueue.Clear();
  m.readerQueue.Clear();
  auto fail = [&](uint32_t code, uint32_t result) {
    if (m.device) {
      m.device->Reset();
      m.device.reset();
    }
    ThreadsEnd();
    for (auto& b : m.buffers) std::vector<uint8_t>().swap(b);
    std::vector<uint8_t>().swap(m.tail);
    m.format.clear();
    WaveMixErrorSet(code, result);
    return 0;
  };
  if (!m.outputThread.Start(OutputThreadMain) || !m.readerThread.Start(ReaderThreadMain))
    return fail(kWaveMixSystem, 0);

  const plat::AudioFormat af{f.rate, 2, 16};
  uint32_t result = 0;
  m.device = plat::AudioOut::Open(deviceId, af, &m.outputQueue, &result);
  if (!m.device) return fail(kWaveMixDevice, result);
  m.device->Pause();
  m.hasVolume = m.device->HasVolume();
  m.deviceVolumeWordAtStart = 0xFFFFFFFFu;
  if (m.hasVolume) {
    const uint32_t r = m.device->VolumeGet(&m.deviceVolumeWordAtStart);
    if (r != plat::kAudioOk) return fail(kWaveMixDevice, r);
  }

  m.blockAlign = 4;
  m.framesPerBuffer = f.rate == 44100 ? 1764 : 882;
  m.bytesPerBuffer = m.framesPerBuffer * m.blockAlign;
  m.positionStep = 1764;
  try {
    for (int i = 0; i < kBufferCount; ++i) m.buffers[i].assign(m.bytesPerBuffer, 0);
    m.tail.assign(m.bytesPerBuffer, 0);
    m.format.assign(format, format + formatSize);
  } catch (...) {
    return fail(kWaveMixNoMemory, 0);
  }
  for (int i = 0; i < kBufferCount; ++i) {
    m.headers[i] = plat::AudioBuffer{};
    m.headers[i].data = m.buffers[i].data();
    m.headers[i].length = m.bytesPerBuffer;
    m.headers[i].user = static_cast<uint32_t>(i);
  }
  if (const uint32_t r = QueueAll(0); r != plat::kAudioOk) return fail(kWaveMixDevice, r);

  m.rate = f.rate;
  m.channels = 2;
  m.bits = 16;
  m.deviceId = deviceId;
  m.deviceName = m.device->Name().substr(0, 31);
  m.notify = notify;
  m.deviceVolumeIndex = m.hasVolume ? ((m.deviceVolumeWordAtStart >> 24) & 0xFF) : 255;
  m.lastIndex = 0;
  m.head = nullptr;
  m.count = 0;
  m.tailPending = false;
  m.suspended = false;
  m.mixSet = WaveMixSetGet(f.rate);
  if (!m.mixSet) return fail(kWaveMixInternal, 0);

  m.initialised = true;
  WaveFileLockEnable(true);
  DeviceErrorTextHookSet(&DeviceErrorTextOf);
  m.device->Restart();
  WaveMixErrorSet(kWaveMixOk);
  return 1;
}

void WaveMixRelease() {
  MixState& m = M();
  if (!m.initialised.load()) return;
  // Release goes on after a time-out (and leaves the error word alone): it is the end, and the threads
  // are stopped below.
  bool held = false;
  std::vector<WaveChannel*> ended;
  {
    const plat::MutexHold lock(m.mutex, kMixTimeoutMs);
    held = lock.Held();
    m.releasing = true;
    m.initialised = false;
    if (held) {
      while (m.head) {
        WaveChannel* ch = m.head;
        mixint::Unlink(ch);
        ended.push_back(ch);
      }
      if (m.device) {
        m.device->Reset();
        if (m.hasVolume) m.device->VolumeSet(m.deviceVolumeWordAtStart);
        m.device.reset();
      }
      m.tailPending = false;
    }
  }
  {
    // Shuts outside the mutex: a stream's shut waits for the reader thread's refills.
    const mixint::OpsHold ops;
    for (WaveChannel* ch : ended) {
      mixint::ShutSettle(ch);
      if (ch->flags.load() & kWaveChAutoClose) {
        WaveChannelShutNow(ch);
        ch->flags.fetch_and(~kWaveChAutoClose);
      }
      mixint::NoticePost(kWaveChannelEndMsg, 0, reinterpret_cast<intptr_t>(ch));
    }
  }
  mixint::ShutSettleAll();
  ThreadsEnd();
  if (held) {
    const plat::MutexHold lock(m.mutex, kMixTimeoutMs);
    if (lock.Held()) {
      m.format.clear();
      m.rate = 0;
      m.channels = m.bits = 0;
      for (auto& b : m.buffers) std::vector<uint8_t>().swap(b);
      std::vector<uint8_t>().swap(m.tail);
      m.deviceName.clear();
    }
  }
  WaveFileLockEnable(false);
  m.suspended = false;
  m.notify = nullptr;
  m.releasing = false;
}

int WaveMixSuspend() {
  MixState& m = M();
  if (!m.initialised.load()) {
    WaveMixErrorSet(kWaveMixNotInit);
    return 0;
  }
  if (m.suspended.load()) return 1;
  m.buffer0Returns = 0;
  const uint32_t start = plat::Clock::Tick();
  while (m.buffer0Returns.load() < 2 && plat::Clock::Tick() - start < 3000) plat::Clock::Sleep(1);
  bool hadDevice = false;
  {
    const mixint::MixLock lock;
    if (!lock.Held()) return 0;
    m.suspended = true;
    m.closedSeen.Reset();
    hadDevice = m.device != nullptr;
    if (m.device) {
      m.device->Reset();
      m.device.reset();
    }
    m.deviceName.clear();
  }
  // Let the output thread pass the notices of the closed device before a resume opens a new one.
  if (hadDevice) m.closedSeen.Wait(2000);
  return 1;
}

int WaveMixResume(int32_t deviceId) {
  MixState& m = M();
  if (!m.initialised.load()) {
    WaveMixErrorSet(kWaveMixNotInit);
    return 0;
  }
  if (!m.suspended.load()) return 1;
  const mixint::MixLock lock;
  if (!lock.Held()) return 0;
  WaveFormat f;
  if (!WaveFormatParse(m.format.data(), m.format.size(), f)) {
    WaveMixErrorSet(kWaveMixMemLock);
    return 0;
  }
  uint32_t result = 0;
  auto dev = plat::AudioOut::Open(deviceId, plat::AudioFormat{f.rate, 2, 16}, &m.outputQueue, &result);
  auto fail = [&](uint32_t r) {
    if (dev) dev->Reset();
    dev.reset();
    WaveMixErrorSet(kWaveMixDevice, r);
    return 0;
  };
  if (!dev) return fail(result);
  dev->Pause();
  m.hasVolume = dev->HasVolume();
  if (m.hasVolume) {
    uint32_t word = 0;
    if (const uint32_t r = dev->VolumeGet(&word); r != plat::kAudioOk) return fail(r);
    m.deviceVolumeWordAtStart = word;
    m.deviceVolumeIndex = (word >> 24) & 0xFF;
  }
  m.device = std::move(dev);
  if (const uint32_t r = QueueAll((m.lastIndex + 1) % kBufferCount); r != plat::kAudioOk) {
    dev = std::move(m.device);
    return fail(r);
  }
  m.deviceId = deviceId;
  m.deviceName = m.device->Name().substr(0, 31);
  m.suspended = false;
  m.device->Restart();
  return 1;
}

int WaveMixInfo(WaveMixInfoRec* rec, uint32_t size) {
  MixState& m = M();
  if (!rec || size < sizeof(WaveMixInfoRec)) {
    WaveMixErrorSet(kWaveMixArgument);
    return 0;
  }
  const mixint::MixLock lock;
  if (!lock.Held()) return 0;
  *rec = WaveMixInfoRec{};
  rec->device = m.device.get();
  rec->notify = m.notify.load();
  rec->outputThread = m.outputThread.Running() ? &m.outputThread : nullptr;
  rec->readerThread = m.readerThread.Running() ? &m.readerThread : nullptr;
  rec->listed = m.count.load();
  rec->initialised = m.initialised.load();
  rec->suspended = m.suspended.load();
  rec->releasing = m.releasing.load();
  rec->bufferMs = 40;
  std::snprintf(rec->deviceName, sizeof rec->deviceName, "%s", m.deviceName.c_str());
  rec->deviceVolume = m.hasVolume ? 1 : 0;
  rec->bufferBytes = m.bytesPerBuffer;
  rec->channels = m.channels;
  rec->rate = m.rate;
  rec->bits = m.bits;
  return 1;
}

plat::Window* WaveMixNotifySet(plat::Window* window) {
  return M().notify.exchange(window);
}

bool WaveMixReaderSync(uint32_t timeoutMs) {
  MixState& m = M();
  if (!m.initialised.load()) return true;
  std::unique_lock lk(m.sync.mutex);
  const uint64_t serial = ++m.sync.asked;
  m.readerQueue.Post(kReaderSyncMsg, static_cast<uintptr_t>(serial));
  return m.sync.reachedCv.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                   [&] { return m.sync.reached >= serial; });
}

void WaveMixNoticeHookSet(WaveMixNoticeHook hook) {
  M().hook.store(hook);
}

// ---- volume ----

int WaveVolumeSet(WaveChannel* ch, int index) {
  MixState& m = M();
  if (index < 0 || index > 255) {
    WaveMixErrorSet(kWaveMixArgument);
    return -1;
  }
  if (ch) {
    const mixint::MixLock lock;
    if (!lock.Held()) return -1;
    ch->volumeIndex = static_cast<uint16_t>(index);
    ch->volumeFactor = WaveVolumeTable[index];
    return index;
  }
  if (!m.initialised.load()) {
    WaveMixErrorSet(kWaveMixNotInit);
    return -1;
  }
  if (!m.hasVolume) {
    WaveMixErrorSet(kWaveMixNoVolume);
    return -1;
  }
  const mixint::MixLock lock;
  if (!lock.Held()) return -1;
  if (m.device) {
    const uint32_t half = static_cast<uint32_t>(index) * 0x101;
    if (const uint32_t r = m.device->VolumeSet(half | (half << 16)); r != plat::kAudioOk) {
      WaveMixErrorSet(kWaveMixDevice, r);
      return -1;
    }
  }
  m.deviceVolumeIndex = static_cast<uint32_t>(index);
  return index;
}

int WaveVolumeGet(WaveChannel* ch) {
  if (ch) return ch->volumeIndex.load();
  return static_cast<int>(M().deviceVolumeIndex.load());
}

// ---- play list ----

int WavePlayListAdd(WaveChannel* ch) {
  MixState& m = M();
  if (!ch) {
    WaveMixErrorSet(kWaveMixArgument);
    return 0;
  }
  const mixint::MixLock lock;
  if (!lock.Held()) return 0;
  const uint32_t fl = ch->flags.load();
  if (!(fl & kWaveChOpen) || (fl & kWaveChListed)) return 0;
  ch->prev = nullptr;
  ch->next = m.head;
  if (m.head) m.head->prev = ch;
  m.head = ch;
  ch->flags.fetch_or(kWaveChListed);
  m.count.fetch_add(1);
  return 1;
}

int WavePlayListRemove(WaveChannel* ch) {
  if (!ch) {
    WaveMixErrorSet(kWaveMixArgument);
    return 0;
  }
  const mixint::MixLock lock;
  if (!lock.Held()) return 0;
  return mixint::Unlink(ch) ? 1 : 0;
}

// ---- mixing ----

int WaveMixBuffer(int index) {
  MixState& m = M();
  if (index < 0 || index >= kBufferCount || !m.mixSet) return 0;
  uint8_t* out = m.buffers[index].data();
  const uint32_t bytes = m.bytesPerBuffer;
  bool mixed = false, add = false;
  if (m.tailPending) {
    std::memcpy(out, m.tail.data(), bytes);
    m.tailPending = false;
    mixed = add = true;
  }
  for (WaveChannel* ch = m.head; ch;) {
    WaveChannel* next = ch->next;
    const uint32_t fl = ch->flags.load();
    if (!(fl & (kWaveChPaused | kWaveChStreamError)) && ch->Kind() != 0) {
      ch->position.fetch_add(m.positionStep);
      ch->total.fetch_add(m.positionStep);
      MixChannel(ch, out, bytes, add);
      mixed = add = true;
    }
    ch = next;
  }
  plat::AudioBuffer& h = m.headers[index];
  if (mixed) {
    h.user |= kBufferHadSound;
    return 1;
  }
  std::memset(out, m.bits == 8 ? 128 : 0, bytes);
  h.user &= ~kBufferHadSound;
  return 0;
}

uint32_t WaveMixBufferUser(int index) {
  if (index < 0 || index >= kBufferCount) return 0;
  const mixint::MixLock lock;
  if (!lock.Held()) return 0;
  return M().headers[index].user;
}

void WaveChannelFadeTail(WaveChannel* ch) {
  MixState& m = M();
  if (!ch || !m.mixSet || ch->Kind() == 0) return;
  const uint32_t fl = ch->flags.load();
  const uint32_t vol = ch->volumeIndex.load();
  if ((fl & (kWaveChPaused | kWaveChStreamError)) || vol == 0) return;
  const bool add = m.tailPending;
  uint32_t stepFrames = m.framesPerBuffer / 50;
  if (m.rate == 44100) stepFrames &= ~1u;
  const uint32_t stepBytes = stepFrames * m.blockAlign;
  const WaveMixFn fn = m.mixSet[WaveMixSlotOf(static_cast<uint32_t>(ch->rate), ch->channels, add)];

  // A memory source is read from copies of its cursor; a stream really moves on to its next buffers.
  const uint8_t* memPointer = nullptr;
  uint32_t memLeft = 0;
  const uint8_t** pointer;
  uint32_t* left;
  if (ch->Kind() == kWaveChStream) {
    pointer = &ch->stream->pointer;
    left = &ch->stream->left;
  } else {
    memPointer = ch->memory->current;
    memLeft = ch->memory->left;
    pointer = &memPointer;
    left = &memLeft;
  }
  uint8_t* o = m.tail.data();
  uint32_t room = m.bytesPerBuffer;
  int k = 50;
  bool ended = false;
  while (room > 0 && !ended) {
    --k;
    const uint32_t factor = WaveVolumeTable[(static_cast<uint32_t>(k) * vol) / 50];
    uint32_t chunk = std::min(stepBytes, room);
    if (factor == 0) break;
    while (chunk > 0) {
      const uint32_t before = chunk;
      if (*left > 0) fn(o, chunk, *pointer, *left, factor);
      room -= before - chunk;
      if (chunk == 0) break;
      if (ch->Kind() != kWaveChStream || SourceAdvance(ch, true) != Next::Data) {
        ended = true;
        break;
      }
    }
    if (k == 0) break;
  }
  if (!add && room > 0) std::memset(o, 0, room);
  m.tailPending = true;
}

}  // namespace zek
