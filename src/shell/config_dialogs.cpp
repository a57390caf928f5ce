// The version, volume and auto-time dialogs and the volume setters: the volume dialog applies each
// trackbar at once and puts back what it opened with on Cancel; the auto-time dialog stores on OK only.
#include "shell/config_dialogs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "base/engine_state.h"
#include "platform/dialog.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/settings_file.h"
#include "sound/sound_slots.h"
#include "sound/wave_mix.h"

namespace zek {

namespace {

using plat::CtlKind;

constexpr int kVolumeRowTop = 40, kVolumeRowStep = 40;
// Used twice: for the frame around the movie row, and for how far the dialog shrinks and its
// buttons move up when that row is hidden.
constexpr int kMovieFrameHeight = 40;

// Allocated once and not destroyed, so the text stays usable during program exit.
std::string& VersionText2() {
  static auto* s = new std::string;
  return *s;
}

// The levels the volume dialog opened with.
std::array<int32_t, 5> g_volumeCopy{};
// Set when the volume dialog opens and read again on OK, where it decides whether the movie
// trackbar counts.
bool g_movieShown = false;

int32_t Clamp15(int32_t v) {
  return std::clamp(v, 0, 15);
}

template <typename T>
void Store(T& field, T value) {
  // The settings fields are plain integers; atomic_ref makes this one store atomic without
  // changing their type.
  std::atomic_ref<T>(field).store(value);
}

// The position a scroll notice gives: thumb moves carry it, the others are read from the control.
int ScrollPos(plat::Dialog& d, uintptr_t wParam, int id) {
  // The low word of wParam is the scroll code and the high word the thumb position, taken as a
  // signed 16-bit number.
  const uint32_t code = wParam & 0xFFFF;
  if (code == plat::kScrollThumbTrack || code == plat::kScrollThumbPosition)
    return static_cast<int16_t>((wParam >> 16) & 0xFFFF);
  return d.PosGet(id);
}

void AutoLabelsShow(plat::Dialog& d) {
  // One step is 100 ms on trackbar 420 and 10 ms on 421. With both at 5 the base is 500 ms and
  // each character adds 50 ms, so the examples show 1.00 for 10 characters and 2.50 for 40.
  const int32_t base = d.PosGet(420) * 100, per = d.PosGet(421) * 10;
  d.TextSet(430, AutoTimeText(base));
  d.TextSet(431, AutoTimeText(per));
  d.TextSet(432, AutoTimeText(base + per * 10));
  d.TextSet(433, AutoTimeText(base + per * 40));
}

void TemplatesEnsure() {
  // The static initialiser runs once, even with several threads, so the templates are added a
  // single time however often dialogs are opened.
  static const bool once = (ConfigDialogTemplatesAdd(), true);
  (void)once;
}

}  // namespace

void ConfigDialogTemplatesAdd() {
  using plat::Sjis;
  plat::DialogTemplate v;
  v.id = kDlgVersion;
  v.titleSjis = Sjis("バージョン情報");
  v.width = 300;
  v.height = 130;
  v.controls = {{310, CtlKind::Text, "", 20, 20, 260, 20},
                {312, CtlKind::Text, "", 20, 46, 260, 20},
                {1, CtlKind::DefButton, "OK", 105, 86, 90, 28}};
  plat::DialogTemplateAdd(v);

  plat::DialogTemplate vol;
  vol.id = kDlgVolume;
  vol.titleSjis = "Volume";
  vol.width = 360;
  vol.height = 290;
  vol.controls.push_back({210, CtlKind::Text, "--------", 10, 10, 340, 20});
  const char* labels[5] = {"ﾏｽﾀｰ ﾎﾞﾘｭｰﾑ", "BGM ﾎﾞﾘｭｰﾑ", "台詞 ﾎﾞﾘｭｰﾑ", "効果音 ﾎﾞﾘｭｰﾑ", "ムービー ﾎﾞﾘｭｰﾑ"};
  for (int i = 0; i < 5; ++i) {
    const int y = kVolumeRowTop + i * kVolumeRowStep;
    // The movie row sits at y = 200, its frame at 192. Its label has id 230 instead of 244;
    // VolumeDlgProc hides 224, 230 and 231 together, so these ids must agree.
    if (i == 4) vol.controls.push_back({231, CtlKind::Frame, "", 4, y - 8, 352, kMovieFrameHeight - 2});
    vol.controls.push_back({i == 4 ? 230 : 240 + i, CtlKind::Text, Sjis(labels[i]), 10, y, 120, 20});
    // The ids 220 to 224 follow the order of the settings' volume array; VolumeDlgProc gets the
    // index by subtracting 220.
    vol.controls.push_back({220 + i, CtlKind::Trackbar, "", 140, y, 200, 20, 0, 15});
  }
  vol.controls.push_back({1, CtlKind::DefButton, "OK", 150, 250, 90, 28});
  vol.controls.push_back({2, CtlKind::Button, "CANCEL", 250, 250, 90, 28});
  plat::DialogTemplateAdd(vol);

  plat::DialogTemplate at;
  at.id = kDlgAutoTime;
  at.titleSjis = "Message auto time";
  at.width = 440;
  at.height = 290;
  at.controls = {
      {441, CtlKind::Text, Sjis("１回の基本待ち時間"), 10, 10, 300, 20},
      {420, CtlKind::Trackbar, "", 10, 34, 300, 20, 0, 50},
      {430, CtlKind::Text, "", 330, 34, 90, 20},
      {442, CtlKind::Text, Sjis("追加待ち時間　［１文字当たりの時間］"), 10, 64, 400, 20},
      {421, CtlKind::Trackbar, "", 10, 88, 300, 20, 0, 50},
      {431, CtlKind::Text, "", 330, 88, 90, 20},
      {412, CtlKind::Text, "", 10, 124, 160, 20},
      {432, CtlKind::Text, "", 180, 124, 90, 20},
      {413, CtlKind::Text, "", 10, 148, 160, 20},
      {433, CtlKind::Text, "", 180, 148, 90, 20},
      {411, CtlKind::Text, "", 10, 178, 420, 60},
      {410, CtlKind::Button, Sjis("初期値に戻す"), 10, 250, 130, 28},
      {1, CtlKind::DefButton, "OK", 240, 250, 90, 28},
      {2, CtlKind::Button, "CANCEL", 340, 250, 90, 28},
  };
  plat::DialogTemplateAdd(at);
}

void VersionDlgTextSet(std::string_view sjis) {
  // Read when the version dialog opens, so a dialog already on screen does not change.
  VersionText2() = std::string(sjis);
}

std::string AutoTimeText(int32_t ms) {
  char buf[32];
  // Cuts to hundredths without rounding: 1239 ms gives "1.23". The two digits keep 50 ms readable
  // as "0.05".
  std::snprintf(buf, sizeof buf, "%d.%02d", ms / 1000, (ms % 1000) / 10);
  return buf;
}

void VolumeAllSet(int32_t master, int32_t bgm, int32_t voice, int32_t se, int32_t movie) {
  const std::array<int32_t, 5> lv{Clamp15(master), Clamp15(bgm), Clamp15(voice), Clamp15(se), Clamp15(movie)};
  EngineSettings& set = SettingsGet();
  // The movie level goes no further than this array; the sound code below uses the other four.
  for (size_t i = 0; i < lv.size(); ++i) Store(set.volumes[i], lv[i]);
  // Held to the end of the function, so the new levels and the channels' volumes change as one
  // step for other holders of the lock.
  SoundLockHold lock;
  SoundSettings& snd = SoundSettingsGet();
  snd.bgmVolume = lv[1];
  snd.voiceVolume = lv[2];
  snd.seVolume = lv[3];
  // Spreads 0 to 15 over 0 to 255: level 8 gives 136, level 15 gives 255.
  WaveVolumeSet(nullptr, lv[0] * 17);
  SoundSlot* slots = SoundSlotTable();
  for (int i = 0; i < kSoundSlotCount; ++i) {
    SoundSlot& s = slots[i];
    // Slots of these kinds get their channel volume set anew from their kind and own volume. This
    // follows the level updates above so that sounds already playing change too.
    if (s.kind >= kSoundBgm && s.kind <= kSoundSe)
      WaveVolumeSet(&s.channel, SoundVolumeIndex(s.kind, s.volume));
  }
}

void VolumeLiveSet(int32_t trackbar, int32_t level) {
  if (trackbar < 0 || trackbar > 4) return;
  // Works on a copy of all five levels, so the other four are passed on as they are.
  std::array<int32_t, 5> lv = SettingsGet().volumes;
  lv[static_cast<size_t>(trackbar)] = Clamp15(level);
  // The movie level has no sound slot to update; storing it is enough, and the sound lock is not
  // taken.
  if (trackbar == 4) {
    Store(SettingsGet().volumes[4], lv[4]);
    return;
  }
  VolumeAllSet(lv[0], lv[1], lv[2], lv[3], lv[4]);
}

intptr_t VersionDlgProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t) {
  plat::Dialog* d = plat::DialogOf(dialog);
  if (!d) return 0;
  if (msg == plat::kDlgInit) {
    d->Centre();
    d->TextSet(310, "System 1.050");
    // Without a text set, control 312 keeps the template's empty one.
    if (!VersionText2().empty()) d->TextSet(312, VersionText2());
    d->Focus(plat::kDlgOk);
    return 1;
  }
  if (msg == plat::kDlgCommand) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    // OK and Cancel both end with 1, as there is nothing to undo.
    if (id == plat::kDlgOk || id == plat::kDlgCancel) d->End(1);
    return 1;
  }
  return 0;
}

