// Data-path and debug commands 0xA00-0xA02, 0xFFFA-0xFFFF, and the file-time query.
#include "scenario/data_commands.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/file_load.h"
#include "base/file_lock.h"
#include "base/utility.h"
#include "graphics/picture_load.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/memblock_copy.h"
#include "platform/msgbox.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "shell/main_window.h"
#include "shell/startup_config.h"

namespace zek {

namespace {

using plat::Sjis;

// Runs the scenario's data and debug commands: loading blocks, making bitmaps from them, tracing
// and showing values, asking for a number or a file, and ending the run. DataCommandsInstall
// registers DataCommand for each code in this table, and DataCommand checks the operand count
// before it picks a helper. Blocks loaded by 0xA00 are recorded in g_blocks; 0xA01 and 0xA02
// accept only handles found there, and DataCommandsReset frees what is left. FileOpenDebug is a
// separate entry, reached through its own hook.
constexpr ScnCodeInfo kCodes[] = {
    {0xA00, "DataLoad", 2, -1, true},    {0xA01, "DataFree", 1, -1, true},
    {0xA02, "DataBitmap", 2, -1, true},  {0xFFFA, "DebugNumInput", 0, -1, true},
    {0xFFFB, "VersionSet", 1, -1, true}, {0xFFFC, "DataAreaClear", 0, -1, true},
    {0xFFFD, "ExitQuery", 0, -1, true},  {0xFFFE, "DebugPrint", 0, -1, true},
    {0xFFFF, "DebugDisp", 0, -1, true},
};

// Indexed by the 0xA00 kind less 1, in step with ArcSetKind: kind 1 is "SCENARIO", kind 5 is "SE".
constexpr const char* kFolderNames[] = {"SCENARIO", "GRAPHIC", "BGM", "VOICE", "SE"};

// Guards g_blocks; helpers hold it only for the table access, not while a box is open.
std::mutex g_m;
std::set<plat::MemId> g_blocks;  // blocks that 0xA00 gave out
std::string g_version;

bool IsString(const ScnOperand& op) {
  // Operand codes 0x20 to 0x2F count as strings; any other code is read as an integer.
  return (op.code >> 4) == 2;
}

std::string Number(int32_t v) {
  char buf[48];
  // The 0 after "0x" is literal text, so 255 gives "255(0x0FF)" and -1 gives "-1(0x0FFFFFFFF)".
  // The two trailing spaces part neighbouring values.
  std::snprintf(buf, sizeof buf, "%d(0x0%X)  ", v, static_cast<unsigned>(v));
  return buf;
}

// `pattern` must take two strings and an int, in that order: source name, file name, line.
std::string Position(const char* pattern) {
  const char* src = ScnSourceName();
  const char* file = ScnFileName();
  char buf[1200];
  std::snprintf(buf, sizeof buf, pattern, src ? src : "", file ? file : "", ScnSourceLine());
  return buf;
}

int Load(plat::Window* window, ScnOperand* ops, int32_t& out) {
  int32_t kind = 0;
  if (!CmdIntGet(window, ops[0], &kind)) return 0;
  const char* name = CmdStringGet(window, ops[1]);
  if (!name) return 0;
  // A bad kind only warns and gives 0 as the block; the run goes on. The check must come before
  // the kind indexes the folder tables.
  if (kind < 1 || kind > 5) {
    CommandWarningBox(window, __LINE__, RangeText());
    out = 0;
    return 1;
  }
  const ArcSetKind set = static_cast<ArcSetKind>(kind - 1);
  const std::string& loose = StartupConfigGet().looseFolders[set];
  plat::MemId block = 0;
  const int r = FileLoadName(window, &block, nullptr, nullptr, name, ArcSetGet(set),
                             loose.empty() ? nullptr : loose.c_str(), kFolderNames[kind - 1]);
  out = r == 1 ? static_cast<int32_t>(block) : 0;
  // Only a recorded handle can later be freed or made into a bitmap by a command.
  if (r == 1 && block) {
    std::lock_guard lk(g_m);
    g_blocks.insert(block);
  }
  // The loader's own answer goes back to the machine, so a 0 here stops the run, unlike a bad
  // kind.
  return r;
}

// Takes a block out of the table; false (and the handle warning) for one 0xA00 did not give out.
bool BlockKnown(plat::Window* window, plat::MemId block) {
  // Only looks the handle up. The entry stays, because Bitmap goes on using the block; Free erases
  // it itself.
  bool known;
  {
    std::lock_guard lk(g_m);
    known = g_blocks.count(block) != 0;
  }
  if (!known) CommandWarningBox(window, __LINE__, Sjis("ハンドル操作でエラーが起こりました。"));
  return known;
}

int Free(plat::Window* window, ScnOperand* ops, int32_t& out) {
  int32_t h = 0;
  if (!CmdIntGet(window, ops[0], &h)) return 0;
  // The result is 0 whether or not the block was known; an unknown handle warns and lets the run
  // go on.
  out = 0;
  const plat::MemId block = static_cast<plat::MemId>(h);
  if (!BlockKnown(window, block)) return 1;
  {
    std::lock_guard lk(g_m);
    // The entry goes before the memory, so DataBlockIsLive does not report a block that has been
    // freed and DataCommandsReset does not free it again.
    g_blocks.erase(block);
  }
  GlobalMemFree(block);
  return 1;
}

int Bitmap(plat::Window* window, ScnOperand* ops, int32_t& out) {
  int32_t h = 0, size = 0;
  if (!CmdIntGet(window, ops[0], &h) || !CmdIntGet(window, ops[1], &size)) return 0;
  // Stays 0 on each early way out below, so the scenario sees 0 when no bitmap was made.
  out = 0;
  const plat::MemId block = static_cast<plat::MemId>(h);
  if (!BlockKnown(window, block)) return 1;
  const uint8_t* p = plat::MemLock(block);
  if (!p) {
    CommandWarningBox(window, __LINE__, Sjis("ハンドル操作でエラーが起こりました。"));
    return 1;
  }
  // The size given may not exceed the block's.
  const size_t have = plat::MemSize(block);
  // A size of 5000 for a 4096-byte block becomes 4096; a negative one becomes 0 before the cast
  // could turn it into a huge count.
  const size_t n = size < 0 ? 0 : std::min(static_cast<size_t>(size), have);
  out = static_cast<int32_t>(BitmapSlotCreatePacked(window, 0, 0, 4, p, n, 0));
  plat::MemUnlock(block);
  return 1;
}

// Lets DebugFormat fetch operands through plain callbacks. Index 0 is the operand after the
// format, as `ops` is set one past it.
struct OperandCtx {
  plat::Window* window;
  ScnOperand* ops;  // the arguments after the format
};
bool CtxInt(void* c, int i, int32_t* v) {
  auto* x = static_cast<OperandCtx*>(c);
  // On a failed read the error box has been shown already; false makes DebugFormat give up and the
  // command return 0.
  return CmdIntGet(x->window, x->ops[i], v);
}
bool CtxStr(void* c, int i, std::string* v) {
  auto* x = static_cast<OperandCtx*>(c);
  const char* s = CmdStringGet(x->window, x->ops[i]);
  if (!s) return false;
  v->assign(s);
  return true;
}

int DebugPrint(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  // Set before the mode test, so the scenario gets the same result with debug mode off. In that
  // case no operand is read at all.
  out = count;
  if (!(Engine().flags.load() & kEngineDebugMode)) return 1;
  std::string line = Position("FILE %s(%s)%5d:");
  if (count == 0) {
    line += "(Nothing)";
  } else if (IsString(ops[0])) {
    // A string in first place is taken as a format even when it stands alone, so its percent signs
    // are interpreted. With a number first, the operands are simply joined: 5 and "ab" give
    // "5(0x05)  ab".
    const char* format = CmdStringGet(window, ops[0]);
    if (!format) return 0;
    OperandCtx ctx{window, ops + 1};
    FormatArgs args;
    // At most 15 arguments follow the format; conversions beyond them stay in the line as written.
    args.count = std::min(count - 1, 15);
    args.intArg = CtxInt;
    args.strArg = CtxStr;
    args.ctx = &ctx;
    std::string text;
    if (!DebugFormat(format, args, &text)) return 0;
    line += text;
  } else {
    for (int32_t i = 0; i < count; ++i) {
      if (IsString(ops[i])) {
        const char* s = CmdStringGet(window, ops[i]);
        if (!s) return 0;
        line += s;
      } else {
        int32_t v = 0;
        if (!CmdIntGet(window, ops[i], &v)) return 0;
        line += Number(v);
      }
    }
  }
  DebugTrace(line);
  return 1;
}

// Unlike DebugPrint, this does not test the debug mode flag, so the box appears in either mode.
// Strings are quoted to tell them from numbers.
int DebugDisp(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) text += "\n,";
    if (IsString(ops[i])) {
      const char* s = CmdStringGet(window, ops[i]);
      if (!s) return 0;
      text += '"';
      text += s;
      text += '"';
    } else {
      int32_t v = 0;
      if (!CmdIntGet(window, ops[i], &v)) return 0;
      text += Number(v);
    }
  }
  text += Position("\n\n\nFILE %s(%s)\nLINE %d");
  plat::BoxSpec spec;
  spec.owner = window;
  spec.textSjis = text;
  spec.titleSjis = AppTitle() + " DebugDisp";
  spec.icon = plat::BoxIcon::Info;
  plat::BoxShow(spec);
  out = count;
  return 1;
}

