// The sound channel table: handles and slot allocation, the volume index, loading by name from folders
// and packs (".WAV", ".FPN", ".FWA"), the failure boxes, the game's hook and the end message.
#include <gtest/gtest.h>

#include "platform/window.h"
#include "support/sound_slot_fixture.h"

namespace zek {
namespace {

using sndtest::SoundSlotTest;

// A handle packs three parts: the top hex digit, which is 3 for all three kinds used here, a
// 12-bit serial in bits 16 to 27 and the slot index in the low 16 bits. 0x3002001F is therefore
// serial 2 in slot 31. The serial tells a slot's present owner from an earlier one.
TEST_F(SoundSlotTest, HandlesCarryKindSerialAndIndex) {
  const uint32_t low = SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15);
  const uint32_t high = SoundChannelAlloc(kSoundBgm, kSoundGroupHigh, 15);
  EXPECT_EQ(low, 0x30010000u);   // serial 1, slot 0
  EXPECT_EQ(high, 0x3002001Fu);  // serial 2, slot 31
  EXPECT_EQ(SoundChannelAlloc(kSoundBgm, kSoundGroupHigh, 15), 0x3003001Eu);
  EXPECT_EQ(SoundChannelAlloc(kSoundVoice, kSoundGroupLow, 15), 0x30040001u);
  EXPECT_EQ(SoundSlotFind(low)->channel.caller, low);
  EXPECT_EQ(SoundGroupCount(kSoundGroupHigh), 2);
  EXPECT_EQ(SoundGroupCount(kSoundGroupLow), 2);
  EXPECT_EQ(SoundSlotFreeCount(), 28);
  // Kinds outside 1-3 get no slot.
  EXPECT_EQ(SoundChannelAlloc(0, kSoundGroupLow, 15), 0u);
  EXPECT_EQ(SoundChannelAlloc(4, kSoundGroupLow, 15), 0u);

  // Stale, foreign and out-of-range handles are refused by every call.
  SoundSlotFree(low);
  const uint32_t again = SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15);
  // Slot 0 is used again under serial 5. Four allocations succeeded before it, so the two refused
  // kinds did not use up a serial.
  EXPECT_EQ(again, 0x30050000u);
  // In order: the old serial 1 on the reused slot 0, a wrong top digit, index 32 just past the
  // table, zero, and index 256, which would reach slot 0 if only the low byte of the index were
  // looked at.
  for (uint32_t bad : {low, 0x10050000u, 0x30050020u, 0u, again | 0x00000100u}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(SoundSlotFind(bad), nullptr);
    EXPECT_EQ(SoundVolumeSet(nullptr, bad, 3), -1);
    EXPECT_EQ(SoundStop(bad), 0);
    EXPECT_EQ(SoundPosGet(nullptr, bad), -1);
    EXPECT_EQ(SoundPlayedTimeGet(nullptr, bad), -1);
    EXPECT_EQ(SoundWait(nullptr, bad, 0, 0), -1);
    EXPECT_EQ(SoundPreloadStart(nullptr, bad, 15, 0), 0);
    SoundSlotFree(bad);
  }
  EXPECT_NE(SoundSlotFind(again), nullptr);
}

// Restoring puts a handle back under its own number, here serial 0xAB in slot 5, and leaves the
// allocation serial alone: the next new handle still gets serial 1. The malformed handles fail on
// the taken slot 5, top digit 2, serial 0 and index 32 in turn.
TEST_F(SoundSlotTest, RestoredHandlesComeBackExactly) {
  Loose(3, "SE0001.WAV", sndtest::Wav(1764 * 4));
  EXPECT_EQ(SoundChannelRestore(0x30AB0005u, kSoundSe, kSoundGroupLow, 9), 0x30AB0005u);
  EXPECT_EQ(SoundSlotFind(0x30AB0005u)->volume, 9);
  // Its slot is now used; malformed handles and other kinds are refused.
  for (uint32_t bad : {0x30AC0005u, 0x20AB0006u, 0x30000006u, 0x30AB0020u})
    EXPECT_EQ(SoundChannelRestore(bad, kSoundSe, kSoundGroupLow, 9), 0u) << bad;
  EXPECT_EQ(SoundChannelRestore(0x30AB0006u, 0, kSoundGroupLow, 9), 0u);
  // The restored slot plays through the ordinary calls.
  EXPECT_EQ(SoundPlay(nullptr, 0x30AB0005u, kSoundSe, kSoundGroupLow, 15, "SE0001", 1), 0x30AB0005u);
  EXPECT_TRUE(Listed(0x30AB0005u));
  // Allocation goes on around it.
  EXPECT_EQ(SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15), 0x30010000u);
}

