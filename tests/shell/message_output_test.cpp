// Message output with voice, auto and skip: the voice's life across messages, the page waits of auto
// mode and of clicks, skip, a text that ends in two backslashes, a page that can never be drawn, and the
// transcript line; on the virtual clock with the stepped audio device.
#include "shell/message_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/sprite_slots.h"
#include "platform/transcript.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "shell/text_markup.h"
#include "support/message_stage.h"
#include "support/sound_slot_fixture.h"

namespace zek {
namespace {

struct Event {
  int event;
  uint32_t handle;  // the sound's handle for 32, the value otherwise
  bool soundAlive;  // for 33: the last started sound's slot still exists
  uint32_t tick;
};
std::vector<Event> g_events;
uint32_t g_lastSound = 0;
std::function<int(int, ClickWaitRec*)> g_onWait;  // page wait events (5-10, 23-25)
sndtest::RecordingClock* g_clock = nullptr;

int Hook(plat::Window*, uint32_t value, int event, intptr_t arg) {
  Event e{event, value, false, g_clock ? g_clock->now.load() : 0};
  if (event == kMsgEventSoundStart) {
    e.handle = reinterpret_cast<const MessageSoundEventRec*>(arg)->handle;
    g_lastSound = e.handle;
  }
  if (event == kMsgEventSoundEnd) e.soundAlive = SoundSlotFind(g_lastSound) != nullptr;
  g_events.push_back(e);
  if (g_onWait && ((event >= 5 && event <= 10) || (event >= 23 && event <= 25)))
    return g_onWait(event, reinterpret_cast<ClickWaitRec*>(arg));
  return 0;
}

class OutputTest : public sndtest::SoundSlotTest {
 protected:
  void SetUp() override {
    SoundSlotTest::SetUp();
    plat::Clock::Install(&clock);
    g_clock = &clock;
    SettingsStateReset();
    SettingsGet().textSpeed = 2;  // no per-character delay unless a test asks for one
    msgtest::MessageStageFresh(root_);
    MessageEventHookSet(Hook);
    HeadlessAnsweringForce(0);
    SkipEnableSet(1);
    g_events.clear();
    g_onWait = nullptr;
    g_lastSound = 0;
    ASSERT_NO_FATAL_FAILURE(msgtest::GothicFont16Create(&font_));
    win_ = MessageWindowCreate(nullptr, 0x10, 0, 5, 0xFFFFFF, 0, 0, 0, 400, 48, font_, kMsgNoBackdrop);
    ASSERT_NE(win_, 0u);
    Loose(2, "VO00001.WAV", sndtest::Wav(1764 * 30));  // 1.2 s
    Loose(2, "VO00002.WAV", sndtest::Wav(1764 * 30));
    Loose(2, "VO00003.WAV", sndtest::Wav(1764 * 75));  // 3 s
  }
  void TearDown() override {
    if (stepper.joinable()) stepper.join();
    msgtest::MessageStageEnd();
    FontDestroy(&font_);
    HeadlessAnsweringForce(-1);
    g_onWait = nullptr;
    g_clock = nullptr;
    Input().autoMode = false;
    SoundSlotTest::TearDown();
  }
  MessageWindowRec* Rec() { return &MessageWindowTableGet().slots[win_ & 0xFFFF]; }
  // Plays the device from another thread once `handle` plays; the window-thread stand-in hands the
  // ends over.
  void PlayInBackground(uint32_t buffers, uint32_t handle) {
    WindowThreadStart();
    stepper = std::thread([buffers, handle] {
      for (int i = 0; i < 5000 && !Listed(handle); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      plat::HeadlessAudio::Step(buffers);
    });
  }
  // A wait ended by a click on its first tick.
  static void ClickOnWaits() {
    g_onWait = [](int event, ClickWaitRec*) {
      if (event == 6 || event == 9) Button(kButtonLeft).click = true;
      return 0;
    };
  }
  // The n-th (from 0) hook call of `event`.
  static Event Nth(int event, int n) {
    for (const Event& e : g_events)
      if (e.event == event && n-- == 0) return e;
    ADD_FAILURE() << "no event " << event;
    return {};
  }
  std::vector<int> Events() const {
    std::vector<int> out;
    for (const Event& e : g_events)
      if (e.event == 32 || e.event == 33) out.push_back(e.event);
    return out;
  }
  sndtest::RecordingClock clock;
  std::thread stepper;
  DispObj root_[32];
  FontRec* font_ = nullptr;
  uint32_t win_ = 0;
};

// 20 full-width characters: 40 half-width units.
const std::string& Forty() {
  return plat::Sjis("あいうえおかきくけこさしすせそたちつてと");
}

TEST_F(OutputTest, AutoModeWaitsByTheUnitsOfThePage) {
  EXPECT_EQ(MessageAutoTimeGet(40), 1500);
  EXPECT_EQ(MessageAutoTimeGet(0), 500);
  EXPECT_EQ(MessageAutoSet(0, 0), -1);
  EXPECT_EQ(MessageAutoSet(0, 0), 0);
  const uint32_t t0 = clock.now.load();
  EXPECT_EQ(MessageTextOutVoice(nullptr, win_, 1, Forty().c_str(), 0, 15, nullptr), win_);
  const uint32_t spent = clock.now.load() - t0;
  EXPECT_GE(spent, 1500u);
  EXPECT_LT(spent, 1510u);
  // The wait told the hook the kind and units: an end-of-message wait of 40 units.
  EXPECT_EQ(Rec()->bufferCount, 0u);  // the page was cleared for the next message
  EXPECT_EQ(MessageAutoSet(-1, 0), 0);
}

TEST_F(OutputTest, TwoBackslashesReturnAtOnceAndTheVoicePlaysOn) {
  const std::string text = plat::Sjis("あいう") + "\\\\";
  const uint32_t t0 = clock.now.load();
  EXPECT_EQ(MessageTextOutVoice(nullptr, win_, 1, text.c_str(), 2, 15, "VO00001"), win_);
  EXPECT_EQ(clock.now.load(), t0);  // no wait at all
  ASSERT_NE(g_lastSound, 0u);
  EXPECT_TRUE(Flags(g_lastSound) & kSoundPlaying);
  EXPECT_EQ(Events(), std::vector<int>{32});  // no end reported
  EXPECT_GT(Rec()->bufferCount, 0u);          // the page stays
  EXPECT_EQ(Rec()->soundPending, 1);
}

TEST_F(OutputTest, APreviousVoiceIsWaitedForBeforeTheNextStarts) {
  const std::string first = plat::Sjis("あ") + "\\\\";
  MessageTextOutVoice(nullptr, win_, 1, first.c_str(), 2, 15, "VO00001");
  const uint32_t a = g_lastSound;
  PlayInBackground(40, a);
  ClickOnWaits();
  MessageTextOutVoice(nullptr, win_, 1, plat::Sjis("い").c_str(), 2, 15, "VO00002");
  stepper.join();
  // The first voice ended by itself before the second started; each end was reported once.
  ASSERT_EQ(Events(), (std::vector<int>{32, 33, 32, 33}));
  EXPECT_FALSE(Nth(33, 0).soundAlive);
  EXPECT_EQ(SoundSlotFind(a), nullptr);
}

TEST_F(OutputTest, APreviousVoiceIsClickedAway) {
  const std::string first = plat::Sjis("あ") + "\\\\";
  MessageTextOutVoice(nullptr, win_, 1, first.c_str(), 2, 15, "VO00001");
  const uint32_t a = g_lastSound;
  int sleeps = 0;
  clock.onSleep = [&](uint32_t, uint32_t) {
    if (++sleeps == 3) Button(kButtonLeft).click = true;
  };
  ClickOnWaits();
  MessageTextOutVoice(nullptr, win_, 1, plat::Sjis("い").c_str(), 2, 15, "VO00002");
  clock.onSleep = nullptr;
  EXPECT_GE(sleeps, 3);
  EXPECT_EQ(SoundSlotFind(a), nullptr);  // stopped by the click, not played out
  EXPECT_EQ(Events(), (std::vector<int>{32, 33, 32, 33}));
}

TEST_F(OutputTest, SwitchingAutoOnDuringAnEndlessWaitEndsItAndWaitsTheBaseTime) {
  uint32_t switched = 0;
  g_onWait = [&](int event, ClickWaitRec* rec) {
    if (event == 6 && !Input().autoMode.load() && clock.now.load() >= 2000) {
      MessageAutoSet(0, 0);  // as the game's auto button does: the wait becomes timed
      rec->timeout = 0;
      switched = clock.now.load();
    }
    return 0;
  };
  MessageTextOutVoice(nullptr, win_, 1, plat::Sjis("あいう").c_str(), 0, 15, nullptr);
  ASSERT_NE(switched, 0u);  // the endless wait went on until the switch
  const uint32_t after = clock.now.load() - switched;
  EXPECT_GE(after, 500u);
  EXPECT_LT(after, 515u);
}

TEST_F(OutputTest, AutoModeNeverCutsAVoice) {
  MessageAutoSet(0, 0);
  // 10 units: 750 ms of auto time, a voice of 3 s.
  const uint32_t t0 = clock.now.load();
  g_onWait = [&](int event, ClickWaitRec*) {
    // The device plays only once the auto time is over, so the voice outlasts it.
    if (event == 25 && !stepper.joinable()) PlayInBackground(90, g_lastSound);
    return 0;
  };
  MessageTextOutVoice(nullptr, win_, 1, plat::Sjis("あいうえお").c_str(), 2, 15, "VO00003");
  stepper.join();
  EXPECT_GE(clock.now.load() - t0, 750u);
  // The end was reported only after the voice had played out.
  ASSERT_EQ(Events(), (std::vector<int>{32, 33}));
  EXPECT_FALSE(Nth(33, 0).soundAlive);
}

TEST_F(OutputTest, SkipDrawsAtOnceWithoutDelaysOrVoiceWaits) {
  SettingsGet().textSpeed = 0;  // 60 ms per character when not skipping
  const std::string first = plat::Sjis("あ") + "\\\\";
  MessageTextOutVoice(nullptr, win_, 1, first.c_str(), 2, 15, "VO00001");
  Input().skipAllowed = true;
  Input().skipRunning = true;
  const uint32_t t0 = clock.now.load();
  MessageTextOutVoice(nullptr, win_, 1, Forty().c_str(), 2, 15, "VO00002");
  EXPECT_LT(clock.now.load() - t0, 10u);
  EXPECT_EQ(Events(), (std::vector<int>{32, 33, 32, 33}));
}

TEST_F(OutputTest, APageThatCanNeverBeDrawnEndsTheOutput) {
  // Vertical writing with a cell taller (24) than the window is wide (16): across the lines the text
  // area is narrower than one cell, so no page ever draws a character however often it is cleared.
  plat::FontSpec s;
  s.height = -24;
  s.width = 8;
  s.face = plat::Sjis("ＭＳ ゴシック");
  FontRec* tall = nullptr;
  ASSERT_EQ(FontCreate(nullptr, &tall, s, 16, 24), 1);
  const uint32_t v =
      MessageWindowCreate(nullptr, 0x18, 0, 5, 0xFFFFFF, 0, 0, 0, 16, 24, tall, kMsgNoBackdrop);
  ASSERT_NE(v, 0u);
  int waits = 0;
  g_onWait = [&](int event, ClickWaitRec*) {
    if (event == 8 || event == 5) {
      if (++waits > 5) Engine().quit = true;  // a loop would keep waiting: end it
      Button(kButtonLeft).click = true;
    }
    return 0;
  };
  EXPECT_EQ(MessageTextOutVoice(nullptr, v, 1, plat::Sjis("あいうえお").c_str(), 0, 15, nullptr), v);
  EXPECT_LE(waits, 1);
  EXPECT_FALSE(Engine().quit.load());
  MessageWindowFree(nullptr, v);
  FontDestroy(&tall);
}

TEST_F(OutputTest, HeadlessRunsAnswerWaitsAtOnce) {
  HeadlessAnsweringForce(1);
  const uint32_t t0 = clock.now.load();
  const std::string two = Forty() + Forty() + Forty() + Forty() + Forty() + Forty();  // several pages
  MessageTextOutVoice(nullptr, win_, 1, two.c_str(), 2, 15, "VO00001");
  EXPECT_EQ(clock.now.load(), t0);
  EXPECT_EQ(Events(), (std::vector<int>{32, 33}));
}

TEST_F(OutputTest, TranscriptShowsTheTextAsDisplayed) {
  plat::TranscriptCaptureSet(true);
  plat::TranscriptTake();
  TextStrVarSet(0, plat::Sjis("花子").c_str());
  TextNumVarSet(1, 42);
  HeadlessAnsweringForce(1);
  const std::string text = plat::Sjis("[C255,0,0]赤[C]い[R漢字/かんじ]\n[$0]は[#1]歳[[ok]") + "\\\\";
  MessageTextOutVoice(nullptr, win_, 1, text.c_str(), 0, 15, nullptr);
  auto lines = plat::TranscriptTake();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "text 赤い漢字《かんじ》\\n花子は42歳[ok]");
  // A voice the output starts is named before its text, as the sound commands name theirs.
  MessageTextOutVoice(nullptr, win_, 1, "a", 2, 15, "VO00001");
  lines = plat::TranscriptTake();
  plat::TranscriptCaptureSet(false);
  EXPECT_EQ(lines, (std::vector<std::string>{"voice VO00001", "text a"}));
  TextVarsClear();
}

TEST_F(OutputTest, AWindowThatIsNotCreatedGivesZero) {
  EXPECT_EQ(MessageTextOutVoice(nullptr, MessageHandleMake(9, 3), 1, "a", 2, 15, "VO00001"), 0u);
  EXPECT_EQ(g_lastSound, 0u);
  plat::BoxLogTake();
}

}  // namespace
}  // namespace zek