int DataAreaClear(plat::Window* window) {
  // Held from fetching the pointer until the clearing is done. Both ways out must unlock, and the
  // failing one does so before its box opens, so the lock is not held while the user reads.
  const uint32_t wait = ScnLock();
  uint8_t* data = ScnDataBlock();
  if (!data) {
    ScnUnlock(wait);
    CommandWarningBox(window, __LINE__, Sjis("※データエリアを取得できませんでした。"));
    return 0;
  }
  // Clears only the first ScnCommonSize() bytes, counted from the block's start.
  std::memset(data, 0, ScnCommonSize());
  ScnUnlock(wait);
  return 1;
}

// Number input (dialog 700): the value, the minimum and the maximum.
struct NumberInputState {
  int32_t value = 0, low = -32768, high = 32767;
};
// Carries values between NumberInput and NumberInputProc: filled before the dialog runs, and
// `value` changes only when OK is accepted.
NumberInputState g_number;

constexpr int kNumberDialog = 700, kNumberEdit = 710, kNumberUpDown = 711;

intptr_t NumberInputProc(plat::Window* dlg, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  plat::Dialog* d = plat::DialogOf(dlg);
  if (!d) return 0;
  switch (msg) {
    case plat::kDlgInit:
      // When low is not below high there is no range: neither this nor the check under OK applies.
      if (g_number.low < g_number.high) d->RangeSet(kNumberUpDown, g_number.low, g_number.high);
      d->PosSet(kNumberUpDown, g_number.value);
      d->TextSet(kNumberEdit, std::to_string(g_number.value));
      d->Centre();
      return 1;
    case plat::kDlgVScroll:
    case plat::kDlgHScroll:
      if (lParam == kNumberUpDown) d->TextSet(kNumberEdit, std::to_string(d->PosGet(kNumberUpDown)));
      return 1;
    case plat::kDlgCommand: {
      const int id = static_cast<int>(wParam & 0xFFFF);
      if (id == plat::kDlgCancel) {
        // Leaves g_number.value as it was; NumberInput then answers with the starting value.
        d->End(0);
        return 1;
      }
      if (id != plat::kDlgOk) return 0;
      const std::string text = d->TextGet(kNumberEdit);
      int32_t v = 0;
      if (!NumberParse(text.c_str(), &v)) return 1;  // no number: the dialog stays open
      if (g_number.low < g_number.high && (v < g_number.low || v > g_number.high)) {
        // An out-of-range number is corrected and shown, but the dialog stays open for a second
        // OK. With a range of 1 to 10, typing 50 puts 10 in the field, and the next OK returns 10.
        v = v < g_number.low ? g_number.low : g_number.high;
        d->TextSet(kNumberEdit, std::to_string(v));
        d->PosSet(kNumberUpDown, v);
        return 1;
      }
      g_number.value = v;
      d->End(1);
      return 1;
    }
    default:
      return 0;
  }
}

