// Sound commands 0x700-0x7F0 through the engine dispatcher, on the stepped audio device and the virtual
// clock: operand defaults and clamps, the current-BGM answer of name code -1, the cross-fade, the one-shot
// SE with its click-ended wait, the looping SE, play-position waits, the scenario channels, the system
// sound slots and the codec check.
#include "scenario/sound_commands.h"

#include <gtest/gtest.h>

#include "lib/ex2asm.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "shell/startup_config.h"
#include "support/command_test.h"
#include "support/sound_slot_fixture.h"

namespace zek {
namespace {

using cmdtest::Num;
using cmdtest::Str;

class SoundCommandTest : public sndtest::SoundSlotTest {
 protected:
  void SetUp() override {
    SoundSlotTest::SetUp();
    SoundCommandsReset();
    NameFormatsReset();
    SoundCommandsInstall();
    SkipEnableSet(1);
    plat::TranscriptCaptureSet(true);
    Lines();
    for (const char* n : {"BGM0001.WAV", "BGM0002.WAV"}) Loose(1, n, sndtest::Wav(1764 * 40));
    for (const char* n : {"SE0001.WAV", "SE0002.WAV"}) Loose(3, n, sndtest::Wav(1764 * 40));
    Loose(2, "VO00007.WAV", sndtest::Wav(1764 * 10));
  }
  void TearDown() override {
    plat::TranscriptCaptureSet(false);
    StartupConfigGet().looseFolders[kArcSetScenario].clear();
    SoundCommandsReset();
    SoundSlotTest::TearDown();
  }
  int Run(int32_t code, std::vector<ScnOperand> ops) { return cmdtest::CommandRun(code, std::move(ops), &r); }
  // First lines of the boxes shown since the last call.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const std::string& t : BoxTexts()) out.push_back(t.substr(0, t.find('\n')));
    return out;
  }
  // The transcript lines since the last call, boxes left out.
  static std::vector<std::string> Lines() {
    std::vector<std::string> out;
    for (std::string& l : plat::TranscriptTake())
      if (l.rfind("box ", 0) != 0) out.push_back(std::move(l));
    return out;
  }
  int32_t r = 0;
};

const std::string kRange = plat::Sjis("与えられた数値が範囲外です。");

TEST_F(SoundCommandTest, BgmPlayDefaultsClampsAndCurrentHandle) {
  // Name code -1 only answers the current handle (none yet) and starts nothing.
  EXPECT_EQ(Run(0x700, {Num(-1)}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount);
  // Loop 2 warns and loops; volume 20 warns and plays at 15.
  EXPECT_EQ(Run(0x700, {Num(1), Num(2), Num(20)}), 1);
  const uint32_t a = static_cast<uint32_t>(r);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kRange, kRange}));
  EXPECT_EQ(Slot(a)->volume, 15);
  EXPECT_EQ(Slot(a)->name, "BGM0001");
  EXPECT_NE(Slot(a)->channel.flags.load() & kWaveChLoop, 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"bgm BGM0001"}));
  // The same piece by a string in another case starts nothing new: no transcript line.
  EXPECT_EQ(Run(0x700, {Str("bgm0001"), Num(1), Num(9)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r), a);
  EXPECT_EQ(Slot(a)->volume, 9);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(Run(0x700, {Num(-1), Num(0), Num(3)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r), a);
  EXPECT_EQ(Slot(a)->volume, 9);
  // Too few operands stop the run.
  EXPECT_EQ(Run(0x700, {}), 0);
  EXPECT_EQ(Run(0x701, {}), 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Slot(a), nullptr);
}

TEST_F(SoundCommandTest, CrossFadeReplacesTheCurrentPiece) {
  sndtest::RecordingClock clock;
  plat::Clock::Install(&clock);
  ASSERT_EQ(Run(0x700, {Num(1)}), 1);
  const uint32_t a = static_cast<uint32_t>(r);
  Lines();
  int32_t lowest = 100;
  clock.onSleep = [&](uint32_t, uint32_t) {
    if (SoundSlot* s = SoundSlotFind(a)) lowest = std::min(lowest, s->volume);
  };
  WindowThreadStart();
  ASSERT_EQ(Run(0x703, {Num(2), Num(1000), Num(1), Num(12)}), 1);
  WindowThreadStop();
  const uint32_t b = static_cast<uint32_t>(r);
  ASSERT_NE(b, 0u);
  EXPECT_NE(b, a);
  EXPECT_EQ(lowest, 0);  // the old piece faded out
  EXPECT_EQ(BGMStateGet().handle, b);
  EXPECT_EQ(BGMStateGet().name, "BGM0002");
  EXPECT_EQ(Slot(b)->volume, 12);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"bgm BGM0002"}));
  // Name code -1 answers the current handle without a fade.
  EXPECT_EQ(Run(0x703, {Num(-1), Num(1000)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r), b);
}