// The low group searches upward from slot 0 and may take the whole table. The high group searches
// downward from slot 31 and stops before slot 0, so it can hold at most 31 slots, and the table
// counts as full for it while slot 0 is still free.
TEST_F(SoundSlotTest, GroupsFillFromTheirEndsAndSlotZeroIsNeverHigh) {
  std::vector<uint32_t> low;
  for (int i = 0; i < 32; ++i) low.push_back(SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(low[i] & 0xFFFF, static_cast<uint32_t>(i));
  EXPECT_EQ(SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15), 0u);
  EXPECT_EQ(SoundChannelAlloc(kSoundBgm, kSoundGroupHigh, 15), 0u);
  // Only slot 0 free: a group-3 allocation still fails, a group-4 one takes it.
  SoundSlotFree(low[0]);
  EXPECT_EQ(SoundChannelAlloc(kSoundBgm, kSoundGroupHigh, 15), 0u);
  EXPECT_EQ(SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15) & 0xFFFF, 0u);
}

// Serial 0 is skipped, since a handle with serial 0 does not count as well formed. The twelve bits
// run up to 4095, so allocation 4095 gets serial 4095, allocation 4096 gets 1 and allocation 4097
// gets 2.
TEST_F(SoundSlotTest, SerialWrapsFrom4095ToOne) {
  uint32_t last = 0;
  for (int i = 1; i <= 4097; ++i) {
    const uint32_t h = SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15);
    ASSERT_NE(h, 0u);
    const uint32_t serial = (h >> 16) & 0xFFF;
    ASSERT_EQ(serial, i <= 4095 ? static_cast<uint32_t>(i) : static_cast<uint32_t>(i - 4095)) << i;
    ASSERT_NE(h, last);
    last = h;
    SoundSlotFree(h);
  }
}

// Both factors run from 0 to 15, so 225 is the largest product and maps to 255. The division drops
// the fraction: 7 * 9 * 255 / 225 is 71.4 and gives 71. A slot volume outside the range is clamped
// first, 20 to 15 and -3 to 0.
TEST_F(SoundSlotTest, VolumeIndexIsSlotTimesMasterTimes255Over225) {
  struct Case {
    int32_t volume, master, index;
  } cases[] = {{15, 15, 255}, {0, 15, 0},    {15, 0, 0},    {1, 1, 1},  {10, 15, 170},
               {7, 9, 71},    {14, 14, 222}, {20, 15, 255}, {-3, 15, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume * 100 + c.master);
    SoundSettingsGet().seVolume = c.master;
    EXPECT_EQ(SoundVolumeIndex(kSoundSe, c.volume), c.index);
  }
  // Each kind takes its own master.
  SoundSettingsGet() = SoundSettings{};
  // With the defaults restored, 15 * 3 * 255 / 225 gives 51 for BGM and 15 * 6 * 255 / 225 gives
  // 102 for voice. SE stays at 255, so neither setting reaches it.
  SoundSettingsGet().bgmVolume = 3;
  SoundSettingsGet().voiceVolume = 6;
  EXPECT_EQ(SoundVolumeIndex(kSoundBgm, 15), 51);
  EXPECT_EQ(SoundVolumeIndex(kSoundVoice, 15), 102);
  EXPECT_EQ(SoundVolumeIndex(kSoundSe, 15), 255);
}

