// Message-window commands and the state they keep.
#include "scenario/message_commands.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/format.h"
#include "base/input.h"
#include "platform/glyphs.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/cmd_names.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_choice.h"
#include "shell/text_markup.h"
#include "sound/sound_slots.h"

namespace zek {

namespace {

using plat::Sjis;

// Runs the script's message-window codes. MessageCommand picks a Cmd function by code; that
// function reads its operands, usually checks the window handle with MessageWindowCheck, calls the
// message-window layer and stores its answer through Put. The commands share the chosen window,
// the run's own window, the defaults for new windows, the default font and one pending sound. A
// sound set by 0x108 waits until the next text or choice takes it with PendingTake. An operand
// that cannot be read ends a command with 0, while an invalid window is reported and still answers
// 1.
std::mutex g_mutex;  // the pending sound (the snapshot reads it from another thread)
// Colours, place, size and backdrop handed to windows made from now on; 0x10D changes the colours
// and the backdrop.
MessageWindowDefaults g_defaults;
// The font in use. It is either the caller's, from MessageDefaultFontSet, or the same pointer as
// g_ownFont; fonts are freed only through g_ownFont and the retired list.
FontRec* g_font = nullptr;
FontRec* g_ownFont = nullptr;          // made here (0x10A or on first use)
std::vector<FontRec*> g_retiredFonts;  // fonts made here that a window still used when replaced

// Frees the retired fonts that no window uses any more (all of them with `all`).
void RetiredFontsSweep(bool all) {
  // A font counts as used when a live, created window still points to it. The iterator moves on
  // only for a kept font, since erase already gives the next one.
  for (auto it = g_retiredFonts.begin(); it != g_retiredFonts.end();) {
    bool used = false;
    if (!all)
      for (const MessageWindowRec& s : MessageWindowTableGet().slots)
        if (s.handle && (s.flags & kMsgWinCreated) && s.font == *it) used = true;
    if (used) {
      ++it;
      continue;
    }
    FontDestroy(&*it);
    it = g_retiredFonts.erase(it);
  }
}
// Zero means that no window was chosen, and CurrentWindow then falls back to the default window.
uint32_t g_current = 0;
// Set only when the window was made here, which tells MessageRunWindowFree what it may free.
uint32_t g_runWindow = 0;

// The window of commands that name none: the chosen current window, else the default window (the
// game's main window, which follows the default as its layout makes it again).
uint32_t CurrentWindow() {
  return g_current != 0 ? g_current : MessageWindowResolve(0);
}
// Read and written under g_mutex; kind 0 means that none is waiting.
MessagePendingSound g_pending;

// Limits in bytes without the terminator.
constexpr size_t kPendingNameMax = 63;
constexpr size_t kSoundNameMax = 512;
constexpr int kChoiceItemsMax = 32;

// Indexed by the seventh operand of 0x10D. Each entry uses only the top byte, so the low 24 bits
// are free for the colour that CmdColours adds.
constexpr uint32_t kBackdropModes[] = {0,          0x10000000, 0x20000000, 0x30000000, 0x40000000,
                                       0x80000000, 0x01000000, 0x11000000, 0x21000000, 0x31000000,
                                       0x41000000, 0x50000000, 0x60000000};

// Feeds both the handler installation and the assembler's names. A code added here also needs a
// case in MessageCommand, or it falls through to ScnCoreExec.
constexpr ScnCodeInfo kCodes[] = {
    {0x100, "MessageOut", 1, 2, true},       {0x101, "MessageOn", 0, 1, true},
    {0x102, "MessageOff", 0, 1, true},       {0x103, "MassagePageRenew", 0, 1, true},
    {0x104, "MessageMove", 2, 3, true},      {0x105, "MessageSelect", 3, -1, true},
    {0x106, "MessageSelectIn", 4, -1, true}, {0x107, "MessageWave", 2, 4, true},
    {0x108, "MessageWaveSet", 1, 2, true},   {0x10A, "MessageFontSet", 0, 2, true},
    {0x10B, "MessageAuto", 2, 2, true},      {0x10C, "MessageCurrent", 0, 1, true},
    {0x10D, "MessageColor", 7, 10, true},    {0x10E, "MessageCreate", 5, 5, true},
    {0x10F, "MessageRelease", 1, 1, true},   {0x110, "MessageCreateSub", 5, 5, true},
    {0x312, "TextNumSet", 0, -1, true},      {0x313, "TextStrSet", 0, -1, true},
    {0x314, "CursorWarp", 0, 2, true},
};

bool IsString(const ScnOperand& op) {
  // String operands are those with codes 0x20 to 0x2F.
  return (op.code >> 4) == 2;
}

void Put(int32_t* result, int32_t v) {
  // A caller that does not want the answer may pass null.
  if (result) *result = v;
}

const std::string& ResourceText() {
  return Sjis("必要なリソースが確保できませんでした。");
}

// The window operand at `index` when the count reaches `withWindow`, else the current window.
bool WindowOperand(plat::Window* window, int32_t count, ScnOperand* operands, int32_t withWindow,
                   uint32_t* handle) {
  // The window comes first when it is given, so operands[0] is read. For 0x100, two operands are
  // window and text, while one is the text for the current window.
  if (count >= withWindow) {
    int32_t v = 0;
    if (!CmdIntGet(window, operands[0], &v)) return false;
    *handle = static_cast<uint32_t>(v);
  } else {
    *handle = CurrentWindow();
  }
  return true;
}

// A sound name operand: a string, or a number code made into a name for the kind.
bool SoundNameGet(plat::Window* window, const ScnOperand& op, int32_t kind, std::string* name) {
  // The characters are copied into the name at once, so it does not depend on the script's data
  // staying in place.
  if (IsString(op)) {
    const char* s = CmdStringGet(window, op);
    if (!s) return false;
    *name = s;
    return true;
  }
  int32_t code = 0;
  if (!CmdIntGet(window, op, &code)) return false;
  *name = kind == kSoundSe ? SENameMake(window, code) : VoiceNameMake(window, code);
  return true;
}

// A kind operand: 2 or 3, any other value warns and gives 2.
bool KindGet(plat::Window* window, const ScnOperand& op, int32_t* kind) {
  int32_t k = 0;
  if (!CmdIntGet(window, op, &k)) return false;
  // After the warning the command goes on as a voice, and the function still succeeds.
  if (k != kSoundVoice && k != kSoundSe) {
    CommandWarningBox(window, __LINE__, RangeText());
    k = kSoundVoice;
  }
  *kind = k;
  return true;
}

// Cuts a name to `max` bytes without splitting a double-byte character.
std::string Cut(const std::string& s, size_t max) {
  // The buffer and the limit given to StringCopyLimit both count the terminator: a limit of 63
  // bytes needs a buffer of 64.
  std::vector<char> buf(max + 1);
  StringCopyLimit(buf.data(), s.c_str(), max + 1);
  return buf.data();
}

// Reads and clears the pending sound in one locked step, so it goes with one output only. The
// message layer's own flag is cleared under the same lock to keep the two in step.
MessagePendingSound PendingTake() {
  std::lock_guard lk(g_mutex);
  MessagePendingSound p = g_pending;
  g_pending = MessagePendingSound{};
  MessageSoundPendingSet(0);
  return p;
}

// Makes a window with the present defaults. The run's window passes handle 0, the create commands
// the handle the script gave.
uint32_t WindowMake(plat::Window* window, uint32_t handle, int32_t tag, int32_t x, int32_t y, int32_t w,
                    int32_t h) {
  return MessageWindowCreate(window, 0x10, handle, tag, g_defaults.textColour, g_defaults.backColour, x, y, w,
                             h, MessageDefaultFontGet(window), g_defaults.backdrop);
}

int CmdOut(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count < 1) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  uint32_t handle = 0;
  if (!WindowOperand(window, count, operands, 2, &handle)) return 0;
  const char* text = CmdStringGet(window, operands[count >= 2 ? 1 : 0]);
  if (!text) return 0;
  const std::string copy = text;  // the data block may move while the output waits
  // Taken only after the text could be read, so a failed operand leaves the sound waiting. It is
  // taken before the window check, so an invalid window uses it up.
  const MessagePendingSound p = PendingTake();
  if (!MessageWindowCheck(window, handle, "MessageOut", __LINE__)) {
    Put(result, 0);
    return 1;
  }
  uint32_t r;
  // With a sound waiting, text and sound go out together; otherwise the text goes out without a
  // sound name.
  if (p.kind != 0 && !p.name.empty())
    r = MessageTextOutLocked(window, handle, p.kind, p.name.c_str(), copy.c_str());
  else
    r = MessageTextOutVoice(window, handle, 1, copy.c_str(), 0, 15, nullptr);
  Put(result, static_cast<int32_t>(r));
  return 1;
}

int CmdOnOffRenew(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  uint32_t handle = 0;
  if (!WindowOperand(window, count, operands, 1, &handle)) return 0;
  const char* name = code == 0x101 ? "MessageOn" : code == 0x102 ? "MessageOff" : "MassagePageRenew";
  // After an invalid window the result is left as it was and the command answers 1.
  if (!MessageWindowCheck(window, handle, name, __LINE__)) return 1;
  if (code == 0x101) {
    Put(result, MessageWindowShow(window, handle) ? 1 : 0);
  } else if (code == 0x102) {
    Put(result, MessageWindowHide(window, handle) ? 1 : 0);
  } else {
    MessagePageClearDraw(window, handle);
    Put(result, static_cast<int32_t>(handle));
  }
  return 1;
}

int CmdMove(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count != 2 && count != 3) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  uint32_t handle = 0;
  if (!WindowOperand(window, count, operands, 3, &handle)) return 0;
  int32_t x = 0, y = 0;
  // The position is always in the last two operands, whether or not a window comes before it.
  if (!CmdIntGet(window, operands[count - 2], &x) || !CmdIntGet(window, operands[count - 1], &y)) return 0;
  if (!MessageWindowCheck(window, handle, "MessageMove", __LINE__)) return 1;
  MessageWindowMove(window, handle, x, y);
  Put(result, static_cast<int32_t>(handle));
  return 1;
}