intptr_t VolumeDlgProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  plat::Dialog* d = plat::DialogOf(dialog);
  if (!d) return 0;
  switch (msg) {
    case plat::kDlgInit: {
      // Taken before any trackbar can move; Cancel restores from this copy.
      g_volumeCopy = SettingsGet().volumes;
      for (int i = 0; i < 5; ++i) {
        d->RangeSet(220 + i, 0, 15);
        d->PosSet(220 + i, g_volumeCopy[static_cast<size_t>(i)]);
      }
      WaveMixInfoRec info;
      if (WaveMixInfo(&info, sizeof info) && info.initialised && info.deviceName[0])
        d->TextSet(210, std::string(info.deviceName, strnlen(info.deviceName, sizeof info.deviceName)));
      else
        d->TextSet(210, "--------");
      g_movieShown = (Engine().flags.load() & kEngineMovieVolume) != 0;
      if (!g_movieShown) {
        // Without the movie row the client area loses 40 pixels, and OK and CANCEL move from y =
        // 250 to 210. The new place is computed from the template's position, not the current one.
        for (int id : {224, 230, 231}) d->Show(id, false);
        int w, h;
        d->ClientSizeGet(w, h);
        d->ClientSizeSet(w, h - kMovieFrameHeight);
        for (int id : {1, 2}) {
          const plat::Dialog::Control* c = d->Find(id);
          if (c) d->ControlMove(id, c->spec.x, c->spec.y - kMovieFrameHeight);
        }
      }
      d->Focus(plat::kDlgOk);
      return 1;
    }
    case plat::kDlgHScroll: {
      const int id = static_cast<int>(lParam);
      if (id < 220 || id > 224) return 0;
      // Each movement is heard at once, before OK is pressed.
      VolumeLiveSet(id - 220, Clamp15(ScrollPos(*d, wParam, id)));
      return 1;
    }
    case plat::kDlgCommand: {
      const int id = static_cast<int>(wParam & 0xFFFF);
      if (id != plat::kDlgOk && id != plat::kDlgCancel) return 0;
      // OK replaces the copy with the trackbars' positions. With the movie row hidden, its level
      // keeps the value from opening.
      if (id == plat::kDlgOk)
        for (int i = 0; i < (g_movieShown ? 5 : 4); ++i)
          g_volumeCopy[static_cast<size_t>(i)] = Clamp15(d->PosGet(220 + i));
      const auto& c = g_volumeCopy;
      // Both buttons end up here: OK applies the final positions, Cancel the levels from opening,
      // which undoes the live changes.
      VolumeAllSet(c[0], c[1], c[2], c[3], c[4]);
      d->End(id == plat::kDlgOk ? 1 : 0);
      return 1;
    }
    default:
      return 0;
  }
}

