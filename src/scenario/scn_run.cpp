// The run loop: fetches each instruction record, decodes its operands and hands it to the host, until
// the run ends or fails; then it empties the call stack.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "scenario/scn_internal.h"

namespace zek {

using scn::g;

namespace {

// Places reported with kScnNoteError (the number identifies where the run stopped).
enum RunPlace : int32_t {
  kPlaceNotReady = 1,
  kPlaceFileJump = 2,
  kPlaceCodeRange = 3,
  kPlaceNoCode = 4,
  kPlaceOperand = 5,
  kPlaceHost = 6,
  kPlaceCleanup = 7,
};

// Sets the current source name from the debug block: the name with this index, or empty.
void SourceNameSet(uint32_t index) {
  g.sourceName[0] = '\0';
  if (!g.debug || g.debugSize == 0) return;
  const uint8_t* p = plat::MemLock(g.debug);
  if (!p) return;
  const size_t size = std::min<size_t>(g.debugSize, plat::MemSize(g.debug));
  size_t pos = 0;
  for (uint32_t i = 0; pos < size; ++i) {
    const void* nul = std::memchr(p + pos, 0, size - pos);
    const size_t len = nul ? static_cast<const uint8_t*>(nul) - (p + pos) : size - pos;
    if (i == index) {
      std::string name(reinterpret_cast<const char*>(p + pos), len);
      StringCopyLimit(g.sourceName, name.c_str(), sizeof g.sourceName);
      break;
    }
    pos += len + 1;
  }
  plat::MemUnlock(g.debug);
}

}  // namespace

int ScnRun(plat::Window* window, const char* fileName, const char* label, int32_t* exitValue) {
  g.error = 0;
  g.exitValue = -1;
  // Cleared before the first file is loaded, so that a failed load never reports the last run's end.
  g.endFlag = 0;
  if (!g.ready) {
    g.error = kScnErrNotReady;
    scn::HostNote(window, kScnNoteError, kPlaceNotReady);
  } else if (!ScnFileCallJump(window, fileName, label, 0)) {
    scn::HostNote(window, kScnNoteError, kPlaceFileJump);
  } else {
    g.endFlag = 0;
    for (;;) {
      g.pc = g.next;
      g.next = g.pc + 1;
      if (g.pc < 0 || static_cast<uint32_t>(g.pc) >= g.count) {
        g.error = kScnErrCodeRange;
        scn::HostNote(window, kScnNoteError, kPlaceCodeRange);
        break;
      }
      if (!g.code) {
        g.error = kScnErrNoCode;
        scn::HostNote(window, kScnNoteError, kPlaceNoCode);
        break;
      }
      const uint8_t* rec = g.code + static_cast<size_t>(g.pc) * 16;
      const int32_t code = static_cast<int32_t>(plat::LoadU32(rec));
      const int32_t count = rec[8];
      g.line = plat::LoadU16(rec + 10);
      ScnOperandReset(plat::LoadU32(rec + 4));
      if (rec[9] != g.lastDebug) {
        g.lastDebug = rec[9];
        SourceNameSet(rec[9]);
      }
      bool ok = true;
      for (int32_t i = 0; i < count; ++i) {
        ScnOperand& op = g.ops[i];
        op.ptr = nullptr;
        if (!ScnOperandDecode(&op.code, &op.value)) {
          ok = false;
          break;
        }
      }
      if (!ok) {
        scn::HostNote(window, kScnNoteError, kPlaceOperand);
        break;
      }
      if (g.host(window, code, count, g.ops, &g.regs[0]) != 1) {
        scn::HostNote(window, kScnNoteError, kPlaceHost);
        break;
      }
      if (g.endFlag) break;
    }
  }

  int result = 0;
  if (g.ready) {
    scn::LockWait();
    if (g.stack.top < -1 || g.stack.top > g.stack.depth) {
      g.error = kScnErrStackRange;
      scn::HostNote(window, kScnNoteError, kPlaceCleanup);
    } else {
      scn::StackEmpty();
    }
    result = g.endFlag ? 1 : 0;
    scn::LockRelease();
  }
  g.line = -1;
  g.count = 0;
  g.fileName[0] = '\0';
  g.sourceName[0] = '\0';
  g.timeLow = g.timeHigh = 0;
  if (exitValue) *exitValue = g.exitValue;
  return result;
}

}  // namespace zek