int CmdSelect(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  // 0x106 has the window in front, which moves the other operands up by one.
  const int32_t first = code == 0x106 ? 1 : 0;
  if (count < 3 + first) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  uint32_t handle = CurrentWindow();
  if (first) {
    int32_t v = 0;
    if (!CmdIntGet(window, operands[0], &v)) return 0;
    handle = static_cast<uint32_t>(v);
  }
  // The question: a string, -1 for none, another number a data offset.
  std::string question;
  bool hasQuestion = false;
  const ScnOperand& q = operands[first];
  if (IsString(q)) {
    const char* s = CmdStringGet(window, q);
    if (!s) return 0;
    question = s;
    hasQuestion = true;
  } else {
    int32_t v = 0;
    if (!CmdIntGet(window, q, &v)) return 0;
    // Any number but -1 is looked up in the scenario's data, and an offset that gives no text ends
    // the command with the scenario error box.
    if (v != -1) {
      const char* s = ScnDataPtr(v);
      if (!s) {
        ScenarioErrorBox(window);
        return 0;
      }
      question = s;
      hasQuestion = true;
    }
  }
  int32_t cancellable = 0;
  if (!CmdIntGet(window, operands[first + 1], &cancellable)) return 0;
  // What is left after the optional window, the question and the cancel operand are the items:
  // 0x106 with six operands gives three, in operands 3 to 5.
  int32_t n = count - (first + 2);
  // More than 32 items are cut to 32 after the warning, and the choice still runs.
  if (n > kChoiceItemsMax - 1) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    n = std::min<int32_t>(n, kChoiceItemsMax);
  }
  // Copies, because the choice waits for the player and the data block may move meanwhile.
  std::vector<std::string> items;
  for (int32_t i = 0; i < n; ++i) {
    const char* s = CmdStringGet(window, operands[first + 2 + i]);
    if (!s) return 0;
    items.emplace_back(s);
  }
  // Comes after all operands were read, so a command that fails on one leaves the sound waiting.
  const MessagePendingSound p = PendingTake();
  // Also the answer when the window is invalid and no choice was shown.
  int32_t r = kChoiceCancelled;
  if (MessageWindowCheck(window, handle, "MessageSelect", __LINE__)) {
    std::vector<const char*> list;
    // These pointers lead into items, which must stay unchanged until the choice returns.
    for (const std::string& s : items) list.push_back(s.c_str());
    const int k = MessageSelectRun(window, handle, handle, p.kind, p.name.c_str(),
                                   hasQuestion ? question.c_str() : nullptr, cancellable,
                                   static_cast<int>(list.size()), list.data());
    // The window counts items from 0 and the script from 1: picking the third gives 2 here and 3
    // to the script. Negative answers pass through unchanged.
    r = k >= 0 ? k + 1 : k;
  }
  plat::TranscriptLine("chose " + std::to_string(r));
  Put(result, r);
  return 1;
}