// Must be registered before NumberInput can run dialog 700; DataCommandsInstall does it. The
// up-down limits here match NumberInput's defaults.
void NumberDialogTemplateAdd() {
  plat::DialogTemplate t;
  t.id = kNumberDialog;
  t.width = 220;
  t.height = 90;
  t.controls = {
      {kNumberEdit, plat::CtlKind::Edit, "", 12, 12, 120, 24, 0, 0},
      {kNumberUpDown, plat::CtlKind::UpDown, "", 136, 12, 24, 24, -32768, 32767},
      {plat::kDlgOk, plat::CtlKind::DefButton, "OK", 12, 52, 90, 26, 0, 0},
      {plat::kDlgCancel, plat::CtlKind::Button, "Cancel", 112, 52, 90, 26, 0, 0},
  };
  plat::DialogTemplateAdd(t);
}

int NumberInput(plat::Window* window, int32_t count, ScnOperand* ops, int32_t& out) {
  // Defaults for operands left out, in the order value, minimum, maximum. Operands after the third
  // are ignored.
  int32_t v[3] = {0, -32768, 32767};
  for (int32_t i = 0; i < std::min(count, 3); ++i)
    if (!CmdIntGet(window, ops[i], &v[i])) return 0;
  // Must be filled before the dialog starts, since the procedure reads its starting value and
  // limits from here.
  g_number = {v[0], v[1], v[2]};
  const DialogProc proc = NumberInputProc;
  // Dialogs run on the main thread: from the scene thread through the main window.
  const intptr_t r =
      window && !plat::IsMainThread()
          ? window->Send(plat::EngineMsg(kMsgDialogRun), kNumberDialog, reinterpret_cast<intptr_t>(proc))
          : zek::DialogRun(kNumberDialog, window, 0, proc);
  // The accepted number comes from g_number, where the procedure put it. With any answer but 1,
  // the result is the first operand, or 0 if there was none.
  out = r == 1 ? g_number.value : v[0];
  return 1;
}