intptr_t AutoTimeDlgProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  plat::Dialog* d = plat::DialogOf(dialog);
  if (!d) return 0;
  switch (msg) {
    case plat::kDlgInit: {
      char buf[64];
      // The numbers 10 here and 40 below must match the factors in AutoLabelsShow, which fills the
      // results beside these texts.
      std::snprintf(buf, sizeof buf, plat::Sjis("例） %d文字表示で").c_str(), 10);
      d->TextSet(412, buf);
      std::snprintf(buf, sizeof buf, plat::Sjis("例） %d文字表示で").c_str(), 40);
      d->TextSet(413, buf);
      d->TextSet(
          411, plat::Sjis(
                   "※ 音声を伴うメッセージでは、ここで設定した時間を経過しても音声が終了していなかった場合、"
                   "音声の終了を待って次のメッセージへ進みます。"));
      const EngineSettings& set = SettingsGet();
      d->RangeSet(420, 0, 50);
      d->RangeSet(421, 0, 50);
      // Integer division rounds down to a trackbar step: 1250 ms shows as step 12, which OK would
      // store as 1200.
      d->PosSet(420, set.autoBaseTime / 100);
      d->PosSet(421, set.autoCharTime / 10);
      AutoLabelsShow(*d);
      d->Focus(plat::kDlgOk);
      return 1;
    }
    case plat::kDlgHScroll: {
      const int id = static_cast<int>(lParam);
      if (id != 420 && id != 421) return 0;
      // The position is put into the control first, because AutoLabelsShow reads both values from
      // the controls.
      d->PosSet(id, ScrollPos(*d, wParam, id));
      AutoLabelsShow(*d);
      return 1;
    }
    case plat::kDlgCommand: {
      const int id = static_cast<int>(wParam & 0xFFFF);
      if (id == 410) {
        // Moves the trackbars to 500 ms and 50 ms per character; the settings stay as they are
        // until OK.
        d->PosSet(420, 5);
        d->PosSet(421, 5);
        AutoLabelsShow(*d);
      } else if (id == plat::kDlgOk) {
        EngineSettings& set = SettingsGet();
        // The limits equal the top trackbar step: 50 * 100 = 5000 ms, and 50 * 10 = 500 ms below.
        Store(set.autoBaseTime, std::min(d->PosGet(420) * 100, 5000));
        Store(set.autoCharTime, std::min(d->PosGet(421) * 10, 500));
        d->End(1);
      } else if (id == plat::kDlgCancel) {
        d->End(0);
      } else {
        return 0;
      }
      return 1;
    }
    default:
      return 0;
  }
}

intptr_t VersionDlgRun(plat::Window* window) {
  TemplatesEnsure();
  return zek::DialogRun(kDlgVersion, window, 0, VersionDlgProc);
}

intptr_t VolumeDlgRun(plat::Window* window) {
  TemplatesEnsure();
  return zek::DialogRun(kDlgVolume, window, 0, VolumeDlgProc);
}

intptr_t AutoTimeDlgRun(plat::Window* window) {
  TemplatesEnsure();
  EngineSettings& set = SettingsGet();
  // Kept from before the dialog runs, so that any result other than 1, including a dialog that did
  // not run, leaves the times as they were.
  const int32_t base = set.autoBaseTime, per = set.autoCharTime;
  const intptr_t result = zek::DialogRun(kDlgAutoTime, window, 0, AutoTimeDlgProc);
  if (result != 1) {
    Store(set.autoBaseTime, base);
    Store(set.autoCharTime, per);
  }
  return result;
}

}  // namespace zek