int CmdWave(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count < 2) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  uint32_t handle = CurrentWindow();
  // The optional operands stand in front: two are name and text, three are kind, name and text,
  // four are window, kind, name and text. The index moves past whichever are present.
  int32_t at = 0;
  if (count >= 4) {
    int32_t v = 0;
    if (!CmdIntGet(window, operands[at++], &v)) return 0;
    handle = static_cast<uint32_t>(v);
  }
  int32_t kind = kSoundVoice;
  if (count >= 3 && !KindGet(window, operands[at++], &kind)) return 0;
  std::string name;
  if (!SoundNameGet(window, operands[at++], kind, &name)) return 0;
  name = Cut(name, kSoundNameMax);
  const char* text = CmdStringGet(window, operands[at]);
  if (!text) return 0;
  const std::string copy = text;
  if (!MessageWindowCheck(window, handle, "MessageWave", __LINE__)) {
    Put(result, 0);
    return 1;
  }
  // Uses the sound named in its own operands; a sound set by 0x108 is left waiting.
  Put(result, static_cast<int32_t>(MessageTextOutLocked(window, handle, kind, name.c_str(), copy.c_str())));
  return 1;
}

int CmdWaveSet(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count < 1) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  int32_t kind = kSoundVoice;
  if (count >= 2 && !KindGet(window, operands[0], &kind)) return 0;
  std::string name;
  if (!SoundNameGet(window, operands[count >= 2 ? 1 : 0], kind, &name)) return 0;
  // A name that is too long is refused, not cut, since a cut name would mean another file. The
  // sound that was waiting is dropped too, so the next text does not play the wrong one.
  if (name.size() > kPendingNameMax) {
    const std::string text =
        StrFormat("%s\n\n[%s]\n\n", Sjis("※格納するファイル名が長すぎます。").c_str(), name.c_str());
    CommandWarningBox(window, __LINE__, text);
    PendingTake();
  } else {
    MessagePendingSoundSet(kind, name);
  }
  Put(result, 0);
  return 1;
}

