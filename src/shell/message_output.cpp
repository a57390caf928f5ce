// Message output with voice, auto mode and the skip menu commands.
#include "shell/message_output.h"

#include <atomic>
#include <cstring>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/bitmap.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "shell/text_markup.h"
#include "sound/sound_slots.h"
#include "sound/voice_se.h"

namespace zek {

namespace {

std::atomic<int> g_headlessForce{-1};

constexpr int kVkControl = 0x11;

bool Quitting() {
  return Engine().quit.load() || Engine().runAbort.load();
}

void SendCommand(plat::Window* hwnd, uint32_t id) {
  if (hwnd && !Engine().quit.load()) hwnd->Send(plat::Msg::Command, id, 0);
}

int HookCall(plat::Window* hwnd, uint32_t value, int event, const void* rec) {
  MessageEventHookFn fn = MessageEventHookGet();
  return fn ? fn(hwnd, value, event, reinterpret_cast<intptr_t>(rec)) : 0;
}

// The window's sound fields, read under its lock.
struct SoundFields {
  uint32_t handle = 0;
  int32_t kind = 0;
  int32_t pending = 0;
  std::string name;
};
bool SoundFieldsGet(plat::Window* hwnd, uint32_t window, SoundFields* out) {
  MessageWindowHold windowLock(hwnd, window);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) return false;
  out->handle = rec->soundHandle;
  out->kind = rec->soundKind;
  out->pending = rec->soundPending;
  out->name = rec->soundName;
  return true;
}
void SoundFieldsClear(plat::Window* hwnd, uint32_t window) {
  MessageWindowHold windowLock(hwnd, window);
  MessageWindowRec* rec = windowLock.Get();
  if (!rec) return;
  rec->soundHandle = 0;
  rec->soundKind = 0;
  rec->soundVolume = 0;
  rec->soundName[0] = '\0';
  rec->soundPending = 0;
}

// Appends the displayed form of `text` (see MessageTranscriptText); `depth` bounds nested variables.
void TranscriptAppend(plat::Window* hwnd, const char* text, size_t length, int depth, std::string& out) {
  const std::string copy(text, length);  // spans of a code are not NUL-terminated
  const char* p = copy.c_str();
  for (;;) {
    TextToken t;
    const char* next = TextTokenNext(p, &t);
    switch (t.kind) {
      case kTextTokEnd:
      case kTextTokEndMark:
        return;
      case kTextTokChar:
      case kTextTokBracket:
      case kTextTokBackslash:
        if (t.code > 0xFF) out.push_back(static_cast<char>(t.code >> 8));
        out.push_back(static_cast<char>(t.code & 0xFF));
        break;
      case kTextTokBreak:
        out += "\\n";
        break;
      case kTextTokCode: {
        const TextCode& c = t.markup;
        if (c.kind == kTextCodeRuby) {
          TranscriptAppend(hwnd, c.base, c.baseLength, depth, out);
          out += plat::Sjis("《");
          TranscriptAppend(hwnd, c.ruby, c.rubyLength, depth, out);
          out += plat::Sjis("》");
        } else if ((c.kind == kTextCodeNumVar || c.kind == kTextCodeNumVarWide ||
                    c.kind == kTextCodeStrVar) &&
                   depth < kTextNestMax) {
          char buffer[32];
          const char* v = TextVarText(c.kind, c.args[0], buffer);
          TranscriptAppend(hwnd, v, std::strlen(v), depth + 1, out);
        }
        break;
      }
      default:
        break;
    }
    if (next == p) return;
    p = next;
  }
}

}  // namespace

// ---- Auto mode ----

int MessageAutoSet(int32_t on, int32_t value) {
  InputFlags& f = Input();
  const int old = f.autoMode.load() ? 0 : -1;
  f.autoRightClick = value;
  f.autoMode = on >= 0;
  // Screen-saver mode 2 keeps the screen saver off while auto mode is on: the window applies it again.
  if ((old == 0) != (on >= 0) && SettingsGet().screenSaverMode == 2)
    if (plat::Window* w = Engine().mainWindow.load()) w->Post(plat::Msg::Command, 1310, 0);
  return old;
}

int32_t MessageAutoTimeGet(int32_t units) {
  const EngineSettings& s = SettingsGet();
  return units * s.autoCharTime / 2 + s.autoBaseTime;
}

// ---- Skip ----

void SkipAllowSet(plat::Window* hwnd, int on) {
  SendCommand(hwnd, on == 1 ? kMenuSkipAllow : kMenuSkipForbid);
}

void SkipRunRequest(plat::Window* hwnd, int on) {
  SendCommand(hwnd, on == 1 ? kMenuSkipStart : kMenuSkipStop);
}

void SkipStopCtrlWait(plat::Window* hwnd) {
  SendCommand(hwnd, kMenuSkipStop);
  if (!Input().ctrlSkip.load()) return;
  while (KeyIsDown(kVkControl) && !Engine().quit.load()) plat::Clock::Sleep(5);
}

// ---- Headless runs ----

bool HeadlessAnswering() {
  const int force = g_headlessForce.load();
  if (force >= 0) return force == 1;
  return plat::BackendGet() == plat::Backend::Headless;
}

void HeadlessAnsweringForce(int mode) {
  g_headlessForce = mode;
}

std::string MessageTranscriptText(plat::Window* hwnd, const char* text) {
  std::string out;
  if (text) TranscriptAppend(hwnd, text, std::strlen(text), 0, out);
  return out;
}