TEST_F(SoundCommandTest, OneShotSEWaitEndsOnAClick) {
  sndtest::RecordingClock clock;
  plat::Clock::Install(&clock);
  // The player clicks 200 ms into the wait; the SE is stopped and the command gives the wait flag.
  const uint32_t start = clock.now.load();
  clock.onSleep = [&](uint32_t tick, uint32_t) {
    if (tick - start >= 200 && tick - start < 205) Button(kButtonLeft).click = true;
  };
  WindowThreadStart();
  EXPECT_EQ(Run(0x724, {Num(1)}), 1);
  WindowThreadStop();
  EXPECT_EQ(r, 1);
  EXPECT_EQ(ScnSESlotsGet().oneShot, 0u);
  EXPECT_GE(clock.now.load() - start, 200u);
  EXPECT_EQ(SoundGroupCount(kSoundGroupLow), 0);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"se SE0001"}));
  // Without the wait it is held; the next 0x724 without operands stops it and gives 0.
  clock.onSleep = nullptr;
  EXPECT_EQ(Run(0x724, {Num(2), Num(0)}), 1);
  EXPECT_EQ(r, 0);
  const uint32_t held = ScnSESlotsGet().oneShot;
  ASSERT_NE(held, 0u);
  EXPECT_TRUE(Listed(held));
  WindowThreadStart();
  EXPECT_EQ(Run(0x724, {}), 1);
  WindowThreadStop();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ScnSESlotsGet().oneShot, 0u);
  EXPECT_FALSE(Listed(held));
}

TEST_F(SoundCommandTest, LoopingSEIsKeptForTheSameNameAndReplacedOtherwise) {
  EXPECT_EQ(Run(0x725, {Str("SE0001"), Num(10)}), 1);
  EXPECT_EQ(r, 1);
  const uint32_t a = ScnSESlotsGet().loop;
  ASSERT_NE(a, 0u);
  EXPECT_NE(Slot(a)->channel.flags.load() & kWaveChLoop, 0u);
  // The same name in another case keeps it playing and only takes the volume.
  EXPECT_EQ(Run(0x725, {Str("se0001"), Num(4)}), 1);
  EXPECT_EQ(ScnSESlotsGet().loop, a);
  EXPECT_EQ(Slot(a)->volume, 4);
  EXPECT_TRUE(Listed(a));
  // Another name replaces it.
  WindowThreadStart();
  EXPECT_EQ(Run(0x725, {Num(2)}), 1);
  const uint32_t b = ScnSESlotsGet().loop;
  EXPECT_NE(b, a);
  EXPECT_FALSE(Listed(a));
  EXPECT_TRUE(Listed(b));
  // No name stops it: result 0.
  EXPECT_EQ(Run(0x725, {}), 1);
  WindowThreadStop();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ScnSESlotsGet().loop, 0u);
  EXPECT_FALSE(Listed(b));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"se SE0001", "se SE0002"}));
}

