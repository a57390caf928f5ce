// Engine error texts, error and retry boxes, sound error boxes and the debug trace ring.
#include "base/errors.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "base/engine_state.h"
#include "base/format.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/window.h"

namespace zek {

using plat::Sjis;

namespace {

// Menu commands posted by the sound boxes.
constexpr uint32_t kCmdBgmOff = 1314;
constexpr uint32_t kCmdVoiceOff = 1329;

// A count rather than a bool, so that with two boxes up at once BoxOpenFlag stays true until the
// last one closes.
std::atomic<int> g_boxesOpen{0};
// Null until DeviceErrorTextHookSet installs a function; DeviceText then gives an empty string and
// the box shows a blank line in its place.
std::atomic<DeviceErrorTextFn> g_deviceErrorText{nullptr};

// Shows a box with the box-open flag raised.
plat::BoxAnswer Show(plat::Window* window, std::string text, std::string title, plat::BoxButtons buttons,
                     plat::BoxIcon icon) {
  plat::BoxSpec spec;
  spec.owner = window;
  spec.textSjis = std::move(text);
  spec.titleSjis = std::move(title);
  spec.buttons = buttons;
  spec.icon = icon;
  return ReportBoxShow(spec);
}

// The formats below take C strings, and a string_view need not end in a NUL, so views are copied
// before c_str() is used.
std::string Str(std::string_view s) { return std::string(s); }

std::string FileBoxTitle() { return AppTitle() + Sjis(" エラー"); }

std::string DeviceText(int code) {
  DeviceErrorTextFn fn = g_deviceErrorText.load();
  return fn ? fn(code) : std::string();
}

void PostCommand(plat::Window* window, uint32_t id) {
  if (window) window->Post(plat::Msg::Command, id, 0);
}

// Shared by BgmErrorOff and VoiceErrorOff.
void SoundOff(plat::Window* window, const char* playText, const char* kindName, const char* loadFormat,
              uint32_t command, std::string_view path, std::string_view detail, int n1, int n2, int n3) {
  std::string body;
  const std::string d = Str(detail);
  // n2 == 1 marks a multimedia system error: n3 is then the device code to look up, and the path
  // is not shown. Any other n2 uses the caller's load format, which must take the path, the three
  // numbers and the detail in that order.
  if (n2 == 1) {
    body = StrFormat(Sjis("%s\nマルチメディアシステムのエラーです。\n\n%s\n\n%s を OFF にします。\n\n%d-%d-%d(%s)\n").c_str(),
                     Sjis(playText).c_str(), DeviceText(n3).c_str(), kindName, n1, n2, n3, d.c_str());
  } else {
    body = StrFormat(Sjis(loadFormat).c_str(), Str(path).c_str(), n1, n2, n3, d.c_str());
  }
  Show(window, std::move(body), AppTitle(), plat::BoxButtons::Ok, plat::BoxIcon::Warning);
  // Posted only after the box has been answered. Without a window no command goes out and the box
  // is all that happens.
  PostCommand(window, command);
}

// The trace ring and its mutex.
plat::Mutex g_traceMutex;
// g_ring owns the ring and changes only under g_traceMutex; g_ringPtr mirrors its address so that
// it can be tested without taking the mutex.
std::unique_ptr<DebugTraceRing> g_ring;
std::atomic<DebugTraceRing*> g_ringPtr{nullptr};

}  // namespace

const std::string& AppTitle() { return Sjis("ケストラヴェイン 体験版"); }

const std::string& ErrorText(uint32_t code) {
  static const char* const kTexts[] = {
      "エラーはありません。",
      "エラーメッセージがありません。",
      "動作に必要なメモリが確保できません。",
      "メモリ管理でエラーが起りました。",
      "ファイルを開くことができませんでした。",
      "ファイルの読み込みでエラーが起りました。",
      "ファイル操作でエラーが起りました。",
      "ファイルが異常です。",
      "必要なファイルが見つかりません。",
      "※プログラムエラーです。",
      "扱うファイル名が長すぎます。",
      "サポート外の形式です。",
      "初期化に失敗しました。",
      "無効なパラメータが渡されました。",
      "必要な初期化が行われていません。",
      "ファイルが作成できませんでした。",
      "ファイルへの書き出しでエラーが起こりました。",
      "ファイルが見つかりません。",
      "必要なリソースが確保できませんでした。",
  };
  // The table is indexed by distance from kErrNone, so its order must follow the codes and it must
  // reach kErrResource: kErrNone + 8 gives the ninth text. A new code needs its text at the
  // matching place.
  if (code >= kErrNone && code <= kErrResource) return Sjis(kTexts[code - kErrNone]);
  return Sjis(kTexts[1]);
}

// `text` is used by kind 3 alone. The number is shown in decimal and hex, so 4104 ends the message
// as "4104(1008h)" and -1 as "-1(FFFFFFFFh)".
int ErrorBox(plat::Window* window, std::string_view title, int kind, int number, std::string_view text) {
  std::string chosen;
  switch (kind) {
    case 1: chosen = Sjis("このバージョンでは使用できません。"); break;
    case 2: chosen = Sjis("デバッグ情報です。"); break;
    case 3: chosen = Str(text); break;
    case 4: chosen = ErrorText(kErrInit); break;
    case 5: chosen = ErrorText(kErrNoMemory); break;
    case 6: chosen = Sjis("このアプリケーションは一度に一つしか実行できません。"); break;
    case 7: chosen = Sjis("エラーが起こりました。"); break;
    case 8: chosen = ErrorText(kErrFileRead); break;
    default: chosen = "No Error Message!!"; break;
  }
  std::string body = StrFormat("%s\n%d(%04Xh)", chosen.c_str(), number, static_cast<unsigned>(number));
  return static_cast<int>(Show(window, std::move(body), Str(title), plat::BoxButtons::Ok, plat::BoxIcon::Warning));
}

int ErrorBoxFile(plat::Window* window, std::string_view text, std::string_view path, std::string_view detail,
                 int n1, int n2, int n3) {
  std::string body =
      StrFormat(Sjis("%s\nFILE: %s\n(%s)\n\nキャンセルを選ぶとアプリケーションを終了します。\n\n%d-%d-%d\n").c_str(),
                Str(text).c_str(), Str(path).c_str(), Str(detail).c_str(), n1, n2, n3);
  if (Show(window, std::move(body), FileBoxTitle(), plat::BoxButtons::RetryCancel, plat::BoxIcon::Error) ==
      plat::BoxAnswer::Retry)
    return 1;
  // Every answer but Retry ends the program. The quit flag goes up before Close is posted, so it
  // is already set when the window handles the message; without a window the flag alone carries
  // the request.
  Engine().quit = true;
  if (window) window->Post(plat::Msg::Close);
  return 0;
}

// Unlike ErrorBoxFile, a cancel here only returns 0: quit stays as it is and the caller decides
// how to go on.
int ErrorBoxWarn(plat::Window* window, std::string_view text, std::string_view path, std::string_view detail,
                 int n1, int n2, int n3) {
  std::string body = StrFormat("%s\nFILE: %s\n(%s)\n\n%d-%d-%d\n", Str(text).c_str(), Str(path).c_str(),
                               Str(detail).c_str(), n1, n2, n3);
  return Show(window, std::move(body), FileBoxTitle(), plat::BoxButtons::RetryCancel, plat::BoxIcon::Warning) ==
                 plat::BoxAnswer::Retry
             ? 1
             : 0;
}

int SoundErrorBox(plat::Window* window, std::string_view path, std::string_view detail, int n1, int n2, int n3) {
  std::string body;
  if (n2 == 1) {
    body = StrFormat(Sjis("マルチメディアシステムのエラーです。\n\n%s\n\nFILE: %s\n(%s)\n\n%d-%d-%d\n").c_str(),
                     DeviceText(n3).c_str(), Str(path).c_str(), Str(detail).c_str(), n1, n2, n3);
  } else {
    body = StrFormat(Sjis("サウンドファイルの再生エラーです。\n\nFILE: %s\n(%s)\n\n%d-%d-%d\n").c_str(),
                     Str(path).c_str(), Str(detail).c_str(), n1, n2, n3);
  }
  return Show(window, std::move(body), AppTitle(), plat::BoxButtons::RetryCancel, plat::BoxIcon::Warning) ==
                 plat::BoxAnswer::Retry
             ? 1
             : 0;
}

void BgmErrorOff(plat::Window* window, std::string_view path, std::string_view detail, int n1, int n2, int n3) {
  SoundOff(window, "BGMファイルの再生でエラーが起こりました。", "BGM",
           "BGMファイルの読み込みでエラーが起こりました。\nFILE : %s\nBGM を OFF にします。\n\n%d-%d-%d(%s)\n",
           kCmdBgmOff, path, detail, n1, n2, n3);
}

void VoiceErrorOff(plat::Window* window, std::string_view path, std::string_view detail, int n1, int n2,
                   int n3) {
  SoundOff(window, "VOICEファイルの再生でエラーが起こりました。", "VOICE",
           "VOICEファイルの読み込みでエラーが起こりました。\nFILE : %s\nVOICE を OFF にします。\n\n%d-%d-%d(%s)\n",
           kCmdVoiceOff, path, detail, n1, n2, n3);
}

void DeviceErrorTextHookSet(DeviceErrorTextFn fn) { g_deviceErrorText.store(fn); }

plat::BoxAnswer ReportBoxShow(const plat::BoxSpec& spec) {
  ++g_boxesOpen;
  const plat::BoxAnswer answer = plat::BoxShow(spec);
  --g_boxesOpen;
  return answer;
}

bool BoxOpenFlag() { return g_boxesOpen.load() > 0; }

// An existing ring is kept, so a repeated call loses no lines. The pointer is published only once
// the ring is fully built.
int DebugTraceRingCreate() {
  plat::MutexHold hold(g_traceMutex, 1000);
  if (!g_ring) {
    g_ring = std::make_unique<DebugTraceRing>();
    g_ringPtr = g_ring.get();
  }
  return 1;
}

void DebugTraceRingFree() {
  const plat::MutexHold hold(g_traceMutex, 1000);
  // Cleared before the ring is deleted, so that later loads see null and not the address of freed
  // memory.
  g_ringPtr = nullptr;
  g_ring.reset();
}

// The pointer is valid only until DebugTraceRingFree; hold DebugTraceLock while reading through
// it.
DebugTraceRing* DebugTraceRingGet() { return g_ringPtr.load(); }

// On false the mutex is not held, so DebugTraceUnlock must be called only after a true result.
bool DebugTraceLock() { return g_traceMutex.Wait(1000) == plat::kWaitDone; }
void DebugTraceUnlock() { g_traceMutex.Release(); }

void DebugTrace(std::string_view line) {
  if (!(Engine().flags.load() & kEngineTraceLines)) return;
  // A cheap early exit without the mutex. The pointer is loaded again under it, since the ring can
  // be freed in between.
  if (!g_ringPtr.load()) return;
  const plat::MutexHold hold(g_traceMutex, 1000);
  if (DebugTraceRing* ring = g_ringPtr.load()) {
    const size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    // At most 255 bytes are copied, which leaves the 256th byte of a slot for the terminator.
    const size_t len = plat::SjisCutLength(line, 255);
    char* slot = ring->lines[ring->next];
    std::memcpy(slot, line.data(), len);
    slot[len] = '\0';
    // The mask wraps 255 to 0, so after 256 lines each new one overwrites the oldest.
    ring->next = (ring->next + 1) & 0xFF;
    ring->flags |= 1;
  }
}

}  // namespace zek