// Replaces the default font and gives the old cell height as the result. The new font is made
// before anything is given up, so if that fails, the old font and the run's window stay.
int CmdFont(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count < 1) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 1;
  }
  int32_t size = 0;
  if (!CmdIntGet(window, operands[0], &size)) return 0;
  if (size <= 1) {
    CommandWarningBox(window, __LINE__, RangeText());
    size = 2;
  }
  std::string face = Sjis("ＭＳ ゴシック");
  if (count >= 2) {
    const char* s = CmdStringGet(window, operands[1]);
    if (!s) return 0;
    face = s;
  }
  // On first use this makes the standard font. The height is read now because the old font may be
  // freed by the sweep at the end.
  FontRec* old = MessageDefaultFontGet(window);
  const int32_t oldHeight = old ? old->cellHeight : 0;
  plat::FontSpec spec;
  // A negative height asks for the character height without the leading, by the Windows
  // convention. The width is half of it, so size 24 gives -24 and 12, with full-width characters
  // taking two such cells.
  spec.height = -size;
  spec.width = size / 2;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.outPrecision = 2;  // character precision
  spec.clipPrecision = 1;
  spec.quality = 1;  // draft
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = face;
  FontRec* made = nullptr;
  if (!FontCreate(window, &made, spec, size, size)) {
    InternalErrorBox(window, __LINE__, kCommandLayerPath, ResourceText());
    return 0;
  }
  // The run's own window takes the new font: only that window is made again, and it becomes current
  // only when it was current (0x10C may have chosen another).
  if (g_runWindow != 0) {
    const bool wasCurrent = g_current == g_runWindow;
    MessageWindowFree(window, g_runWindow);
    g_runWindow = 0;
    if (wasCurrent) g_current = 0;
    // The new window takes the default place and size, not those the old one had.
    const uint32_t h = MessageWindowCreate(window, 0x10, 0, kMsgTagRun, g_defaults.textColour,
                                           g_defaults.backColour, g_defaults.x, g_defaults.y,
                                           g_defaults.width, g_defaults.height, made, g_defaults.backdrop);
    // The old window is already gone here, so the run goes on without a window of its own and with
    // the old default font.
    if (!h) {
      FontDestroy(&made);
      InternalErrorBox(window, __LINE__, kCommandLayerPath, ResourceText());
      return 0;
    }
    g_runWindow = h;
    if (wasCurrent) g_current = h;
  }
  FontRec* previousOwn = g_ownFont;
  g_ownFont = made;
  g_font = made;
  // Windows made with the old font keep it: an owned old font is kept until no window can use it.
  if (previousOwn) g_retiredFonts.push_back(previousOwn);
  // The run's window already has the new font at this point, so the replaced one is freed now
  // unless another window still uses it.
  RetiredFontsSweep(false);
  Put(result, oldHeight);
  return 1;
}