TEST_F(SoundCommandTest, VoiceAndSEPlayStopAndPositions) {
  EXPECT_EQ(Run(0x710, {Num(7)}), 1);
  const uint32_t v = static_cast<uint32_t>(r);
  ASSERT_NE(v, 0u);
  EXPECT_EQ(Slot(v)->kind, kSoundVoice);
  EXPECT_EQ(Run(0x720, {Str("SE0001"), Num(0), Num(-3)}), 1);
  const uint32_t s = static_cast<uint32_t>(r);
  EXPECT_EQ(Slot(s)->volume, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kRange}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"voice VO00007", "se SE0001"}));
  // Positions default to the current BGM: none yet gives -1; 0x742 with four operands waits on it.
  EXPECT_EQ(Run(0x740, {}), 1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Run(0x740, {Num(static_cast<int32_t>(s))}), 1);
  EXPECT_EQ(r, 0);
  sndtest::RecordingClock clock;
  plat::Clock::Install(&clock);
  EXPECT_EQ(Run(0x742, {Num(0), Num(100), Num(50), Num(0)}), 1);
  EXPECT_EQ(r, -1);
  ASSERT_EQ(Run(0x700, {Num(1)}), 1);
  const uint32_t bgm = static_cast<uint32_t>(r);
  // Four operands wait on the current BGM while its position lies in [500, 900], then give it.
  Slot(bgm)->channel.position = 44100 * 600 / 1000;
  int sleeps = 0;
  clock.onSleep = [&](uint32_t, uint32_t) {
    if (++sleeps == 3) Slot(bgm)->channel.position = 44100;
  };
  EXPECT_EQ(Run(0x742, {Num(500), Num(900), Num(300), Num(0)}), 1);
  EXPECT_EQ(r, 1000);
  EXPECT_EQ(sleeps, 3);
  clock.onSleep = nullptr;
  // Below the window: the fallback since the call is waited out.
  Slot(bgm)->channel.position = 0;
  const uint32_t before = plat::Clock::Tick();
  EXPECT_EQ(Run(0x742, {Num(100), Num(200), Num(300), Num(0)}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_GE(plat::Clock::Tick() - before, 300u);
  // Five operands name the sound: a stale handle gives -1.
  EXPECT_EQ(Run(0x742, {Num(0x30010005), Num(100), Num(200), Num(0), Num(0)}), 1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Run(0x741, {}), 1);
  EXPECT_EQ(r, 0);
  WindowThreadStart();
  EXPECT_EQ(Run(0x711, {Num(static_cast<int32_t>(v))}), 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Run(0x711, {Num(static_cast<int32_t>(s))}), 1);  // not a voice
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Run(0x722, {}), 1);
  WindowThreadStop();
  EXPECT_FALSE(Listed(s));
  EXPECT_TRUE(Listed(bgm));
}

TEST_F(SoundCommandTest, ScenarioChannelsLoadStartStopAndFree) {
  // Out-of-range channels warn and change nothing; an empty channel cannot be started.
  EXPECT_EQ(Run(0x750, {Num(8), Num(1)}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount);
  EXPECT_EQ(Run(0x751, {Num(-1)}), 1);
  EXPECT_EQ(r, 12345);
  EXPECT_EQ(Run(0x751, {Num(3)}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         kRange, kRange, plat::Sjis("コマンドの実行に必要な初期化が行われていません。")}));
  // Load: preloaded, not playing.
  EXPECT_EQ(Run(0x750, {Num(3), Num(1), Num(6)}), 1);
  const uint32_t h = static_cast<uint32_t>(r);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(ScnSoundChannelTableGet().handles[3], h);
  EXPECT_NE(Flags(h) & kSoundPreloaded, 0u);
  EXPECT_FALSE(Listed(h));
  // Start with volume 0: the old volume stays (0 means "keep", as the command has it).
  EXPECT_EQ(Run(0x751, {Num(3), Num(0), Num(1), Num(0)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r), h);
  EXPECT_TRUE(Listed(h));
  EXPECT_EQ(Slot(h)->volume, 6);
  EXPECT_EQ(Run(0x751, {Num(3), Num(0), Num(1), Num(11)}), 1);
  EXPECT_EQ(Slot(h)->volume, 11);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"se SE0001", "se SE0001"}));
  // Stop all, then free one: the channel is cleared and its slot freed.
  WindowThreadStart();
  EXPECT_EQ(Run(0x753, {}), 1);
  WindowThreadStop();
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(Listed(h));
  EXPECT_NE(Slot(h), nullptr);
  EXPECT_EQ(Run(0x754, {Num(3)}), 1);
  EXPECT_EQ(ScnSoundChannelTableGet().handles[3], 0u);
  EXPECT_EQ(Slot(h), nullptr);
  // A waited start on the click: the stepped device never ends it, so the wait ends on the click.
  EXPECT_EQ(Run(0x750, {Num(0), Str("SE0002")}), 1);
  const uint32_t w = static_cast<uint32_t>(r);
  sndtest::RecordingClock clock;
  plat::Clock::Install(&clock);
  clock.onSleep = [&](uint32_t, uint32_t) { Button(kButtonLeft).click = true; };
  WindowThreadStart();
  EXPECT_EQ(Run(0x751, {Num(0), Num(1)}), 1);
  WindowThreadStop();
  EXPECT_EQ(static_cast<uint32_t>(r), w);
  EXPECT_FALSE(Listed(w));
  EXPECT_EQ(Run(0x752, {Num(0)}), 1);  // nothing plays: answers at once
  EXPECT_EQ(static_cast<uint32_t>(r), w);
}

