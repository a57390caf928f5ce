// Sound commands 0x700-0x7F0 over the sound channel table (see sound_commands.h).
#include "scenario/sound_commands.h"

#include <string>

#include "base/archive.h"
#include "base/errors.h"
#include "base/file_lock.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "scenario/picture_cmd_util.h"
#include "shell/movie.h"
#include "shell/startup_config.h"
#include "sound/bgm.h"
#include "sound/sound_slots.h"
#include "sound/voice_se.h"
#include "sound/wave_acm.h"
#include "sound/wave_file.h"

namespace zek {

namespace {

// Reads the operands of a sound script command, brings them into range and passes them to the BGM,
// voice, SE, movie and preload functions. SoundCommand looks the code up in kCodes, tests the
// operand count and hands over to a helper for the command's family. It returns 0 for an unknown
// code, too few operands or an operand that could not be read; a rejected value or a sound that
// cannot be found still returns 1, and the script learns of it through its result. Handles that
// must outlive a command are kept in two globals, the channel table and the held SE pair.
ScnSoundChannelTable g_channels;
ScnSESlots g_se;

// SoundCommand refuses a code that has no row here, and SoundCommandsInstall registers exactly
// these rows, so a new command needs both a row and a case. The number after the name is the least
// operand count; it is what lets the helpers read their required operands without testing for
// them.
constexpr ScnCodeInfo kCodes[] = {
    {0x700, "BGMPlay", 1, -1, true},
    {0x701, "BGMStop", 0, -1, true},
    {0x702, "BGMWait", 2, -1, true},
    {0x703, "BGMCrossFade", 2, -1, true},
    {0x710, "VoicePlay", 1, -1, true},
    {0x711, "VoiceStop", 1, -1, true},
    {0x712, "VoiceStopAll", 0, -1, true},
    {0x713, "VoiceWait", 3, -1, true},
    {0x720, "SEPlay", 1, -1, true},
    {0x721, "SEStop", 1, -1, true},
    {0x722, "SEStopAll", 0, -1, true},
    {0x723, "SEWait", 3, -1, true},
    {0x724, "SEOnce", 0, -1, true},
    {0x725, "SELoop", 0, -1, true},
    {0x730, "MoviePlay", 3, -1, true},
    {0x740, "SoundPosGet", 0, -1, true},
    {0x741, "SoundPlayedTimeGet", 0, -1, true},
    {0x742, "SoundPosWait", 4, -1, true},
    {0x750, "SoundChLoad", 1, -1, true},
    {0x751, "SoundChStart", 1, -1, true},
    {0x752, "SoundChWait", 1, -1, true},
    {0x753, "SoundChStop", 0, -1, true},
    {0x754, "SoundChFree", 0, -1, true},
    {0x760, "SysSELoad", 1, -1, true},
    {0x761, "SysSEFree", 1, -1, true},
    {0x762, "SysSEPlay", 1, -1, true},
    {0x7F0, "CodecCheck", 1, -1, true},
};

using NameMaker = std::string (*)(plat::Window*, int32_t);

// A name operand: a string, or a name code (`code` gets it; 0 for a string).
bool Name(plat::Window* window, const ScnOperand& op, NameMaker make, std::string* name, int32_t* code) {
  return pcmd::Picture(window, op, make, name, code, 512);
}

// A volume operand: outside 0-15 warns and is clamped.
int32_t VolumeClamp(plat::Window* window, int32_t v) {
  // Example: 20 becomes 15 and -3 becomes 0, each with one warning, and the command goes on with
  // the clamped value.
  if (v >= 0 && v <= 15) return v;
  CommandWarningBox(window, __LINE__, RangeText());
  return v < 0 ? 0 : 15;
}

// Reads optional integer operand `i` into `v` (left as it is when absent); false after a failed read.
bool Opt(plat::Window* window, int32_t count, const ScnOperand* ops, int i, int32_t* v) {
  // An absent operand counts as success, so callers put the default into `v` beforehand. The index
  // test has to come first, because ops[i] does not exist when i reaches count.
  return i >= count || CmdIntGet(window, ops[i], v);
}

// ASCII letters compared without case; a lead byte and its trail byte compare as they are.
bool NameEqualNoCase(const std::string& a, const std::string& b) {
  // Equal lengths are needed for more than speed: they keep b[i] and b[i + 1] in range in the loop
  // below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // A Shift-JIS trail byte can have the value of an ASCII letter. Folding it would make the
    // different characters 83 41 and 83 61 equal, so a pair is compared exactly and skipped as
    // one. A lead byte at the very end has no partner and is compared as a single byte.
    if (plat::SjisIsLead(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void Transcript(const char* prefix, const std::string& name) {
  if (!name.empty()) plat::TranscriptLineSjis(prefix, name);
}

// The slot's name, read under the sound mutex.
std::string SlotName(uint32_t handle) {
  // The name is copied out while the lock is held, so the caller's string stays valid even if the
  // slot changes afterwards. A handle without a slot gives an empty name, for which Transcript
  // writes nothing.
  SoundLockHold lock;
  const SoundSlot* s = SoundSlotFind(handle);
  return s ? s->name : std::string();
}

int32_t CurrentBgm() {
  SoundLockHold lock;
  return static_cast<int32_t>(BGMStateGet().handle);
}

// The BGM commands 0x700 and 0x703.
int BgmStart(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t& out) {
  std::string name;
  int32_t nameCode = 0;
  if (!Name(window, ops[0], BgmNameMake, &name, &nameCode)) return 0;
  const bool fade = code == 0x703;
  // 0x700 takes name, loop, volume; 0x703 takes name, time, loop, volume. `at` steps past the
  // time, so loop is operand 1 or 2 and volume follows it. Left out, they mean looping at full
  // volume.
  int32_t time = 0, loop = 1, volume = 15;
  int at = 1;
  if (fade && !CmdIntGet(window, ops[at++], &time)) return 0;
  if (!Opt(window, count, ops, at, &loop) || !Opt(window, count, ops, at + 1, &volume)) return 0;
  // Name code -1 is a query: it reports the current BGM handle and starts nothing. It is tested
  // only after the operands are read, so an unreadable one still fails the command.
  if (!pcmd::IsString(ops[0]) && nameCode == -1) {
    out = CurrentBgm();
    return 1;
  }
  // Only 0x700 warns about a loop value other than 0 or 1; for both commands any non-zero value
  // then counts as 1.
  if (!fade && loop != 0 && loop != 1) CommandWarningBox(window, __LINE__, RangeText());
  loop = loop != 0 ? 1 : 0;
  volume = VolumeClamp(window, volume);
  // Must be read before the start, which may change the current handle. A start that hands back
  // the handle already current is then not written to the transcript again.
  const int32_t before = CurrentBgm();
  const uint32_t h = fade ? BGMCrossFade(window, volume, name.c_str(), loop, time)
                          : BGMPlay(window, volume, name.c_str(), loop);
  if (h != 0 && static_cast<int32_t>(h) != before) Transcript("bgm ", name);
  out = static_cast<int32_t>(h);
  return 1;
}

// 0x710 and 0x720: a voice or SE by name.
int KindPlay(plat::Window* window, bool voice, int32_t count, ScnOperand* ops, int32_t& out) {
  std::string name;
  int32_t loop = 0, volume = 15;
  if (!Name(window, ops[0], voice ? VoiceNameMake : SENameMake, &name, nullptr)) return 0;
  // Loop comes before volume here, while 0x750 takes volume before loop. The defaults are no loop
  // and volume 15.
  if (!Opt(window, count, ops, 1, &loop) || !Opt(window, count, ops, 2, &volume)) return 0;
  volume = VolumeClamp(window, volume);
  const uint32_t h =
      voice ? VoicePlay(window, volume, name, loop) : SEPlay(window, kSoundGroupLow, volume, name, loop);
  if (h != 0) Transcript(voice ? "voice " : "se ", name);
  out = static_cast<int32_t>(h);
  return 1;
}

// 0x713 and 0x723.
int KindWait(plat::Window* window, bool voice, int32_t count, ScnOperand* ops, int32_t& out) {
  int32_t v[3], click = 0;
  // The three required operands are the handle and two values passed on unchanged; the optional
  // fourth is reduced to 0 or 1 and is off by default.
  if (!pcmd::Ints(window, ops, 0, 3, v) || !Opt(window, count, ops, 3, &click)) return 0;
  click = click != 0;
  const uint32_t h = static_cast<uint32_t>(v[0]);
  out = voice ? VoiceWait(window, h, v[1], v[2], click) : SEWait(window, h, v[1], v[2], click);
  return 1;
}

// 0x724: the one-shot SE.
int SEOnce(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  std::string name;
  int32_t wait = 1, volume = 15;
  // The operands are all read before the held SE is stopped, so a failed read leaves it playing
  // and still held. With no operands the name stays empty, which makes the command a plain stop.
  if (count >= 1 && !Name(window, ops[0], SENameMake, &name, nullptr)) return 0;
  if (!Opt(window, count, ops, 1, &wait) || !Opt(window, count, ops, 2, &volume)) return 0;
  wait = wait != 0;
  volume = VolumeClamp(window, volume);
  // Only one one-shot SE is held at a time. The handle is cleared at once, so the early return
  // below cannot leave a stopped sound in the slot.
  if (g_se.oneShot) SEStop(g_se.oneShot);
  g_se.oneShot = 0;
  if (name.empty()) {
    out = 0;
    return 1;
  }
  g_se.oneShot = SEPlay(window, kSoundGroupLow, volume, name, 0);
  if (g_se.oneShot) Transcript("se ", name);
  // A waited SE is given up after the wait, so the next 0x724 has nothing to stop. Without the
  // wait the handle stays held, and the next 0x724 cuts the sound off.
  if (wait) {
    if (g_se.oneShot) SEWait(window, g_se.oneShot, 0, -1, 1);
    g_se.oneShot = 0;
  }
  // The result is the wait flag, 0 or 1, not the SE's handle.
  out = wait;
  return 1;
}

// 0x725: the looping SE; the same name (case aside) while it loops only takes the new volume.
int SELoop(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  std::string name;
  int32_t volume = 15;
  if (count >= 1 && !Name(window, ops[0], SENameMake, &name, nullptr)) return 0;
  if (!Opt(window, count, ops, 1, &volume)) return 0;
  volume = VolumeClamp(window, volume);
  bool keep = false;
  if (g_se.loop) {
    {
      // The held handle may no longer name the same sound, so the slot is looked up again. The SE
      // is kept only if the slot exists, is an SE, has the requested name and still has its loop
      // flag set. The lock covers just this comparison.
      SoundLockHold lock;
      const SoundSlot* s = SoundSlotFind(g_se.loop);
      keep = !name.empty() && s && s->kind == kSoundSe && NameEqualNoCase(s->name, name) &&
             (s->channel.flags.load() & kWaveChLoop) != 0;
    }
    // This also covers an empty name, for which `keep` is false: the old loop is stopped and the
    // command ends below with result 0.
    if (!keep) {
      SEStop(g_se.loop);
      g_se.loop = 0;
    }
  }
  if (name.empty()) {
    out = 0;
    return 1;
  }
  // Changing only the volume lets the loop run on without a restart; a new SE would begin from its
  // start and write another transcript line.
  if (keep) {
    SoundVolumeSet(window, g_se.loop, volume);
  } else {
    g_se.loop = SEPlay(window, kSoundGroupLow, volume, name, 1);
    if (g_se.loop) Transcript("se ", name);
  }
  out = 1;
  return 1;
}

// 0x730: a movie, with the background it leaves behind.
int Movie(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  const char* path = CmdStringGet(window, ops[0]);
  if (!path) return 0;
  // Copied before further operands are read, so the file name does not depend on the buffer the
  // call returned.
  const std::string file = path;
  int32_t skippable = 0, loop = 0, volume = 15;
  if (!CmdIntGet(window, ops[1], &skippable) || !CmdIntGet(window, ops[2], &loop) ||
      !Opt(window, count, ops, 3, &volume))
    return 0;
  volume = VolumeClamp(window, volume);
  // Drops a background left by an earlier command before the operands are complete. If operand 4
  // or 5 then cannot be read, nothing stays pending.
  MoviePendingBGClear();
  // The background needs its anchor and its picture together, operands 4 and 5, so it is taken
  // only from six operands up.
  if (count >= 6) {
    int32_t anchor = 0;
    std::string picture;
    if (!CmdIntGet(window, ops[4], &anchor) || !Name(window, ops[5], BGNameMake, &picture, nullptr)) return 0;
    MoviePendingBGSet(anchor, picture);
  }
  out = MoviePlay(window, file.c_str(), skippable != 0, loop != 0, volume);
  // Cleared again once the movie call returns, so the background cannot carry over to a later
  // movie.
  MoviePendingBGClear();
  return 1;
}

// Channel and slot numbers: outside 0..last the range warning (false).
bool IndexCheck(plat::Window* window, int32_t v, int32_t last) {
  if (v >= 0 && v <= last) return true;
  CommandWarningBox(window, __LINE__, RangeText());
  return false;
}

// 0x750-0x754: the scenario channels.
int Channel(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t& out) {
  // Stays -1 only when no operand was given. An explicit -1 does not mean all channels: it fails
  // the range check.
  int32_t ch = -1;
  if (count >= 1 && !CmdIntGet(window, ops[0], &ch)) return 0;
  uint32_t* table = g_channels.handles;
  // Without an operand, stop and free go through all eight channels. A stopped channel keeps its
  // handle and can be started again; a freed one must be set to 0, or later commands would use a
  // handle that is gone.
  if (count < 1 && (code == 0x753 || code == 0x754)) {
    for (int i = 0; i < 8; ++i) {
      if (code == 0x753) {
        SoundPreloadStop(table[i]);
      } else {
        SoundPreloadFree(window, table[i]);
        table[i] = 0;
      }
    }
    out = 0;
    return 1;
  }
  switch (code) {
    case 0x750: {
      std::string name;
      int32_t volume = 15, loop = 0;
      // The operands are channel, name, volume and loop. With the channel alone the name stays
      // empty, and the command only frees what the channel held.
      if (count >= 2 && !Name(window, ops[1], SENameMake, &name, nullptr)) return 0;
      if (!Opt(window, count, ops, 2, &volume) || !Opt(window, count, ops, 3, &loop)) return 0;
      out = 0;
      if (!IndexCheck(window, ch, 7)) return 1;
      volume = VolumeClamp(window, volume);
      // The old sound goes before the new one is loaded, and the entry is zeroed in between. If
      // the preload returns 0, the channel is empty and the result is 0.
      SoundPreloadFree(window, table[ch]);
      table[ch] = 0;
      if (!name.empty()) table[ch] = SoundPreload(window, 0, kSoundSe, kSoundGroupLow, volume, name, loop);
      out = static_cast<int32_t>(table[ch]);
      return 1;
    }
    case 0x751: {
      // An absent volume (and, as it stands, a volume of 0) keeps the slot's volume.
      int32_t wait = 0, click = 1, volume = 0, loop = 0;
      if (!Opt(window, count, ops, 1, &wait) || !Opt(window, count, ops, 2, &click) ||
          !Opt(window, count, ops, 3, &volume) || !Opt(window, count, ops, 4, &loop))
        return 0;
      if (!IndexCheck(window, ch, 7)) return 1;
      if (count >= 4) volume = VolumeClamp(window, volume);
      const uint32_t h = table[ch];
      if (!h) {
        CommandWarningBox(window, __LINE__, NotReadyText());
        out = 0;
        return 1;
      }
      // Only the handle is known here, so the transcript takes the name from the slot.
      if (SoundPreloadStart(window, h, volume, loop)) Transcript("se ", SlotName(h));
      if (wait) SoundPreloadWait(window, h, click != 0);
      out = static_cast<int32_t>(h);
      return 1;
    }
    case 0x752: {
      int32_t click = 1;
      if (!Opt(window, count, ops, 1, &click)) return 0;
      out = 0;
      if (!IndexCheck(window, ch, 7)) return 1;
      // An empty channel is not an error for the wait: the command returns at once with result 0.
      if (table[ch]) SoundPreloadWait(window, table[ch], click != 0);
      out = static_cast<int32_t>(table[ch]);
      return 1;
    }
    case 0x753:
    case 0x754:
      out = 0;
      if (!IndexCheck(window, ch, 7)) return 1;
      if (code == 0x753) {
        SoundPreloadStop(table[ch]);
      } else {
        SoundPreloadFree(window, table[ch]);
        table[ch] = 0;
      }
      return 1;
    default:
      return 1;
  }
}

// 0x760-0x762: the system sound slots.
int SysSlot(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t& out) {
  // A name must come with its kind, so exactly two operands are turned down before anything is
  // read. One operand frees the slot; three or more load it.
  if (code == 0x760 && count == 2) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    out = 0;
    return 1;
  }
  int32_t index = 0;
  if (!CmdIntGet(window, ops[0], &index)) return 0;
  switch (code) {
    case 0x760: {
      std::string name;
      // The operands after the name are kind, volume and loop. The kind is handed on unchecked;
      // only the slot index and the volume are limited here.
      int32_t kind = kSoundSe, volume = 15, loop = 0;
      if (count >= 2 && !Name(window, ops[1], SENameMake, &name, nullptr)) return 0;
      if (!Opt(window, count, ops, 2, &kind) || !Opt(window, count, ops, 3, &volume) ||
          !Opt(window, count, ops, 4, &loop))
        return 0;
      if (!IndexCheck(window, index, 3)) {
        out = 0;
        return 1;
      }
      volume = VolumeClamp(window, volume);
      // A load without a name empties the slot and reports its index, as 0x761 does.
      if (count < 2) {
        SysSESlotFree(window, index);
        out = index;
        return 1;
      }
      out = SysSESlotLoad(window, index, kind, kSoundGroupLow, name, volume, loop);
      return 1;
    }
    case 0x761:
      if (!IndexCheck(window, index, 3)) return 1;
      SysSESlotFree(window, index);
      out = index;
      return 1;
    default: {
      // The operands after the slot are wait, click, volume and loop, as in 0x751. Unlike there,
      // the wait is left to SysSESlotPlay instead of being a separate call.
      int32_t wait = 0, click = 1, volume = 0, loop = 0;
      if (!Opt(window, count, ops, 1, &wait) || !Opt(window, count, ops, 2, &click) ||
          !Opt(window, count, ops, 3, &volume) || !Opt(window, count, ops, 4, &loop))
        return 0;
      if (!IndexCheck(window, index, 3)) return 1;
      if (count >= 4) volume = VolumeClamp(window, volume);
      const uint32_t h = SysSESlotPlay(window, index, wait != 0, click != 0, volume, loop);
      if (h) Transcript("se ", SlotName(h));
      out = static_cast<int32_t>(h);
      return 1;
    }
  }
}

std::string Format1(const char* utf8, const std::string& arg) {
  // The template is converted first and the argument then put in byte for byte, so a name is not
  // converted a second time. Only the first %s is replaced, and percent signs inside the argument
  // have no effect.
  std::string f = plat::Sjis(utf8);
  const size_t at = f.find("%s");
  if (at != std::string::npos) f.replace(at, 2, arg);
  return f;
}

// 0x7F0: whether the codec service decodes a sound of the scenario data.
int CodecCheck(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  const char* n = CmdStringGet(window, ops[0]);
  if (!n) return 0;
  const std::string name = n;
  std::string message;
  // The message is read before any file work, though it is needed only at the end, so an
  // unreadable operand fails the command before a file is looked for.
  if (count >= 2) {
    const char* m = CmdStringGet(window, ops[1]);
    if (!m) return 0;
    message = m;
  }
  out = 0;
  ArcSet* set = ArcSetGet(kArcSetScenario);
  const std::string& loose = StartupConfigGet().looseFolders[kArcSetScenario];
  const char* folder = loose.empty() ? nullptr : loose.c_str();
  std::string real, file = name + ".WAV";
  uint32_t offset = 0, size = 0;
  bool fpn = false;
  // The .WAV name is tried first and .FPN only if that is missing, so with both present the .WAV
  // is tested. If neither exists, the warning names the .WAV file.
  if (!ArcFileFind(&real, &offset, &size, nullptr, nullptr, file, set, folder)) {
    fpn = true;
    if (!ArcFileFind(&real, &offset, &size, nullptr, nullptr, name + ".FPN", set, folder)) {
      CommandWarningBox(window, __LINE__, Format1("%s が見つかりません。", file));
      return 1;
    }
    file = name + ".FPN";
  }
  plat::MemId format = 0;
  uint32_t formatSize = 0;
  int ok;
  {
    // The wave file lock is held for the read alone; the codec query works on the format block
    // already in memory.
    const uint32_t lock = WaveFileLock();
    ok = fpn ? WaveFpnRead(real, nullptr, offset, &format, &formatSize, nullptr, nullptr, size)
             : WaveRiffRead(real, nullptr, offset, &format, &formatSize, nullptr, nullptr, size);
    WaveFileUnlock(lock);
  }
  if (!ok) {
    CommandWarningBox(window, __LINE__, Format1("%s の解析でエラーが起こりました。", file));
    return 1;
  }
  const uint32_t blockSize = static_cast<uint32_t>(plat::MemSize(format));
  // The format block belongs to this function after a successful read. It is locked for the query,
  // then unlocked and freed before either result is reported. If the lock gives null, the sound
  // counts as not decodable.
  const uint8_t* p = plat::MemLock(format);
  const int decodable = p ? WaveAcmQuery(p, blockSize, nullptr, 0) : 0;
  plat::MemUnlock(format);
  plat::MemFree(format);
  if (decodable == 1) {
    out = 1;
    return 1;
  }
  // The script's own message appears only when the file was read but cannot be decoded; a missing
  // or unreadable file has had its warning above. The result stays 0.
  if (!message.empty()) {
    plat::BoxSpec spec;
    spec.owner = window;
    spec.titleSjis = AppTitle();
    spec.textSjis = message;
    spec.icon = plat::BoxIcon::Info;
    plat::BoxShow(spec);
  }
  return 1;
}

}  // namespace

ScnSoundChannelTable& ScnSoundChannelTableGet() {
  return g_channels;
}

ScnSESlots& ScnSESlotsGet() {
  return g_se;
}

std::span<const ScnCodeInfo> SoundCommandCodeTable() {
  return kCodes;
}

void SoundCommandsInstall() {
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, SoundCommand);
}

void SoundCommandsReset() {
  // The held handles simply go to 0, so a sound still playing can no longer be reached through
  // 0x724, 0x725 or the channel commands.
  g_channels = ScnSoundChannelTable{};
  g_se = ScnSESlots{};
}

int SoundCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t scratch = 0;
  // A caller may pass no result; the helpers then write into `scratch` and need no null test.
  int32_t& out = result ? *result : scratch;
  const ScnCodeInfo* info = ScnCodeFind(kCodes, code);
  if (!info || count < info->minCount) return 0;
  switch (code) {
    case 0x700:
    case 0x703:
      return BgmStart(window, code, count, ops, out);
    case 0x701:
      out = BGMStop();
      return 1;
    case 0x702: {
      int32_t v[2], click = 0;
      if (!pcmd::Ints(window, ops, 0, 2, v) || !Opt(window, count, ops, 2, &click)) return 0;
      out = BGMWait(window, v[0], v[1], click != 0);
      return 1;
    }
    case 0x710:
    case 0x720:
      return KindPlay(window, code == 0x710, count, ops, out);
    case 0x711:
    case 0x721: {
      int32_t h = 0;
      if (!CmdIntGet(window, ops[0], &h)) return 0;
      out = code == 0x711 ? VoiceStop(static_cast<uint32_t>(h)) : SEStop(static_cast<uint32_t>(h));
      return 1;
    }
    case 0x712:
      VoiceStopAll();
      out = 1;
      return 1;
    case 0x722:
      SEStopAll();
      out = 1;
      return 1;
    case 0x713:
    case 0x723:
      return KindWait(window, code == 0x713, count, ops, out);
    case 0x724:
      return SEOnce(window, count, ops, out);
    case 0x725:
      return SELoop(window, count, ops, out);
    case 0x730:
      return Movie(window, count, ops, out);
    case 0x740:
    case 0x741: {
      int32_t h = 0;
      if (count >= 1) {
        if (!CmdIntGet(window, ops[0], &h)) return 0;
      } else {
        // Without a handle, both queries refer to the BGM current at this moment.
        h = CurrentBgm();
      }
      out = code == 0x740 ? SoundPosGet(window, static_cast<uint32_t>(h))
                          : SoundPlayedTimeGet(window, static_cast<uint32_t>(h));
      return 1;
    }
    case 0x742: {
      // Five operands start with a handle; four leave it out and mean the current BGM. `first`
      // shifts the read, so the same four values land in v either way.
      const int first = count >= 5 ? 1 : 0;
      int32_t h = 0, v[4];
      if (first && !CmdIntGet(window, ops[0], &h)) return 0;
      if (!pcmd::Ints(window, ops, first, 4, v)) return 0;
      if (!first) h = CurrentBgm();
      out = SoundPosWait(window, static_cast<uint32_t>(h), v[0], v[1], v[2], v[3] != 0);
      return 1;
    }
    case 0x750:
    case 0x751:
    case 0x752:
    case 0x753:
    case 0x754:
      return Channel(window, code, count, ops, out);
    case 0x760:
    case 0x761:
    case 0x762:
      return SysSlot(window, code, count, ops, out);
    case 0x7F0:
      return CodecCheck(window, count, ops, out);
    default:
      return 0;
  }
}

}  // namespace zek
