// The scenario machine's state: set-up and tear-down, accessors, the mutex, the error word and texts.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/errors.h"
#include "platform/text.h"
#include "scenario/scn_internal.h"

namespace zek {
namespace scn {

// Owns the one machine object that the run loop, the accessors and the set-up code share. ScnInit
// checks its arguments, builds the mutex, common area and call stack, and sets the ready flag
// last; TearDown undoes this both for ScnExit and for a ScnInit that fails halfway. The accessors
// read and write the object without taking the mutex, so a caller that needs several values to
// agree brackets them with ScnLock and ScnUnlock. Error numbers stay in the object until something
// overwrites them, and ScnErrorText turns them into text.
Machine g;

// Waits without a time limit; with no mutex (before ScnInit or after TearDown) it returns at once
// and nothing is held.
void LockWait() {
  if (g.mutex) g.mutex->Wait(plat::kInfinite);
}

void LockRelease() {
  if (g.mutex) g.mutex->Release();
}

// Does nothing while g.data already points into g.common, or when the data block is smaller than
// the common area, which would make the copy read past its end.
void CommonCopyBack() {
  if (g.data && g.data != g.common.data() && g.dataSize >= g.commonSize)
    std::memcpy(g.common.data(), g.data, g.commonSize);
}

// g.data borrows the vector's storage here, so code that resizes g.common has to call this again.
void CommonAsData() {
  g.data = g.common.empty() ? nullptr : g.common.data();
  g.dataSize = g.commonSize;
  g.curData = 0;
}

// Uses the same callback as instructions, but with null operands and a throwaway result cell, so a
// note cannot overwrite g.regs[0]. Without a host the answer is 0.
int HostNote(plat::Window* window, int32_t code, int32_t count) {
  if (!g.host) return 0;
  int32_t scratch = 0;
  return g.host(window, code, count, nullptr, &scratch);
}

}  // namespace scn

using scn::g;

namespace {

// Largest common size and depth accepted by ScnInit.
constexpr uint32_t kMaxCommonSize = 1u << 24;
constexpr int32_t kMaxDepth = 4096;

// Must cope with a half-built machine, because ScnInit calls it from its failure paths. It leaves
// g.error alone, so the reason set before the call survives.
void TearDown() {
  g.ready = false;
  // The frames' blocks belong to the machine's own stack here, so they go with it.
  for (ScnFrame& f : g.stack.frames) ScnFrameFree(f, 1);
  g.mutex.reset();
  g.stack = ScnCallStack{};
  g.decoded.clear();
  g.pool.Free();
  // All ones differs from any generation normally reached, so the next StepFull finds a mismatch
  // and rebuilds the decoded table.
  g.decodedGen = ~0ull;
  scn::CodeChanged();
  g.common.clear();
  g.common.shrink_to_fit();
  g.commonSize = 0;
  g.data = nullptr;
  g.dataSize = 0;
  g.code = nullptr;
  g.codeSize = 0;
  g.count = 0;
  g.curCode = g.curData = 0;
  g.debug = 0;
  g.debugSize = 0;
  g.host = nullptr;
}

}  // namespace

int ScnErrorGet() {
  return g.error;
}
void ScnErrorSet(int error) {
  g.error = error;
}

const char* ScnErrorText(int error) {
  static const char* const kTexts[32] = {
      "シナリオデコーダーの内部エラーはありません。",
      nullptr,
      nullptr,
      nullptr,
      "シナリオ実行ファイルが見つかりません。",
      "シナリオ実行ファイルが異常です。",
      "シナリオ実行ファイルが更新されています。",
      "Call スタックが範囲外です。",
      "Call スタックが異常です。",
      "Call スタックがオーバーします。",
      "指定されたラベルが見つかりません。",
      "エントリーラベルが存在しません。",
      "コードの読みとり範囲がオーバーしています。",
      "パラメータの読みとり範囲がオーバーしています。",
      "データの読みとり範囲がオーバーしています。",
      "演算スタックがオーバーしています。",
      "オペランドコードが異常です。",
      "データアドレスが決定できません。",
      "処理するパラメータ数が足りません。",
      "操作できないオペランドの組み合わせが存在します。",
      "リザーブ HLT が呼ばれました。",
      "コールバック関数のエラーです。",
      "拡張命令の実行エラーです。",
      "ゼロで除算しようとしています。",
      "※未作成の命令です。",
      nullptr,
      "シナリオ実行ファイルのバージョンが違います。",
      nullptr,
      "※バッファサイズが異常です。",
      "命令セットのバージョンが違います。",
      "※コード領域が失われています。",
      "※データ領域が失われています",
  };
  // These five numbers are the null entries of kTexts from 1 up; their texts come from the shared
  // error table.
  switch (error) {
    case 1:
      return ErrorText(kErrNotInitialised).c_str();
    case 2:
      return ErrorText(kErrNoMemory).c_str();
    case 3:
      return ErrorText(kErrMemory).c_str();
    case 25:
      return ErrorText(kErrProgram).c_str();
    case 27:
      return ErrorText(kErrResource).c_str();
    default:
      break;
  }
  if (error >= 0 && error < 32 && kTexts[error]) return plat::Sjis(kTexts[error]).c_str();
  // Numbers without a text: the text with the number, kept per thread until the next such call.
  thread_local std::string other;
  char num[32];
  std::snprintf(num, sizeof num, "[%d]", error);
  other = plat::Sjis("※エラーメッセージがありません。") + num;
  return other.c_str();
}

// Returns 1, or 0 with the reason in g.error. A machine already set up is torn down before the
// arguments are checked, so a rejected call still loses it. The common size must be a multiple of
// 4: 1024 passes, 1022 does not.
int ScnInit(int32_t instructionSet, uint32_t commonSize, int32_t depth, ScnHostCallback host) {
  if (g.ready) ScnExit();
  g.error = 0;
  if (commonSize == 0 || commonSize > kMaxCommonSize || (commonSize & 3) != 0 || depth < 1 ||
      depth > kMaxDepth) {
    g.error = kScnErrBufferSize;
    return 0;
  }
  try {
    g.mutex = std::make_unique<plat::Mutex>();
  } catch (...) {
    g.error = kScnErrResource;
    TearDown();
    return 0;
  }
  g.mutex->Wait(plat::kInfinite);  // created owned by the caller
  try {
    g.common.assign(commonSize, 0);
    g.stack.top = -1;
    g.stack.depth = depth;
    // One frame more than the depth, since ScnRun accepts a top from -1 (empty) up to and
    // including the depth.
    g.stack.frames.assign(static_cast<size_t>(depth) + 1, ScnFrame{});
  } catch (...) {
    // Released first, because TearDown destroys the mutex.
    g.mutex->Release();
    g.error = kScnErrNoMemory;
    TearDown();
    return 0;
  }
  g.commonSize = commonSize;
  scn::CommonAsData();
  g.code = nullptr;
  g.codeSize = 0;
  g.count = 0;
  scn::CodeChanged();
  g.fileName[0] = g.sourceName[0] = '\0';
  g.line = -1;
  g.lastDebug = -1;
  g.host = host;
  g.mutex->Release();
  g.instructionSet = instructionSet;
  g.pc = g.next = -1;
  g.endFlag = 0;
  g.exitValue = -1;
  g.ready = true;
  return 1;
}

void ScnExit() {
  TearDown();
}

bool ScnReady() {
  return g.ready;
}
uint32_t ScnCommonSize() {
  return g.commonSize;
}
int32_t ScnPcGet() {
  return g.pc;
}
int32_t ScnNextPcGet() {
  return g.next;
}
void ScnNextPcSet(int32_t index) {
  g.next = index;
}
int ScnEndGet() {
  return g.endFlag;
}
int32_t ScnExitValueGet() {
  return g.exitValue;
}
int32_t* ScnRegisters() {
  return g.regs;
}
uint8_t* ScnCommonArea() {
  return g.common.empty() ? nullptr : g.common.data();
}
uint8_t* ScnDataBlock() {
  return g.data;
}
uint32_t ScnDataSize() {
  return g.data ? g.dataSize : 0;
}
const ScnCallStack& ScnCallStackGet() {
  return g.stack;
}
const char* ScnFileName() {
  return g.fileName;
}
const char* ScnSourceName() {
  return g.sourceName;
}
int32_t ScnSourceLine() {
  return g.line;
}

// Gives up after a limited wait, unlike LockWait. The result must be handed to ScnUnlock, which
// releases nothing for a timeout; a missing mutex is reported as one.
uint32_t ScnLock() {
  if (!g.mutex) return plat::kWaitTimeout;
  return g.mutex->Wait(2000);
}

void ScnUnlock(uint32_t waitResult) {
  if (waitResult != plat::kWaitTimeout && g.mutex) g.mutex->Release();
}

// Cuts only between characters. With size 4 and two double-byte characters, the first fits in 2
// bytes, the second would need 4 of the 3 available, so 2 bytes and the terminator are written.
void StringCopyLimit(char* buffer, const char* text, size_t size) {
  if (!buffer || size == 0) return;
  if (!text) {
    buffer[0] = '\0';
    return;
  }
  // Walk character boundaries from the start so that a trail byte is never taken for a lead byte.
  size_t n = 0;
  while (text[n] != '\0') {
    // A lead byte right before the terminator counts as one byte, so the walk cannot step over the
    // end of the text.
    size_t step = (plat::SjisIsLead(text[n]) && text[n + 1] != '\0') ? 2 : 1;
    if (n + step > size - 1) break;
    n += step;
  }
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

void ScnMemFree(plat::MemId block) {
  if (block != 0) plat::MemFreeFully(block);
}

}  // namespace zek