// ---- The open-file request in debug mode ----

// ".SEL(text)" (nested parentheses counted, double-byte characters whole) gives `text` as the
// suggestion, ".SELECT" an empty one; any case. False for any other name.
bool SelectName(const std::string& name, std::string* suggestion) {
  // Used for comparing only; the suggestion is copied from `name` with its case kept.
  auto upper = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  };
  if (name.size() >= 7 && upper(name) == ".SELECT") {
    suggestion->clear();
    return true;
  }
  if (name.size() < 5 || upper(name.substr(0, 5)) != ".SEL(") return false;
  // Starts at 1 for the parenthesis in ".SEL(". Thus ".SEL(a(b)c)d" gives "a(b)c": the inner pair
  // is kept, and the outer one ends the text. Without a closing parenthesis the rest of the name
  // is taken.
  int depth = 1;
  std::string out;
  for (size_t i = 5; i < name.size() && out.size() < 510; ++i) {
    // Copying both bytes together also keeps the length limit from cutting a character in half.
    if (plat::SjisIsLead(name[i]) && i + 1 < name.size()) {
      out.append(name, i, 2);
      ++i;
      continue;
    }
    if (name[i] == '(') ++depth;
    if (name[i] == ')' && --depth == 0) break;
    out.push_back(name[i]);
  }
  *suggestion = out;
  return true;
}

// The suggestion as a name inside the loose folder: a drive letter is warned about and dropped, a name
// without extension gets ".EX2", a folder that climbs out (or is absolute) is dropped.
std::string SuggestionClean(plat::Window* window, std::string s) {
  // "C:\sub\a" warns, loses "C:" here and the leading separator below, and ends as "sub\a.EX2".
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    char buf[700];
    std::snprintf(buf, sizeof buf,
                  Sjis("シナリオファイルの指定でドライブ文字は無視されます。\n\n[%s]\n\n").c_str(),
                  s.c_str());
    CommandWarningBox(window, __LINE__, buf);
    s.erase(0, 2);
  }
  while (!s.empty() && (s[0] == '\\' || s[0] == '/')) s.erase(0, 1);
  size_t slash = std::string::npos;
  bool climbs = false;
  // Runs one step past the last byte so that the final component is compared with ".." too.
  for (size_t i = 0, start = 0; i <= s.size(); ++i) {
    // The second byte of a Shift-JIS character can equal a backslash, so it must be skipped or it
    // would split the name.
    if (i < s.size() && plat::SjisIsLead(s[i]) && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (i == s.size() || s[i] == '\\' || s[i] == '/') {
      if (s.compare(start, i - start, "..") == 0) climbs = true;
      if (i < s.size()) slash = i;
      start = i + 1;
    }
  }
  // One ".." drops the whole folder part, not just that step: "..\x\a" becomes "a", then "a.EX2".
  if (climbs && slash != std::string::npos) s.erase(0, slash + 1);
  // After the erase the old `slash` no longer fits the string, so the search starts at 0.
  // Otherwise it starts after the last separator, so the dot in "v1.0\a" does not count as an
  // extension.
  const size_t base = slash == std::string::npos || climbs ? 0 : slash + 1;
  if (!s.empty() && s.find('.', base) == std::string::npos) s += ".EX2";
  return s;
}