// Setting a volume returns the one stored before, so the steps form a chain and their order
// matters: each expected previous value is the stored value of the step before it. Values over 15
// are clamped, while -1 gives full volume here, unlike the 0 that SoundVolumeIndex gives for a
// negative volume.
TEST_F(SoundSlotTest, VolumeSetClampsStoresAndSetsTheChannelIndex) {
  SoundSettingsGet().seVolume = 12;
  Loose(3, "SE0001.WAV", sndtest::Wav(1764 * 4));
  const uint32_t h = SEPlay(nullptr, kSoundGroupLow, 5, "SE0001", 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Slot(h)->channel.volumeIndex.load(), 5 * 12 * 255 / 225);
  struct Step {
    int32_t asked, stored, previous;
  } steps[] = {{9, 9, 5}, {20, 15, 9}, {0, 0, 15}, {-1, 15, 0}, {14, 14, 15}};
  for (const Step& s : steps) {
    EXPECT_EQ(SoundVolumeSet(nullptr, h, s.asked), s.previous);
    EXPECT_EQ(Slot(h)->volume, s.stored);
    EXPECT_EQ(Slot(h)->channel.volumeIndex.load(), s.stored * 12 * 255 / 225);
  }
}

// Each case must deliver the same samples bit for bit. That works because volume 15 under the
// default master gives index 255, which leaves the samples unchanged.
TEST_F(SoundSlotTest, PlaysWavAndFpnFromFolderAndPack) {
  const auto samples = sndtest::Pcm16(1764 * 2, 2, 44100, 7);
  const auto fmt = kesttools::WavFormat(1, 2, 44100, 16, 16);
  const auto wav = kesttools::WavImage(fmt, samples);
  const auto fpn = kesttools::FpnImage(kesttools::WavFormat(1, 2, 44100, 16, 18), samples);
  struct Case {
    const char* what;
    bool pack;
    const char* file;
    const std::vector<uint8_t>* bytes;
  } cases[] = {{"loose wav", false, "SE0002.WAV", &wav},
               {"loose fpn", false, "SE0002.FPN", &fpn},
               {"packed wav", true, "SE0002.WAV", &wav},
               {"packed fpn", true, "SE0002.FPN", &fpn}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is emptied in each pass because a loose file is found before a pack member: an
    // SE0002 left over from an earlier pass would be played in place of the one under test.
    std::filesystem::remove_all(Folder(3));
    std::filesystem::create_directories(Folder(3));
    if (c.pack) {
      // Another member in front, so that the sound does not start at offset 0 of the pack.
      Pack(3, {{"AAA.BIN", std::vector<uint8_t>(77, 0xEE)}, {c.file, *c.bytes}});
    } else {
      SoundKindSourceSet(3, nullptr, Folder(3).string());
      Loose(3, c.file, *c.bytes);
    }
    const uint32_t h = SEPlay(nullptr, kSoundGroupLow, 15, "se0002", 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Flags(h), kSoundPlaying | kSoundFreeAtEnd);
    EXPECT_EQ(Slot(h)->name, "se0002");
    EXPECT_EQ(Slot(h)->path.empty(), false);
    EXPECT_EQ(std::filesystem::path(Slot(h)->path).extension() == ".FZP", c.pack);
    const auto out = Play(3);
    ASSERT_GE(out.size(), samples.size() / 2);
    EXPECT_EQ(std::memcmp(out.data(), samples.data(), samples.size()), 0);
    // The end message freed the one-shot slot.
    EXPECT_EQ(Slot(h), nullptr);
    EXPECT_TRUE(plat::BoxLogTake().empty());
  }
}