int CmdAuto(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count != 2) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  int32_t on = 0, value = 0;
  if (!CmdIntGet(window, operands[0], &on) || !CmdIntGet(window, operands[1], &value)) return 0;
  // Only the sign of the first operand counts: any negative value becomes -1, and zero or more
  // becomes 0.
  Put(result, MessageAutoSet(on < 0 ? -1 : 0, value));
  return 1;
}

int CmdCurrent(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  // Without an operand the command only asks for the chosen window. Choosing 0 goes back to the
  // default window.
  const uint32_t old = g_current;
  if (count >= 1) {
    int32_t v = 0;
    if (!CmdIntGet(window, operands[0], &v)) return 0;
    g_current = static_cast<uint32_t>(v);
  }
  Put(result, static_cast<int32_t>(old));
  return 1;
}

int CmdColours(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count != 7 && count != 10) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 1;
  }
  // All operands are read before any is written back, so storing an old value in a variable cannot
  // change a new one.
  int32_t v[10] = {};
  for (int32_t i = 0; i < count; ++i)
    if (!CmdIntGet(window, operands[i], &v[i])) return 0;
  // Writable operands among the first six receive the previous components.
  const uint32_t t = g_defaults.textColour, b = g_defaults.backColour;
  const int32_t old[6] = {static_cast<int32_t>(t & 0xFF),       static_cast<int32_t>(t >> 8 & 0xFF),
                          static_cast<int32_t>(t >> 16 & 0xFF), static_cast<int32_t>(b & 0xFF),
                          static_cast<int32_t>(b >> 8 & 0xFF),  static_cast<int32_t>(b >> 16 & 0xFF)};
  // A failed write ends the command before any default has changed.
  for (int i = 0; i < 6; ++i)
    if (ScnOperandIsWritable(operands[i].code) && !CmdValueSet(window, operands[i], old[i])) return 0;
  // Red goes in the low byte: 255, 128, 0 gives 0x000080FF. Values outside 0 to 255 keep their low
  // eight bits.
  auto ref = [](int32_t r, int32_t g, int32_t bl) {
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
           static_cast<uint32_t>(bl & 0xFF) << 16;
  };
  g_defaults.textColour = ref(v[0], v[1], v[2]);
  g_defaults.backColour = ref(v[3], v[4], v[5]);
  const int32_t mode = v[6];
  // The text and back colours are already set at this point, so a bad mode costs only the
  // backdrop.
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(kBackdropModes))) {
    // No such mode: the backdrop stays as it was.
    CommandWarningBox(window, __LINE__, RangeText());
  } else {
    // With ten operands the last three are added with the first of them highest, the reverse of
    // the colours above: mode 6 with 16, 32, 48 gives 0x01102030.
    uint32_t word = kBackdropModes[mode];
    if (count == 10)
      word |= static_cast<uint32_t>(v[7] & 0xFF) << 16 | static_cast<uint32_t>(v[8] & 0xFF) << 8 |
              static_cast<uint32_t>(v[9] & 0xFF);
    g_defaults.backdrop = static_cast<int32_t>(word);
  }
  Put(result, 0);
  return 1;
}

