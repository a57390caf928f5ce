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

// Decodes the record and operands of the current instruction into `d` (state 1, or its error).
void Decode(scn::DecodedIns& d) {
  const uint8_t* rec = g.code + static_cast<size_t>(g.pc) * 16;
  d.code = static_cast<int32_t>(plat::LoadU32(rec));
  d.count = rec[8];
  d.debug = rec[9];
  d.line = plat::LoadU16(rec + 10);
  const auto mark = g.pool.Mark();
  d.ops = g.pool.Take(d.count);
  if (!d.ops) {
    d.state = kScnErrNoMemory;
    return;
  }
  ScnOperandReset(plat::LoadU32(rec + 4));
  for (int32_t i = 0; i < d.count; ++i) {
    ScnOperand op;
    if (!ScnOperandDecode(&op.code, &op.value)) {
      d.state = g.error;
      d.ops = nullptr;
      g.pool.Rewind(mark);
      return;
    }
    if ((op.code >> 4) >= 12) d.watched = true;
    d.ops[i] = op;
  }
  d.state = 1;
  d.fastKey = d.watched ? scn::kScnNotFast : d.debug;
  // A watched operand's code byte changes with a write, so its instruction keeps the general path.
  if (!d.watched) d.run = scn::CoreHandlerPick(d.code, d.count, d.ops);
}

// One pass of the loop with every step: fetch (decoding on the first visit), source name, host call.
// False when the run stops here.
[[gnu::noinline]] bool StepFull(plat::Window* window) {
  // The decoded table may be remade below, and this pass hands the host no decoded record.
  g.fast = &scn::kNoFastIns;
  if (g.pc < 0 || static_cast<uint32_t>(g.pc) >= g.count) {
    g.error = kScnErrCodeRange;
    scn::HostNote(window, kScnNoteError, kPlaceCodeRange);
    return false;
  }
  g.next = g.pc + 1;
  if (!g.code) {
    g.error = kScnErrNoCode;
    scn::HostNote(window, kScnNoteError, kPlaceNoCode);
    return false;
  }
  if (g.decodedGen != g.codeGen) {
    g.decoded.assign(g.count, scn::DecodedIns{});
    g.pool.Clear();
    g.decodedGen = g.codeGen;
  }
  scn::DecodedIns& d = g.decoded[static_cast<size_t>(g.pc)];
  if (d.state == 0) Decode(d);
  const int32_t code = d.code;
  const int32_t count = d.count;
  g.line = d.line;
  if (d.debug != g.lastDebug) {
    g.lastDebug = d.debug;
    SourceNameSet(d.debug);
  }
  if (d.state != 1) {
    g.error = d.state;
    scn::HostNote(window, kScnNoteError, kPlaceOperand);
    return false;
  }
  // An instruction with a watched operand gets a fresh copy of its operands each time, since a write
  // through one changes the operand's class.
  ScnOperand* ops = d.ops;
  if (d.watched) {
    for (int32_t i = 0; i < count; ++i) g.ops[i] = ops[i];
    ops = g.ops;
  }
  if (g.host(window, code, count, ops, &g.regs[0]) != 1) {
    scn::HostNote(window, kScnNoteError, kPlaceHost);
    return false;
  }
  return !g.endFlag;
}

}  // namespace

// On a cache line of its own, as the core handlers are, so that its loop's placement is fixed.
[[gnu::aligned(64)]] int ScnRun(plat::Window* window, const char* fileName, const char* label,
                                int32_t* exitValue) {
  g.error = 0;
  g.exitValue = -1;
  g.endFlag = 0;
  // A run that never entered its file failed, whatever a host did to the end flag meanwhile.
  bool entered = false;
  if (!g.ready) {
    g.error = kScnErrNotReady;
    scn::HostNote(window, kScnNoteError, kPlaceNotReady);
  } else if (!ScnFileCallJump(window, fileName, label, 0)) {
    scn::HostNote(window, kScnNoteError, kPlaceFileJump);
  } else {
    entered = true;
    g.endFlag = 0;
    // The short path runs an instruction below g.fastLimit (set here after StepFull, cleared by
    // every change of the code block, the decoded table or the end flag) that is decoded without a
    // watched operand and has the debug index StepFull last left (only StepFull changes it while
    // the code block stays): such an instruction runs exactly as StepFull would run it.
    const scn::DecodedIns* table = nullptr;
    int32_t lastDebug = -1;
    g.fastLimit = 0;
    uint32_t pc = static_cast<uint32_t>(g.next);
    // One instruction on the short path: 1 when it ran, 0 when it is not for the short path, -1 when
    // the host failed it.
    auto shortStep = [&]() __attribute__((always_inline))->int {
      if (__builtin_expect(pc >= g.fastLimit, 0)) return 0;
      const scn::DecodedIns* d = table + pc;
      if (__builtin_expect(d->fastKey != lastDebug, 0)) return 0;
      g.pc = static_cast<int32_t>(pc);
      g.next = static_cast<int32_t>(pc + 1);
      g.line = d->line;
      g.fast = d;
      if (__builtin_expect(g.host(window, d->code, d->count, d->ops, &g.regs[0]) != 1, 0)) return -1;
      pc = static_cast<uint32_t>(g.next);
      return 1;
    };
    for (;;) {
      // Four short steps a turn, laid out to fall through: taken branches are what a loop like this
      // pays for, and each step's host call already costs a call and a return.
      int step = shortStep();
      if (__builtin_expect(step == 1, 1)) {
        step = shortStep();
        if (__builtin_expect(step == 1, 1)) {
          step = shortStep();
          if (__builtin_expect(step == 1, 1)) {
            step = shortStep();
            if (__builtin_expect(step == 1, 1)) continue;
          }
        }
      }
      if (step < 0) {
        g.fast = &scn::kNoFastIns;
        scn::HostNote(window, kScnNoteError, kPlaceHost);
        break;
      }
      // An end set by the last instruction cleared g.fastLimit.
      if (g.endFlag) break;
      g.pc = static_cast<int32_t>(pc);
      if (!StepFull(window)) break;
      if (g.code && g.decodedGen == g.codeGen && g.count <= INT32_MAX) {
        table = g.decoded.data();
        lastDebug = g.lastDebug;
        g.fastLimit = g.count;
      } else {
        g.fastLimit = 0;
      }
      pc = static_cast<uint32_t>(g.next);
    }
    g.fast = &scn::kNoFastIns;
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
    result = entered && g.endFlag ? 1 : 0;
    scn::LockRelease();
  }
  g.line = -1;
  g.count = 0;
  scn::CodeChanged();
  g.fileName[0] = '\0';
  g.sourceName[0] = '\0';
  g.timeLow = g.timeHigh = 0;
  if (exitValue) *exitValue = g.exitValue;
  return result;
}

}  // namespace zek