// ---- Output ----

uint32_t MessageTextOutVoice(plat::Window* hwnd, uint32_t handle, int wait, const char* text,
                             int32_t soundKind, int32_t volume, const char* soundName) {
  const uint32_t window = MessageWindowResolve(handle);
  if (window == 0) return 0;
  int32_t tag = 0;
  {
    MessageWindowHold windowLock(hwnd, window);
    MessageWindowRec* rec = windowLock.Get();
    if (!rec) return 0;
    const bool created = rec->flags & kMsgWinCreated;
    tag = rec->tag;
    windowLock.Release();
    if (!created) return 0;
  }
  if (!text) text = "";
  const bool headless = HeadlessAnswering();

  // 1. The sound: the previous one waited for (a click ends it), the new one started.
  if (soundName && soundName[0] != '\0' && (soundKind == kSoundVoice || soundKind == kSoundSe)) {
    SoundFields old;
    if (SoundFieldsGet(hwnd, window, &old)) {
      if (old.handle != 0) {
        if (headless)
          SoundStop(old.handle);  // the player's click, answered at once
        else
          SoundWait(hwnd, old.handle, -1, 1);
      }
      if (old.pending) {
        MessageSoundEventRec ev{0, old.kind, old.name.c_str()};
        HookCall(hwnd, window, kMsgEventSoundEnd, &ev);
      }
      SoundFieldsClear(hwnd, window);
    }
    const uint32_t h = soundKind == kSoundSe ? SEPlay(hwnd, kSoundGroupLow, volume, soundName, 0)
                                             : VoicePlay(hwnd, volume, soundName, 0);
    if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* rec = windowLock.Get()) {
      rec->soundHandle = h;
      rec->soundKind = soundKind;
      rec->soundVolume = volume;
      std::strncpy(rec->soundName, soundName, sizeof(rec->soundName) - 1);
      rec->soundName[sizeof(rec->soundName) - 1] = '\0';
      rec->soundPending = 1;
    }
    if (h != 0) plat::TranscriptLineSjis(soundKind == kSoundSe ? "se " : "voice ", soundName);
    MessageSoundEventRec ev{h, soundKind, soundName};
    HookCall(hwnd, window, kMsgEventSoundStart, &ev);
  }

  plat::TranscriptLineSjis("text ", MessageTranscriptText(hwnd, text));

  // 2. Pages.
  if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* rec = windowLock.Get()) {
    rec->sourceDepth = 0;
  }
  bool aborted = false;
  const char* p = text;
  while (*p != '\0') {
    int32_t units = 0;
    const char* next = MessageTextStep(hwnd, window, p, wait, &units);
    if (!next) break;
    if (Quitting()) {
      aborted = true;
      break;
    }
    if (std::strcmp(next, "\\\\") == 0) return window;  // no wait; the sound plays on, the page stays
    // A page that draws nothing (a cell that can never fit the text area) would be cleared and tried
    // again for ever: the output ends there instead.
    if (next == p) break;
    p = next;
    const bool remains = *p != '\0';

    // 3. The wait.
    if (wait == 1 && !headless) {
      ClickWaitRec wr;
      wr.kind = remains ? 2 : 1;
      wr.handle = window;
      wr.tag = tag;
      wr.units = units;
      if (!Input().autoMode.load()) {
        ClickWait(hwnd, &wr, -1, 1);
        if (wr.stop != 1 && Input().autoMode.load()) ClickWait(hwnd, &wr, MessageAutoTimeGet(0), 1);
      } else {
        ClickWait(hwnd, &wr, MessageAutoTimeGet(units), 1);
      }
      if (wr.stop == 1) {
        MessagePageClearDraw(hwnd, window);
        aborted = true;
        break;
      }
    }
    // 4. The next page.
    if (remains) MessagePageClearDraw(hwnd, window);
  }

  // 5.-6. The sound: in auto mode waited for to its end; a pending one reported and stopped.
  SoundFields cur;
  if (SoundFieldsGet(hwnd, window, &cur)) {
    if (!aborted && wait == 1 && !headless && Input().autoMode.load() && cur.handle != 0)
      SoundWait(hwnd, cur.handle, -1, 1);
    if (cur.pending) {
      MessageSoundEventRec ev{0, cur.kind, cur.name.c_str()};
      HookCall(hwnd, window, kMsgEventSoundEnd, &ev);
      if (cur.handle != 0) SoundStop(cur.handle);
      SoundFieldsClear(hwnd, window);
    }
  }
  // 7. The next message starts on an empty page.
  MessagePageClearDraw(hwnd, window);
  return window;
}

uint32_t MessageTextOutLocked(plat::Window* hwnd, uint32_t handle, int32_t soundKind, const char* soundName,
                              const char* text) {
  const uint32_t window = MessageWindowResolve(handle);
  bool locked = false;
  if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* rec = windowLock.Get())
    locked = (rec->flags & kMsgWinCreated) && BitmapLock(&rec->textPicture) != nullptr;
  const uint32_t result = MessageTextOutVoice(hwnd, window, 1, text, soundKind, 15, soundName);
  if (locked) {
    if (MessageWindowHold windowLock(hwnd, window); MessageWindowRec* r = windowLock.Get()) {
      BitmapUnlock(&r->textPicture);
    }
  }
  return result;
}

}  // namespace zek