int CmdCreate(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count != 5) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  int32_t v[5] = {};
  for (int i = 0; i < 5; ++i)
    if (!CmdIntGet(window, operands[i], &v[i])) return 0;
  // The operands are handle, x, y, width and height. The two codes differ only in the tag the
  // window gets.
  const uint32_t h = WindowMake(window, static_cast<uint32_t>(v[0]),
                                code == 0x10E ? kMsgTagCommand : kMsgTagCommand2, v[1], v[2], v[3], v[4]);
  // A window that cannot be made gives a warning and the result 0, and the script goes on.
  if (!h) CommandWarningBox(window, __LINE__, ResourceText());
  Put(result, static_cast<int32_t>(h));
  return 1;
}

int CmdRelease(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count < 1) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  int32_t v = 0;
  if (!CmdIntGet(window, operands[0], &v)) return 0;
  const uint32_t handle = static_cast<uint32_t>(v);
  if (!MessageWindowCheck(window, handle, "MessageRelease", __LINE__)) return 1;
  MessageWindowFree(window, handle);
  if (handle == g_runWindow) g_runWindow = 0;  // never freed twice at the run's end
  Put(result, 0);
  return 1;
}

int CmdTextVars(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  // With no value to store, the command does nothing and leaves the result alone.
  if (count < 2) return 1;
  int32_t first = 0;
  if (!CmdIntGet(window, operands[0], &first)) return 0;
  int32_t r = 1;
  for (int32_t k = 1; k < count; ++k) {
    // The values go into neighbouring variables: first operand 5 with two values sets 5 and 6.
    const int index = first + (k - 1);
    if (code == 0x312) {
      int32_t value = 0;
      if (!CmdIntGet(window, operands[k], &value)) return 0;
      // A refused index only turns the result to 0; the remaining values are still stored.
      if (TextNumVarSet(index, value) < 0) r = 0;
    } else {
      const char* s = CmdStringGet(window, operands[k]);
      if (!s) return 0;
      if (std::strlen(s) > kTextStrVarSize - 1)
        CommandWarningBox(window, __LINE__, Sjis("文字列が長すぎます。"));
      if (TextStrVarSet(index, s) < 0) r = 0;
    }
  }
  Put(result, r);
  return 1;
}

int CmdCursorWarp(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count < 2) return 1;
  int32_t x = 0, y = 0;
  if (!CmdIntGet(window, operands[0], &x) || !CmdIntGet(window, operands[1], &y)) return 0;
  Put(result, CursorWarp(window, x, y));
  return 1;
}

}  // namespace

// Gives the live record and not a copy, so a caller's changes act on the next window made.
MessageWindowDefaults& MessageWindowDefaultsGet() {
  return g_defaults;
}

// The font stays the caller's and must live as long as it is the default. Null makes the next
// MessageDefaultFontGet build the standard one.
void MessageDefaultFontSet(FontRec* font) {
  g_font = font;
}

// Makes a 16-dot fixed-pitch font when none is set and keeps it for later calls; null when it
// cannot be made.
FontRec* MessageDefaultFontGet(plat::Window* window) {
  if (g_font) return g_font;
  plat::FontSpec spec;
  spec.height = -16;
  spec.width = 8;
  spec.weight = 400;
  spec.charSet = plat::kFontCharSetShiftJis;
  spec.outPrecision = 2;
  spec.clipPrecision = 1;
  spec.quality = 1;
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = Sjis("ＭＳ ゴシック");
  FontRec* made = nullptr;
  if (!FontCreate(window, &made, spec, 16, 16)) return nullptr;
  // Reached with a font of its own when the default was set to null from outside; the earlier font
  // is freed before its pointer is replaced.
  if (g_ownFont) FontDestroy(&g_ownFont);
  g_ownFont = made;
  g_font = made;
  return g_font;
}

uint32_t MessageCurrentWindowGet() {
  return CurrentWindow();
}
void MessageCurrentWindowSet(uint32_t handle) {
  g_current = handle;
}

// Gives the window a run writes to, or 0 on failure. When a window already exists, g_runWindow is
// not set, so the run's end does not free a window that the run did not make.
uint32_t MessageRunWindowMake(plat::Window* window) {
  // A run makes a window of its own only when there is neither a current nor a default window.
  if (const uint32_t current = CurrentWindow()) return current;
  const uint32_t h =
      WindowMake(window, 0, kMsgTagRun, g_defaults.x, g_defaults.y, g_defaults.width, g_defaults.height);
  if (!h) return 0;
  g_current = h;
  g_runWindow = h;
  return h;
}