// Reads the chosen file whole under the file-access lock; read errors offer Retry.
bool ChosenRead(plat::Window* window, const plat::fs::path& path, std::vector<uint8_t>* bytes) {
  for (;;) {
    const uint32_t wait = WaveFileLock();
    const bool ok = plat::FileReadAll(path, *bytes);
    // Released before the error box, so other users of the lock need not wait for the answer. Each
    // retry takes it again.
    WaveFileUnlock(wait);
    if (ok) return true;
    const std::string shown = plat::Utf8ToSjis(path.string()).value_or(path.string());
    if (!ErrorBoxFile(window, ErrorText(kErrFileRead), shown, "", 0, 0, 0)) return false;
  }
}

int RequestFill(ScnFileRequest* req, const std::vector<uint8_t>& bytes, uint64_t time,
                const std::string& name) {
  // The request receives a memory block of its own; `bytes` can go once this returns. If the
  // allocation fails, the request is left untouched.
  const plat::MemId block = plat::MemAllocCopy(bytes.data(), bytes.size());
  if (!block) return 0;
  req->block = block;
  // The 64-bit time is split in halves: 0x100000002 gives low 2 and high 1.
  req->timeLow = static_cast<uint32_t>(time);
  req->timeHigh = static_cast<uint32_t>(time >> 32);
  // Zeroing first and copying at most size - 1 bytes keeps the name terminated; a longer name is
  // cut.
  std::memset(req->name, 0, sizeof req->name);
  std::memcpy(req->name, name.data(), std::min(name.size(), sizeof req->name - 1));
  return 1;
}

int SourceLoad(plat::Window* window, ScenarioFileSource* source, const std::string& name,
               ScnFileRequest* req) {
  if (!source || name.empty()) return 0;
  plat::MemId block = 0;
  uint32_t low = 0, high = 0;
  // The request is written only after a successful load with a block, so FileOpenDebug can still
  // use it after a failure.
  if (source->Load(window, name.c_str(), &block, &low, &high) != 1 || block == 0) return 0;
  req->block = block;
  req->timeLow = low;
  req->timeHigh = high;
  std::memset(req->name, 0, sizeof req->name);
  std::memcpy(req->name, name.data(), std::min(name.size(), sizeof req->name - 1));
  return 1;
}

