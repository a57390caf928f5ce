// The kind switches of the sound channel table: voice, SE and BGM off and on again (pending sounds),
// BGM quiet while a voice talks, and the stream-error boxes that switch a kind off.
#include <gtest/gtest.h>

#include "lib/fake_window.h"
#include "support/sound_slot_fixture.h"

namespace zek {
namespace {

using sndtest::SoundSlotTest;

TEST_F(SoundSlotTest, SwitchedOffKindPlaysNothingOrWaitsAsPending) {
  Loose(2, "VO00001.WAV", sndtest::Wav(1764 * 4));
  Loose(3, "SE0001.WAV", sndtest::Wav(1764 * 4));
  Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 4));
  VoiceOffSet(nullptr, 1);
  SEOffSet(nullptr, 1);
  BGMModeSet(nullptr, 2);
  struct Case {
    int32_t kind;
    const char* name;
  } cases[] = {{kSoundVoice, "VO00001"}, {kSoundSe, "SE0001"}, {kSoundBgm, "BGM0001"}};
  std::vector<uint32_t> pending;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One-shot: nothing starts and the handle passed (0) comes back.
    EXPECT_EQ(SoundPlay(nullptr, 0, c.kind, kSoundGroupLow, 15, c.name, 0), 0u);
    EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount - static_cast<int>(pending.size()));
    // Looping: a pending slot with nothing loaded.
    const uint32_t h = SoundPlay(nullptr, 0, c.kind, kSoundGroupLow, 15, c.name, 1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Flags(h), kSoundFreeAtEnd | kSoundPending);
    EXPECT_EQ(Slot(h)->channel.Kind(), 0u);
    pending.push_back(h);
  }
  // Switched on again, each pending one is loaded by name and plays, looping.
  VoiceOffSet(nullptr, 0);
  SEOffSet(nullptr, 0);
  BGMModeSet(nullptr, 0);
  for (uint32_t h : pending) {
    EXPECT_EQ(Flags(h), kSoundFreeAtEnd | kSoundPlaying);
    EXPECT_TRUE(Listed(h));
    EXPECT_NE(Slot(h)->channel.flags.load() & kWaveChLoop, 0u);
  }
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST_F(SoundSlotTest, SwitchingOffFreesOneShotsAndParksLoops) {
  Loose(3, "SE0001.WAV", sndtest::Wav(1764 * 20));
  const uint32_t once = SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 0);
  const uint32_t loop = SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 1);
  const uint32_t preOnce = SoundPreload(nullptr, 0, kSoundSe, kSoundGroupLow, 15, "SE0001", 0);
  const uint32_t preLoop = SoundPreload(nullptr, 0, kSoundSe, kSoundGroupLow, 15, "SE0001", 1);
  ASSERT_EQ(SoundPreloadStart(nullptr, preOnce, 0, 0), 1);
  ASSERT_EQ(SoundPreloadStart(nullptr, preLoop, 0, 1), 1);
  EXPECT_EQ(SEOffSet(nullptr, 1), 0);
  EXPECT_EQ(Slot(once), nullptr);
  ASSERT_NE(Slot(loop), nullptr);
  EXPECT_EQ(Flags(loop) & kSoundPending, kSoundPending);
  EXPECT_EQ(Slot(loop)->channel.Kind(), 0u);   // reloaded by name later
  EXPECT_EQ(Flags(preOnce), kSoundPreloaded);  // stopped, data kept
  EXPECT_NE(Slot(preOnce)->channel.Kind(), 0u);
  EXPECT_EQ(Flags(preLoop) & kSoundPending, kSoundPending);
  EXPECT_NE(Slot(preLoop)->channel.Kind(), 0u);
  EXPECT_FALSE(Listed(preLoop));
  // A pending slot that is stopped is dropped (freed when it was to be freed at its end).
  EXPECT_EQ(SEOffSet(nullptr, 0), 1);
  EXPECT_TRUE(Listed(loop));
  EXPECT_TRUE(Listed(preLoop));
  EXPECT_FALSE(Listed(preOnce));
  SEOffSet(nullptr, 1);
  EXPECT_EQ(SoundStop(loop), 1);
  EXPECT_EQ(Slot(loop), nullptr);
  EXPECT_EQ(SoundStop(preLoop), 1);
  EXPECT_EQ(Flags(preLoop), kSoundPreloaded);
}