TEST_F(SoundSlotTest, LooseFileComesBeforeThePack) {
  const auto a = sndtest::Pcm16(1764, 2, 44100, 1);
  const auto b = sndtest::Pcm16(1764, 2, 44100, 2);
  Loose(3, "X.WAV", kesttools::WavImage(kesttools::WavFormat(1, 2, 44100, 16, 16), a));
  Pack(3, {{"X.WAV", kesttools::WavImage(kesttools::WavFormat(1, 2, 44100, 16, 16), b)}}, true);
  const uint32_t h = SEPlay(nullptr, kSoundGroupLow, 15, "X", 0);
  ASSERT_NE(h, 0u);
  const auto out = Play(1);
  EXPECT_EQ(std::memcmp(out.data(), a.data(), a.size()), 0);
}

// The container holds two entries, type 32 with the wave format and type 33 with the LZ-coded
// samples. Both have to be found and the second one unpacked before the sound can start, and the
// channel then plays from memory.
TEST_F(SoundSlotTest, CompressedFwaSoundDecodesThroughTheContainer) {
  const auto samples = sndtest::Pcm16(1764 * 2, 2, 44100, 3);
  kesttools::FpxSpec spec;
  kesttools::FpxEntrySpec format;
  format.type = 32;
  format.data = kesttools::WavFormat(1, 2, 44100, 16, 18);
  kesttools::FpxEntrySpec data;
  data.type = 33;
  data.method = 0x04;  // LZ-coded
  data.data = samples;
  spec.entries = {format, data};
  const auto fwa = kesttools::FpxWrite(spec);
  ASSERT_TRUE(fwa.has_value());
  Pack(2, {{"PAD.BIN", std::vector<uint8_t>(13, 1)}, {"VO00001.FWA", *fwa}});
  const uint32_t h = VoicePlay(nullptr, 15, "VO00001", 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Slot(h)->channel.Kind(), kWaveChMemory);
  const auto out = Play(3);
  EXPECT_EQ(std::memcmp(out.data(), samples.data(), samples.size()), 0);
  EXPECT_EQ(Slot(h), nullptr);

  // A damaged container: the sound error box with the container's stage and code; Cancel gives 0.
  auto broken = *fwa;
  broken.resize(broken.size() - 100);
  Pack(2, {{"VO00002.FWA", broken}});
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(VoicePlay(nullptr, 15, "VO00002", 0), 0u);
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(plat::Sjis("サウンドファイルの再生エラーです。")), std::string::npos);
  EXPECT_NE(texts[0].find("VO00002.FWA"), std::string::npos);
  EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount);
}

// While the file is missing, search and box take turns: Retry searches again, Cancel gives up and
// returns 0. The answers are queued before the call because the box comes up inside VoicePlay.
TEST_F(SoundSlotTest, MissingFileRetryBoxRetriesAndCancels) {
  // Cancel: nothing plays and the slot is given back.
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(VoicePlay(nullptr, 15, "VO12345", 0), 0u);
  auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].buttons, plat::BoxButtons::RetryCancel);
  EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("ファイルが見つかりません。")), std::string::npos);
  EXPECT_NE(boxes[0].textSjis.find("VO12345"), std::string::npos);
  EXPECT_NE(boxes[0].textSjis.find("(VOICE)"), std::string::npos);
  EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount);
  EXPECT_FALSE(Engine().quit.load());  // a sound box never quits

  // Retry finds the file that appeared meanwhile (written while the box was up).
  static std::filesystem::path s_target;
  // The log hook below is a lambda that captures nothing, so it reaches the path and the bytes
  // through static locals.
  static std::vector<uint8_t> s_bytes;
  s_target = Folder(2) / "VO12345.WAV";
  s_bytes = sndtest::Wav(1764);
  // Showing a box writes a log line that begins with "box:". The hook uses this to create the file
  // between the failed search and the answer, so that the retry can succeed.
  plat::LogHookSet([](const char* line) {
    if (std::string_view(line).rfind("box:", 0) == 0) kesttools::BytesWriteFile(s_target, s_bytes);
  });
  plat::BoxScriptPush(plat::BoxAnswer::Retry);
  std::filesystem::remove(s_target);
  const uint32_t h = VoicePlay(nullptr, 15, "VO12345", 0);
  plat::LogHookSet(nullptr);
  EXPECT_NE(h, 0u);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
  EXPECT_EQ(Flags(h) & kSoundPlaying, kSoundPlaying);
}