int FileOpenDebug(plat::Window* window, ScenarioFileSource* source, ScnFileRequest* req) {
  // The length is bounded by the field, so a name without a terminator is not read past it.
  const std::string name(req->name, strnlen(req->name, sizeof req->name - 1));
  std::string suggestion;
  const bool select = SelectName(name, &suggestion);
  if (!select) {
    // An ordinary name is tried at the source first, and the dialog opens only if that fails. A
    // ".SEL" form goes straight to the dialog.
    if (SourceLoad(window, source, name, req)) return 1;
    suggestion = name;
  }
  const std::string& loose = StartupConfigGet().looseFolders[kArcSetScenario];
  // Kept apart from the cleaned suggestion: the packs are searched with the folder and spelling
  // that were asked for.
  const std::string archived = suggestion;  // the name to look for in the packs
  plat::FileDialogSpec spec;
  spec.owner = window;
  spec.titleSjis = "File Select";
  spec.filterSjis = Sjis("シナリオファイル (*.EX2)");
  spec.folder = loose;
  spec.extension = ".EX2";
  spec.suggestedSjis = SuggestionClean(window, suggestion);
  // Left when a file is chosen, when no dialog can be shown, when the archived file loads, or when
  // the user agrees to quit. Answering No to quitting opens the dialog again.
  for (;;) {
    plat::fs::path chosen;
    const plat::FileDialogResult r = plat::FileDialogRun(spec, &chosen);
    if (r == plat::FileDialogResult::Chosen) {
      std::vector<uint8_t> bytes;
      // Reached with false once the user declines to retry; the request then fails without going
      // back to the dialog.
      if (!ChosenRead(window, chosen, &bytes)) return 0;
      std::error_code ec;
      // The name is stored relative to the loose folder; if that cannot be worked out, the full
      // path is used.
      std::string stored = plat::fs::relative(chosen, spec.folder, ec).generic_string();
      if (ec || stored.empty()) stored = chosen.generic_string();
      stored = plat::Utf8ToSjis(stored).value_or(stored);
      // Replacing byte by byte works on Shift-JIS text because '/' lies below the range of second
      // bytes.
      for (char& c : stored)
        if (c == '/') c = '\\';
      return RequestFill(req, bytes, plat::FileTimeGet(chosen), stored);
    }
    if (r == plat::FileDialogResult::Unavailable) return 0;  // nobody to ask: the run cannot go on
    // No file chosen: the archived file, when there is one, may be run instead.
    ArcSet* set = ArcSetGet(kArcSetScenario);
    plat::BoxSpec box;
    box.owner = window;
    box.titleSjis = AppTitle();
    box.buttons = plat::BoxButtons::YesNo;
    box.icon = plat::BoxIcon::Question;
    box.defaultButton = 1;
    // A silent existence test first, so the question is put only when the packs hold the file.
    if (!archived.empty() && FileLoad(window, kFileLoadExistence | kFileLoadSilent, nullptr, nullptr, nullptr,
                                      nullptr, archived, ".EX2", set, nullptr, "SCENARIO")) {
      box.textSjis = Sjis("\n書庫内のシナリオファイルを実行しますか？\n\n");
      if (plat::BoxShow(box) == plat::BoxAnswer::Yes) {
        DataFileSource packs(set, "");
        if (SourceLoad(window, &packs, archived, req)) return 1;
      }
    }
    box.textSjis = Sjis(
        "\nシナリオファイルを読み込めないと\nアプリケーションの続行が出来なくなります。\n\n終了してよろしいで"
        "すか\n\n");
    if (plat::BoxShow(box) == plat::BoxAnswer::Yes) return 0;
  }
}
}  // namespace

bool DebugFormat(std::string_view f, const FormatArgs& args, std::string* out) {
  out->clear();
  int next = 0;
  size_t i = 0;
  while (i < f.size()) {
    if (f[i] != '%') {
      // A double-byte character is copied whole, so its trail byte is never read as a '%'.
      const size_t n = plat::SjisIsLead(f[i]) && i + 1 < f.size() ? 2 : 1;
      out->append(f.substr(i, n));
      i += n;
      continue;
    }
    // Remembers where the conversion began, so a rejected one can be copied back as it stood.
    const size_t start = i++;
    if (i < f.size() && f[i] == '%') {
      out->push_back('%');
      ++i;
      continue;
    }
    // The conversion is rebuilt piece by piece, so snprintf gets only flags, digits and a letter
    // accepted here, with an argument of the matching type.
    std::string spec = "%";
    while (i < f.size() && std::strchr("-+ #0", f[i]) && spec.size() < 8) spec.push_back(f[i++]);
    int digits = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9' && digits < 3) spec.push_back(f[i++]), ++digits;
    // A fourth digit rejects the conversion, which holds width and precision to 999 each.
    bool ok = !(i < f.size() && f[i] >= '0' && f[i] <= '9');
    if (ok && i < f.size() && f[i] == '.') {
      spec.push_back(f[i++]);
      digits = 0;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9' && digits < 3) spec.push_back(f[i++]), ++digits;
      ok = !(i < f.size() && f[i] >= '0' && f[i] <= '9');
    }
    const char conv = i < f.size() ? f[i] : '\0';
    // The character that stopped the scan is not consumed; the main loop handles it next. So "%5q"
    // comes out unchanged, while in "%5%d" the "%5" stays and "%d" is still converted.
    if (!ok || !conv || !std::strchr("diuxXcs", conv) || next >= args.count) {
      // Not a conversion we take (or no argument left): the text stands as written.
      out->append(f.substr(start, i - start));
      continue;
    }
    ++i;
    spec.push_back(conv);
    // Room for the widest field, 999, and for a string cut to 1000 bytes, plus sign, prefix and
    // terminator.
    std::vector<char> buf(1100);
    if (conv == 's') {
      std::string s;
      // A failed read ends the whole format; `out` then holds only the text built so far.
      if (!args.strArg || !args.strArg(args.ctx, next++, &s)) return false;
      if (s.size() > 1000) s.resize(1000);
      std::snprintf(buf.data(), buf.size(), spec.c_str(), s.c_str());
    } else {
      int32_t v = 0;
      if (!args.intArg || !args.intArg(args.ctx, next++, &v)) return false;
      // Only the low byte is used: 0x141 prints as "A". A zero byte adds nothing, as the buffer is
      // appended as a C string.
      if (conv == 'c')
        std::snprintf(buf.data(), buf.size(), spec.c_str(), static_cast<int>(static_cast<unsigned char>(v)));
      else if (conv == 'd' || conv == 'i')
        std::snprintf(buf.data(), buf.size(), spec.c_str(), static_cast<int>(v));
      else
        std::snprintf(buf.data(), buf.size(), spec.c_str(), static_cast<unsigned>(v));
    }
    out->append(buf.data());
  }
  return true;
}