uint32_t MessageRunWindowGet() {
  return g_runWindow;
}

// Frees only a window made for the run and clears the chosen window if it was that one. A second
// call does nothing.
void MessageRunWindowFree(plat::Window* window) {
  if (g_runWindow == 0) return;
  MessageWindowFree(window, g_runWindow);
  if (g_current == g_runWindow) g_current = 0;
  g_runWindow = 0;
}

MessagePendingSound MessagePendingSoundGet() {
  // Gives a copy made under the lock, so kind and name belong together even while a command
  // changes them.
  std::lock_guard lk(g_mutex);
  return g_pending;
}

void MessagePendingSoundSet(int32_t kind, const std::string& name) {
  std::lock_guard lk(g_mutex);
  // A kind without a name, or a name without a kind, counts as no sound and clears what was
  // waiting.
  if (kind == 0 || name.empty()) {
    g_pending = MessagePendingSound{};
    MessageSoundPendingSet(0);
    return;
  }
  g_pending.kind = kind;
  g_pending.name = Cut(name, kPendingNameMax);
  // Set under the same lock as the record, so the message layer's flag matches it.
  MessageSoundPendingSet(1);
}

// Returns to the start state. The run's window is only forgotten here; MessageRunWindowFree is
// what frees it.
void MessageCommandsReset() {
  {
    std::lock_guard lk(g_mutex);
    g_pending = MessagePendingSound{};
  }
  g_defaults = MessageWindowDefaults{};
  g_current = 0;
  g_runWindow = 0;
  // A default font set from outside is kept. One made here is dropped first, so that g_font does
  // not point to a freed font.
  if (g_font == g_ownFont) g_font = nullptr;
  if (g_ownFont) FontDestroy(&g_ownFont);
  // Frees the retired fonts without looking at the windows, so none may draw with them afterwards.
  RetiredFontsSweep(true);
}

void MessageCommandsInstall() {
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, MessageCommand);
  // The message-output layer gets the same handler, so commands it issues itself run through
  // MessageCommand as well.
  MessageOutSoundHandlerSet(MessageCommand);
}

std::span<const ScnCodeInfo> MessageCommandCodeTable() {
  return kCodes;
}

// Tells whether a handle names a live window and reports it under the command's name if not. A
// handle of 0 gets its own report.
bool MessageWindowCheck(plat::Window* window, uint32_t handle, const char* name, int number) {
  if (handle == 0) {
    NullIdReport(name);
    return false;
  }
  const uint32_t index = handle & 0xFFFFu;
  // The top four bits give the kind and the low 16 the slot. The slot must also hold this very
  // handle, so an old handle fails once its slot has been given to another window.
  const bool live = (handle & 0xF0000000u) == kMessageHandleKind && index < kMessageWindowCount &&
                    MessageWindowTableGet().slots[index].handle == handle;
  if (!live) {
    InvalidIdBox(window, name, handle, number);
    return false;
  }
  return true;
}

int MessageCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  switch (code) {
    case 0x100:
      return CmdOut(window, count, operands, result);
    case 0x101:
    case 0x102:
    case 0x103:
      return CmdOnOffRenew(window, code, count, operands, result);
    case 0x104:
      return CmdMove(window, count, operands, result);
    case 0x105:
    case 0x106:
      return CmdSelect(window, code, count, operands, result);
    case 0x107:
      return CmdWave(window, count, operands, result);
    case 0x108:
      return CmdWaveSet(window, count, operands, result);
    case 0x10A:
      return CmdFont(window, count, operands, result);
    case 0x10B:
      return CmdAuto(window, count, operands, result);
    case 0x10C:
      return CmdCurrent(window, count, operands, result);
    case 0x10D:
      return CmdColours(window, count, operands, result);
    case 0x10E:
    case 0x110:
      return CmdCreate(window, code, count, operands, result);
    case 0x10F:
      return CmdRelease(window, count, operands, result);
    case 0x312:
    case 0x313:
      return CmdTextVars(window, code, count, operands, result);
    case 0x314:
      return CmdCursorWarp(window, count, operands, result);
    default:
      // Codes that are not message commands are passed on to the core instructions.
      return ScnCoreExec(window, code, count, operands, result);
  }
}

}  // namespace zek