TEST_F(SoundCommandTest, SystemSoundSlots) {
  EXPECT_EQ(Run(0x760, {Num(0), Num(1)}), 1);  // exactly two operands are refused
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("パラメータの数が不正です。")}));
  EXPECT_EQ(Run(0x760, {Num(4), Num(1), Num(3)}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{kRange}));
  EXPECT_EQ(Run(0x760, {Num(2), Str("SE0001"), Num(3)}), 1);
  EXPECT_EQ(r, 2);
  const uint32_t h = SysSESlotTableGet().handles[2];
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Run(0x762, {Num(2)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r), h);
  EXPECT_TRUE(Listed(h));
  EXPECT_EQ(Run(0x762, {Num(9)}), 1);
  EXPECT_EQ(r, 12345);
  WindowThreadStart();
  EXPECT_EQ(Run(0x761, {Num(2)}), 1);
  WindowThreadStop();
  EXPECT_EQ(r, 2);
  EXPECT_EQ(SysSESlotTableGet().handles[2], 0u);
  // With only the index the slot is freed.
  EXPECT_EQ(Run(0x760, {Num(1), Str("SE0002")}), 1);
  EXPECT_EQ(r, 0);  // two operands again: refused
  EXPECT_EQ(Run(0x760, {Num(1), Str("SE0002"), Num(3)}), 1);
  EXPECT_NE(SysSESlotTableGet().handles[1], 0u);
  EXPECT_EQ(Run(0x760, {Num(1)}), 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(SysSESlotTableGet().handles[1], 0u);
}

TEST_F(SoundCommandTest, CodecCheck) {
  const std::filesystem::path scn = dir / "SCENARIO";
  std::filesystem::create_directories(scn);
  StartupConfigGet().looseFolders[kArcSetScenario] = scn.string();
  ASSERT_TRUE(kesttools::BytesWriteFile(scn / "PCM.WAV", sndtest::Wav(100)));
  // An IMA ADPCM header (decodable) and a format tag no decoder takes.
  ASSERT_TRUE(kesttools::BytesWriteFile(
      scn / "ODD.WAV",
      kesttools::WavImage(kesttools::WavFormat(0x7A7A, 1, 22050, 4, 20), std::vector<uint8_t>(64))));
  ASSERT_TRUE(kesttools::BytesWriteFile(scn / "BAD.WAV", std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2}));
  EXPECT_EQ(Run(0x7F0, {Str("PCM")}), 1);
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Run(0x7F0, {Str("NONE")}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("NONE.WAV が見つかりません。")}));
  EXPECT_EQ(Run(0x7F0, {Str("BAD")}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("BAD.WAV の解析でエラーが起こりました。")}));
  EXPECT_EQ(Run(0x7F0, {Str("ODD")}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Run(0x7F0, {Str("ODD"), Str("no codec")}), 1);
  EXPECT_EQ(r, 0);
  auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].textSjis, "no codec");
  EXPECT_EQ(log[0].icon, plat::BoxIcon::Info);
}

TEST_F(SoundCommandTest, MovieThatIsNotFoundGivesZero) {
  EXPECT_EQ(Run(0x730, {Str("NOPE.MPG"), Num(1), Num(0)}), 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(Run(0x730, {Str("NOPE.MPG"), Num(1)}), 0);
}

TEST(SoundCommandNames, TheAssemblerKnowsThemWithTheirOperandCounts) {
  const auto ok = kesttools::Ex2Assemble(
      ".entry m\nm:\n  BGMCrossFade 2, 1000\n  SEOnce\n  SoundChLoad 0, \"SE0001\"\n  MoviePlay \"OP.MPG\", "
      "1, 0\n"
      "  CodecCheck \"PCM\"\n  END\n");
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_FALSE(kesttools::Ex2Assemble(".entry m\nm:\n  BGMPlay\n  END\n").ok);  // needs a name
}

}  // namespace
}  // namespace zek