TEST_F(SoundSlotTest, KindWithoutAnySourceStaysSilent) {
  SoundKindSourceSet(3, nullptr, "");
  EXPECT_EQ(SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 0), 0u);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(SoundSlotTest, UnreadableAndUnplayableSoundsGiveTheirBoxes) {
  Engine().flags = kEngineTraceLines | kEngineDebugMode;
  DebugTraceRingCreate();
  std::vector<uint8_t> garbage(64, 'x');
  auto tooFast = kesttools::WavImage(kesttools::WavFormat(1, 2, 32000, 16, 16), sndtest::Pcm16(100));
  auto noCodec =
      kesttools::WavImage(kesttools::WavFormat(0x1234, 1, 22050, 4, 18), std::vector<uint8_t>(200));
  // A data chunk that claims more than its pack member holds: it would run into the next member.
  auto overlong = sndtest::Wav(1764);
  // The size field of the data chunk lies at 12 + 8 + 16 + 4 = 40, after the RIFF header, the fmt
  // chunk header, the 16-byte format and the data tag. The true size is 7056 and the claim is
  // 11056. ZZZ.BIN puts 9000 bytes behind it, so the pack is long enough and the member's own
  // length has to show the error.
  const uint32_t claimed = 1764 * 4 + 4000;
  std::memcpy(overlong.data() + 12 + 8 + 16 + 4, &claimed, 4);
  Pack(3, {{"BAD.WAV", garbage},
           {"FAST.WAV", tooFast},
           {"ODD.WAV", noCodec},
           {"LONG.WAV", overlong},
           {"ZZZ.BIN", std::vector<uint8_t>(9000, 0)}});
  struct Case {
    const char* name;
    const char* text;  // empty: no box
  } cases[] = {{"BAD", "サウンドファイルの認識エラーです。"},
               {"LONG", "サウンドファイルの認識エラーです。"},
               {"FAST", "サウンドファイルの再生エラーです。"},
               {"ODD", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::BoxScriptPush(plat::BoxAnswer::Cancel);
    EXPECT_EQ(SEPlay(nullptr, kSoundGroupLow, 15, c.name, 0), 0u);
    const auto texts = BoxTexts();
    plat::BoxScriptClear();
    if (*c.text) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].rfind(plat::Sjis(c.text), 0), 0u) << plat::SjisToUtf8(texts[0]);
    } else {
      EXPECT_TRUE(texts.empty());
    }
    EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount);
  }
  // The unsupported rate reports the mixer's code 8; the missing codec only leaves a trace line.
  bool traced = false;
  DebugTraceRing* ring = DebugTraceRingGet();
  for (const auto& line : ring->lines) traced |= std::string_view(line) == "ODD.WAV ACM Driver not find.";
  EXPECT_TRUE(traced);
  DebugTraceRingFree();
}

TEST_F(SoundSlotTest, FullTableGivesTheChannelBox) {
  for (int i = 0; i < 32; ++i) ASSERT_NE(SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15), 0u);
  Loose(3, "SE0001.WAV", sndtest::Wav(1764));
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 0), 0u);
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(plat::Sjis("サウンドチャンネルを確保できませんでした。"), 0), 0u);
  EXPECT_NE(texts[0].find("SE0001"), std::string::npos);
}

// A play hook sees the request before the sound is looked up and edits it in place. Returning 0
// refuses it; returning 1 lets it go on with the changed volume and the name in replacement, if
// one was written. The buffer arrives empty, so leaving it alone keeps the requested name.
int HookReplace(plat::Window*, SoundPlayRequest* r) {
  EXPECT_EQ(r->replacement[0], 0);
  if (r->name == "SKIP") return 0;
  if (r->name == "OLD") std::strcpy(r->replacement, "NEW");
  r->volume = 4;
  return 1;
}