TEST_F(SoundSlotTest, PreloadStartOfASwitchedOffKind) {
  Loose(3, "SE0001.WAV", sndtest::Wav(1764 * 4));
  const uint32_t h = SoundPreload(nullptr, 0, kSoundSe, kSoundGroupLow, 15, "SE0001", 0);
  ASSERT_NE(h, 0u);
  SEOffSet(nullptr, 1);
  EXPECT_EQ(SoundPreloadStart(nullptr, h, 7, 0), 1);  // not started
  EXPECT_EQ(Flags(h), kSoundPreloaded);
  EXPECT_EQ(Slot(h)->volume, 7);
  EXPECT_EQ(SoundPreloadStart(nullptr, h, 0, 1), 1);  // looping: pending
  EXPECT_EQ(Flags(h), kSoundPreloaded | kSoundPending | kSoundPlaying);
  EXPECT_FALSE(Listed(h));
  SEOffSet(nullptr, 0);
  EXPECT_EQ(Flags(h), kSoundPreloaded | kSoundPlaying);
  EXPECT_TRUE(Listed(h));
}

TEST_F(SoundSlotTest, BgmPausesWhileVoicesTalkInMode1AndResumesWhereItPaused) {
  Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 200));
  Loose(2, "VO00001.WAV", sndtest::Wav(1764 * 2));
  Loose(2, "VO00002.WAV", sndtest::Wav(1764 * 40));
  BGMModeSet(nullptr, 1);
  const uint32_t bgm = BGMPlay(nullptr, 15, "BGM0001", 1);
  ASSERT_NE(bgm, 0u);
  Step(10);
  const int32_t before = Slot(bgm)->channel.total.load();
  EXPECT_EQ(before, 10 * 1764);
  const uint32_t v1 = VoicePlay(nullptr, 15, "VO00001", 0);
  const uint32_t v2 = VoicePlay(nullptr, 15, "VO00002", 0);
  ASSERT_NE(v1, 0u);
  ASSERT_NE(v2, 0u);
  EXPECT_EQ(SoundSettingsGet().voicesPlaying, 2);
  EXPECT_TRUE(Paused(bgm));
  EXPECT_EQ(Flags(bgm) & kSoundSilenced, kSoundSilenced);
  // The shorter voice ends first: the BGM stays paused until the last one ends.
  Step(4);
  EXPECT_EQ(Slot(v1), nullptr);
  EXPECT_EQ(SoundSettingsGet().voicesPlaying, 1);
  EXPECT_TRUE(Paused(bgm));
  EXPECT_EQ(Slot(bgm)->channel.total.load(), before);
  Step(41);
  EXPECT_EQ(Slot(v2), nullptr);
  EXPECT_EQ(SoundSettingsGet().voicesPlaying, 0);
  EXPECT_FALSE(Paused(bgm));
  EXPECT_EQ(Flags(bgm) & kSoundSilenced, 0u);
  EXPECT_EQ(Slot(bgm)->channel.total.load(), before);  // it goes on from where it paused
  Step(1);
  EXPECT_EQ(Slot(bgm)->channel.total.load(), before + 1764);

  // A BGM started while a voice talks starts paused; mode 0 gives it back its sound at once.
  const uint32_t v3 = VoicePlay(nullptr, 15, "VO00002", 1);
  ASSERT_NE(v3, 0u);
  const uint32_t bgm2 = BGMPlay(nullptr, 15, "BGM0001", 0);
  EXPECT_TRUE(Paused(bgm2));
  EXPECT_EQ(BGMModeSet(nullptr, 0), 1);
  EXPECT_FALSE(Paused(bgm2));
  // Back to mode 1 while the voice still talks: the BGM is lowered again.
  EXPECT_EQ(BGMModeSet(nullptr, 1), 0);
  EXPECT_TRUE(Paused(bgm2));
  // Switching voices off ends them, which gives the BGM back.
  VoiceOffSet(nullptr, 1);
  Settle();
  EXPECT_EQ(SoundSettingsGet().voicesPlaying, 0);
  EXPECT_FALSE(Paused(bgm2));
}

TEST_F(SoundSlotTest, BgmModeOffParksTheCurrentPieceAndOnBringsItBack) {
  Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 20));
  const uint32_t h = BGMPlay(nullptr, 12, "BGM0001", 1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(BGMModeSet(nullptr, 2), 0);
  EXPECT_EQ(Flags(h) & kSoundPending, kSoundPending);
  EXPECT_EQ(BGMStateGet().handle, h);  // still the current piece
  EXPECT_EQ(BGMStateGet().name, "BGM0001");
  EXPECT_EQ(BGMPlay(nullptr, 12, "bgm0001", 1), h);  // the same name changes nothing
  EXPECT_EQ(BGMModeSet(nullptr, 0), 2);
  EXPECT_TRUE(Listed(h));
  EXPECT_EQ(Slot(h)->volume, 12);
}