std::span<const ScnCodeInfo> DataCommandCodeTable() {
  return kCodes;
}

void DataCommandsInstall() {
  // Every code shares DataCommand, so a new command needs both a table row and a case in its
  // switch; without the case it falls through to ScnCoreExec.
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, DataCommand);
  FileOpenDebugHookSet(FileOpenDebug);
  NumberDialogTemplateAdd();
}

void DataCommandsReset() {
  std::lock_guard lk(g_m);
  // Frees the blocks the scenario never gave back. Clearing the set afterwards makes their old
  // handles fail the lookup.
  for (plat::MemId b : g_blocks) plat::MemFree(b);
  g_blocks.clear();
  g_version.clear();
}

const std::string& VersionTextGet() {
  return g_version;
}

bool DataBlockIsLive(plat::MemId block) {
  std::lock_guard lk(g_m);
  // True from the time 0xA00 records the block until 0xA01 or a reset removes it.
  return g_blocks.count(block) != 0;
}

int ScenarioFileTimeGet(const std::filesystem::path& path, uint64_t* time) {
  // With an error code passed in, a bad path answers 0 instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  const uint64_t t = plat::FileTimeGet(path);
  // A time of 0 counts as failure, and `time` is written only on success; it may be null.
  if (t == 0) return 0;
  if (time) *time = t;
  return 1;
}

int DataCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  const ScnCodeInfo* info = ScnCodeFind(kCodes, code);
  if (!info) return ScnCoreExec(window, code, count, ops, result);
  int32_t scratch = 0;
  // Helpers can write their result without a test, even when the caller passed no slot.
  int32_t& out = result ? *result : scratch;
  // The helpers index `ops` up to the table's minimum without checking, so this must come first.
  if (count < info->minCount) return 0;
  switch (code) {
    case 0xA00:
      return Load(window, ops, out);
    case 0xA01:
      return Free(window, ops, out);
    case 0xA02:
      return Bitmap(window, ops, out);
    case 0xFFFA:
      return NumberInput(window, count, ops, out);
    case 0xFFFB: {
      const char* s = CmdStringGet(window, ops[0]);
      if (!s) return 0;
      // Copies at most 255 bytes, so the version text does not depend on the operand's storage.
      g_version.assign(s, strnlen(s, 255));
      out = 1;
      return 1;
    }
    case 0xFFFC:
      return DataAreaClear(window);
    case 0xFFFD: {
      // Without a window nobody can confirm, so the answer is 0 and the run goes on.
      const intptr_t yes = window ? window->Send(plat::EngineMsg(kMsgExitConfirm), 0, 0) : 0;
      out = yes == 1 ? 1 : 0;
      if (yes == 1) {
        int32_t r = 0;
        // Ending the run uses its own result slot, so `out` keeps the 1 that reports the
        // confirmation.
        return ScnHostCall(window, kScnEnd, 0, nullptr, &r);
      }
      return 1;
    }
    case 0xFFFE:
      return DebugPrint(window, count, ops, out);
    case 0xFFFF:
      return DebugDisp(window, count, ops, out);
    default:
      return ScnCoreExec(window, code, count, ops, result);
  }
}

}  // namespace zek