TEST_F(SoundSlotTest, GameHookReplacesNamesAndVolumesOrRefuses) {
  Loose(3, "NEW.WAV", sndtest::Wav(1764));
  Loose(3, "SKIP.WAV", sndtest::Wav(1764));
  SoundPlayHookSet(&HookReplace);
  const uint32_t h = SEPlay(nullptr, kSoundGroupLow, 15, "OLD", 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Slot(h)->name, "NEW");
  EXPECT_EQ(Slot(h)->volume, 4);
  EXPECT_EQ(SEPlay(nullptr, kSoundGroupLow, 15, "SKIP", 0), 0u);
  EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount - 1);
  // A refused request for a switched-off kind that loops still waits as pending.
  SEOffSet(nullptr, 1);
  const uint32_t p = SEPlay(nullptr, kSoundGroupLow, 15, "SKIP", 1);
  EXPECT_NE(p, 0u);
  EXPECT_EQ(Flags(p), kSoundFreeAtEnd | kSoundPending);
}

TEST_F(SoundSlotTest, EmptyOrOverlongNamesPlayNothing) {
  EXPECT_EQ(SEPlay(nullptr, kSoundGroupLow, 15, "", 0), 0u);
  EXPECT_EQ(SEPlay(nullptr, kSoundGroupLow, 15, std::string(300, 'A'), 0), 0u);
  EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

// What the end message does depends on how the slot was made. A one-shot carries kSoundFreeAtEnd
// and disappears with its handle; a preloaded slot merely loses kSoundPlaying and can be started
// again under the same handle.
TEST_F(SoundSlotTest, EndMessageFreesOneShotsAndKeepsPreloaded) {
  Loose(3, "A.WAV", sndtest::Wav(1764));
  const uint32_t pre = SoundPreload(nullptr, 0, kSoundSe, kSoundGroupLow, 15, "A", 0);
  ASSERT_NE(pre, 0u);
  EXPECT_EQ(Flags(pre), kSoundPreloaded);
  EXPECT_EQ(SoundPreloadStart(nullptr, pre, 0, 0), 1);
  EXPECT_EQ(Flags(pre), kSoundPreloaded | kSoundPlaying);
  const uint32_t once = SEPlay(nullptr, kSoundGroupLow, 15, "A", 0);
  ASSERT_NE(once, 0u);
  Play(3);
  EXPECT_EQ(Slot(once), nullptr);
  ASSERT_NE(Slot(pre), nullptr);
  EXPECT_EQ(Flags(pre), kSoundPreloaded);
  // It plays again from its kept data, then is freed on request.
  EXPECT_EQ(SoundPreloadStart(nullptr, pre, 0, 0), 1);
  EXPECT_EQ(SoundPreloadFree(nullptr, pre), 1);
  EXPECT_EQ(Slot(pre), nullptr);
  // Only a loop value of exactly 1 loops (BGM takes any non-zero value).
  const uint32_t two = SEPlay(nullptr, kSoundGroupLow, 15, "A", 2);
  EXPECT_EQ(Slot(two)->channel.flags.load() & kWaveChLoop, 0u);
  SoundSlotFree(two);
  Loose(1, "B.WAV", sndtest::Wav(1764));
  const uint32_t bgm = BGMPlay(nullptr, 15, "B", 2);
  EXPECT_NE(Slot(bgm)->channel.flags.load() & kWaveChLoop, 0u);
  BGMStop();
  // Preload calls on a slot that is not preloaded do nothing.
  const uint32_t plain = SEPlay(nullptr, kSoundGroupLow, 15, "A", 1);
  EXPECT_EQ(SoundPreloadStart(nullptr, plain, 0, 0), 0);
  EXPECT_EQ(SoundPreloadStop(plain), 0);
  EXPECT_EQ(SoundPreloadFree(nullptr, plain), 0);
  EXPECT_NE(Slot(plain), nullptr);
  // A message for a channel the table does not hold changes nothing.
  WaveChannel stranger;
  // The message carries the channel's address as a number, which has to be matched against the
  // table's own channels before it is used: 12345 is no channel at all and must not be followed as
  // a pointer.
  SoundChannelEnd(nullptr, reinterpret_cast<intptr_t>(&stranger));
  SoundChannelEnd(nullptr, 12345);
  SoundStreamError(nullptr, 0, 9);
  EXPECT_NE(Slot(plain), nullptr);
}

// A stop ends the channel and then waits up to about one second for the end message, which frees
// the slot. The sounds loop, so none of them reaches its end by itself during the test.
TEST_F(SoundSlotTest, StopWaitsForTheEndMessageAndTimesOutWithoutIt) {
  plat::ScopedVirtualClock clock(500);
  Loose(3, "A.WAV", sndtest::Wav(1764 * 50));
  const uint32_t h = SEPlay(nullptr, kSoundGroupLow, 15, "A", 1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(SoundStop(h), 1);
  EXPECT_EQ(Slot(h), nullptr);  // flag 2: freed by the end message
  EXPECT_LT(clock.clock().Tick() - 500, 5u);

  const uint32_t k = SEPlay(nullptr, kSoundGroupLow, 15, "A", 1);
  sndtest::g_router.drop = true;  // the end message is lost
  const uint32_t t0 = clock.clock().Tick();
  EXPECT_EQ(SoundStop(k), 0);
  EXPECT_GE(clock.clock().Tick() - t0, 1000u);
  EXPECT_LT(clock.clock().Tick() - t0, 1100u);
  // On the window thread, which handles the end message itself later, the stop does not wait.
  const uint32_t w = SEPlay(nullptr, kSoundGroupLow, 15, "A", 1);
  // This makes the test thread the window thread. End messages are still dropped, so the quick
  // return comes from not waiting and not from a message that arrived early. Waiting here would
  // hold up the very thread that has to handle the message.
  ASSERT_EQ(plat::BackendInit(true), plat::Backend::Headless);
  const uint32_t t1 = clock.clock().Tick();
  EXPECT_EQ(SoundStop(w), 1);
  EXPECT_LT(clock.clock().Tick() - t1, 5u);
  plat::BackendShutdown();
  EXPECT_FALSE(Listed(w));
  sndtest::g_router.drop = false;
  // Stopping a slot that does not play does nothing and succeeds.
  const uint32_t idle = SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15);
  EXPECT_EQ(SoundStop(idle), 1);
  EXPECT_NE(Slot(idle), nullptr);
}

// Milliseconds are frames * 1000 / 44100 with the fraction dropped: 44 frames are 0.997 ms and
// give 0, 45 frames are 1.02 ms and give 1. The value -1 passes through unchanged, as it stands
// for no position.
TEST_F(SoundSlotTest, PositionsInMilliseconds) {
  struct Case {
    int32_t frames, ms;
  } cases[] = {{0, 0}, {44, 0}, {45, 1}, {44100, 1000}, {88200, 2000}, {88199, 1999}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(SoundFramesToMs(c.frames), c.ms) << c.frames;
  Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 10));
  const uint32_t h = BGMPlay(nullptr, 15, "BGM0001", 1);
  ASSERT_NE(h, 0u);
  // The test sets the two counters itself, to different values, so that a mix-up would show:
  // position 88200 gives 2000 ms, while the played time comes from total, 308700 frames or 7000
  // ms.
  Slot(h)->channel.position = 88200;
  Slot(h)->channel.total = 44100 * 7;
  EXPECT_EQ(SoundPosGet(nullptr, h), 2000);
  EXPECT_EQ(SoundPlayedTimeGet(nullptr, h), 7000);
  // A slot that does not play has no position.
  const uint32_t idle = SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15);
  EXPECT_EQ(SoundPosGet(nullptr, idle), -1);
}

}  // namespace
}  // namespace zek