TEST_F(SoundSlotTest, StreamErrorShowsTheOffBoxOfItsKindAndFreesTheSlot) {
  Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 20));
  Loose(2, "VO00001.WAV", sndtest::Wav(1764 * 20));
  Loose(3, "SE0001.WAV", sndtest::Wav(1764 * 20));
  kesttools::FakeWindow win;
  struct Case {
    int32_t kind;
    const char* name;
    const char* text;  // empty: no box
    uint32_t command;
  } cases[] = {{kSoundBgm, "BGM0001", "BGMファイルの読み込みでエラーが起こりました。", 1314},
               {kSoundVoice, "VO00001", "VOICEファイルの読み込みでエラーが起こりました。", 1329},
               {kSoundSe, "SE0001", "", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win.posted.clear();
    const uint32_t h = c.kind == kSoundBgm ? BGMPlay(&win, 15, c.name, 1)
                                           : SoundPlay(&win, 0, c.kind, kSoundGroupLow, 15, c.name, 0);
    ASSERT_NE(h, 0u);
    if (c.kind == kSoundVoice) {
      EXPECT_EQ(SoundSettingsGet().voicesPlaying, 1);
    }
    SoundStreamError(&win, reinterpret_cast<intptr_t>(&Slot(h)->channel), kWaveMixFile);
    EXPECT_EQ(Slot(h), nullptr);
    EXPECT_EQ(SoundSettingsGet().voicesPlaying, 0);
    EXPECT_EQ(BGMStateGet().handle, 0u);
    const auto texts = BoxTexts();
    if (*c.text) {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0].rfind(plat::Sjis(c.text), 0), 0u);
      EXPECT_NE(texts[0].find(c.name), std::string::npos);
      ASSERT_EQ(win.posted.size(), 1u);
      EXPECT_EQ(win.posted[0].msg, plat::Msg::Command);
      EXPECT_EQ(win.posted[0].wParam, c.command);
    } else {
      EXPECT_TRUE(texts.empty());
      EXPECT_TRUE(win.posted.empty());
    }
  }
}

}  // namespace
}  // namespace zek

namespace zek {
namespace {

using sndtest::SoundSlotTest;

TEST_F(SoundSlotTest, StreamedBgmThatFailsMidwaySwitchesBgmOff) {
  // 12 s of BGM: streamed. Once it plays (9 s read ahead), the file loses its tail.
  Loose(1, "BGM0009.WAV", sndtest::Wav(44100 * 12));
  kesttools::FakeWindow win;
  const uint32_t h = BGMPlay(&win, 15, "BGM0009", 0);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(Slot(h)->channel.Kind(), kWaveChStream);
  std::filesystem::resize_file(Folder(1) / "BGM0009.WAV", 44 + 176400 * 9 + 88200);
  // The refill of the first buffer (due after 3 s) runs into the end of the file: 0x705 reaches the
  // window, which reports it and frees the slot.
  plat::HeadlessAudio::Step(80);
  EXPECT_TRUE(kesttools::WaitUntil([&] {
    for (auto& m : [&] {
           std::lock_guard lk(sndtest::g_router.mutex);
           auto q = sndtest::g_router.queue;
           sndtest::g_router.queue.clear();
           return q;
         }()) {
      if (m[0] == kWaveStreamErrorMsg) SoundStreamError(&win, m[2], static_cast<uint32_t>(m[1]));
      if (m[0] == kWaveChannelEndMsg) SoundChannelEnd(&win, m[2]);
    }
    return Slot(h) == nullptr;
  }));
  EXPECT_EQ(BGMStateGet().handle, 0u);
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(plat::Sjis("BGMファイルの読み込みでエラーが起こりました。"), 0), 0u);
  EXPECT_NE(texts[0].find("1307-9-0"), std::string::npos);
  ASSERT_EQ(win.posted.size(), 1u);
  EXPECT_EQ(win.posted[0].wParam, 1314u);
  // The window carries the menu command out: BGM off.
  EXPECT_EQ(BGMModeSet(&win, 2), 0);
}

}  // namespace
}  // namespace zek
