// The scenario machine's state, shared by the machine's own sources (not for command handlers).
#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/sync.h"
#include "scenario/scn_machine.h"

namespace zek::scn {

/// Operand byte reader: a kept little-endian word and how many of its bytes are still unused.
struct OperandReader {
  uint32_t pos = 0;   // byte offset of the next word in the code block
  uint32_t kept = 0;  // the kept word, its unused bytes in the low end
  uint32_t left = 0;  // unused bytes in `kept` (0-4)
};

/// DecodedIns::fastKey of an instruction that the run loop's short path may not run.
inline constexpr int32_t kScnNotFast = INT32_MIN;

/// A core instruction's handler (the host callback's form).
using CoreHandler = int (*)(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops,
                            int32_t* result);
/// The general core dispatch: the handler of `code` by the table, taking any operands.
int CoreDispatch(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result);

/// An instruction of the current file as decoded on its first run: its record fields and operands.
/// Decoding depends only on the code block and the common size, so it is done once per instruction
/// for as long as the file stays current. 32 bytes, so that the run loop finds a record by a shift.
struct DecodedIns {
  ScnOperand* ops = nullptr;  // its operands, in Machine::pool (never written once decoded)
  // The handler chosen at decoding for this code and these operands: one that takes their shape as
  // decoded (register numbers in range, the jump target a code address) without reading their
  // classes again, or CoreDispatch. It checks the code and count it is called with.
  CoreHandler run = &CoreDispatch;
  int32_t code = 0;
  // Its debug file index once decoded without a watched operand, else kScnNotFast: the loop's short
  // path runs it while this equals the last debug index used.
  int32_t fastKey = kScnNotFast;
  uint16_t line = 0;
  uint8_t count = 0;
  uint8_t debug = 0;
  uint8_t state = 0;     // 0 not decoded yet, 1 decoded, else the decoding error
  bool watched = false;  // an operand of a watched class (a write rewrites its code byte)
};
static_assert(sizeof(void*) != 8 || sizeof(DecodedIns) == 32);

/// The record that Machine::fast points at when no decoded record is running: no operands, and the
/// general dispatch.
extern const DecodedIns kNoFastIns;

/// The handler for a core instruction of this code and these decoded operands (CoreDispatch for any
/// shape without a handler of its own).
CoreHandler CoreHandlerPick(int32_t code, int32_t count, const ScnOperand* ops);

/// Storage for decoded operands in fixed chunks, so that an instruction's operands keep their address
/// while more instructions are decoded. Cleared (chunks kept) when the code block changes.
class OperandPool {
 public:
  static constexpr size_t kChunk = 4096;  // operands per chunk (an instruction has at most 255)
  /// Room for `n` operands (n <= 255), contiguous; nullptr when memory runs out.
  ScnOperand* Take(size_t n) {
    if (chunk_ < chunks_.size() && used_ + n + 1 > kChunk) {
      ++chunk_;
      used_ = 0;
    }
    if (chunk_ == chunks_.size()) {
      try {
        chunks_.push_back(std::make_unique<ScnOperand[]>(kChunk));
      } catch (...) {
        return nullptr;
      }
    }
    ScnOperand* p = chunks_[chunk_].get() + used_;
    used_ += n;
    return p;
  }
  /// Where the next Take starts; Rewind(Mark()) gives back what was taken since.
  std::pair<size_t, size_t> Mark() const { return {chunk_, used_}; }
  void Rewind(std::pair<size_t, size_t> m) { std::tie(chunk_, used_) = m; }
  /// Forgets every operand, keeping the chunks for the next file.
  void Clear() { chunk_ = used_ = 0; }
  /// Forgets every operand and frees the chunks.
  void Free() {
    chunks_.clear();
    Clear();
  }

 private:
  std::vector<std::unique_ptr<ScnOperand[]>> chunks_;
  size_t chunk_ = 0;
  size_t used_ = 0;
};

/// The one machine of the process.
struct Machine {
  bool ready = false;
  std::unique_ptr<plat::Mutex> mutex;
  int error = 0;
  ScnHostCallback host = nullptr;
  int32_t instructionSet = -1;

  std::vector<uint8_t> common;  // the common data area
  uint32_t commonSize = 0;

  uint8_t* data = nullptr;  // current data block (the common area when no file is current)
  uint32_t dataSize = 0;
  const uint8_t* code = nullptr;  // current code block, nullptr when none
  uint32_t codeSize = 0;
  uint32_t count = 0;       // current instruction count
  plat::MemId curCode = 0;  // the locked blocks behind `code` and `data`
  plat::MemId curData = 0;
  char fileName[512] = {};
  uint32_t timeLow = 0, timeHigh = 0;
  int32_t major = 0, minor = 0;
  uint32_t flags = 0;
  plat::MemId debug = 0;
  uint32_t debugSize = 0;
  char sourceName[512] = {};
  int32_t lastDebug = -1;
  int32_t line = -1;

  int32_t pc = -1;
  int32_t next = -1;
  int endFlag = 0;  // set through EndFlagSet
  // The run loop's short path runs instructions below this index of the decoded table; 0 whenever
  // the code block, the table or the end flag may have changed (CodeChanged, EndFlagSet).
  uint32_t fastLimit = 0;
  // The decoded record whose operands the run loop is handing to the host right now (kNoFastIns
  // otherwise): ScnCoreExec runs its chosen handler when it is called with those operands.
  const DecodedIns* fast = &kNoFastIns;
  int32_t exitValue = -1;
  int32_t regs[256] = {};

  ScnOperand ops[256];
  OperandReader reader;
  // Changes whenever the code block, the instruction count or the decoded table may have changed.
  uint64_t codeGen = 0;
  uint64_t decodedGen = ~0ull;  // the code block that `decoded` belongs to
  std::vector<DecodedIns> decoded;
  OperandPool pool;
  ScnCallStack stack;
};

extern Machine g;

/// Waits for the machine mutex without a time-out (the machine's own operations).
void LockWait();
/// Releases the machine mutex taken with LockWait.
void LockRelease();
/// Copies the working copy of the common area from the current data block back into the common area.
void CommonCopyBack();
/// Makes the common area the data block again (no file current).
void CommonAsData();
/// The code block, the instruction count or the decoded table may have changed: the run loop's short
/// path stops until the loop has checked them again.
inline void CodeChanged() {
  g.codeGen++;
  g.fastLimit = 0;
  g.fast = &kNoFastIns;
}
/// Sets the end flag (the run loop's short path stops with it).
inline void EndFlagSet() {
  g.endFlag = 1;
  g.fastLimit = 0;
}
/// Sends a host notification with no operands.
int HostNote(plat::Window* window, int32_t code, int32_t count);

/// ScnValueGet with the immediate, register and in-range int classes inline.
[[gnu::always_inline]] inline int ValueGetFast(int32_t* value, const ScnOperand& op) {
  const unsigned cls = op.code >> 4;
  if (cls <= 2) {
    *value = op.value;
    return 1;
  }
  if (cls == 3 && static_cast<uint32_t>(op.value) <= 255) {
    *value = g.regs[op.value];
    return 1;
  }
  if (cls == 6 && g.data && op.value >= 0 && static_cast<uint64_t>(op.value) * 4 + 4 <= g.dataSize) {
    const uint8_t* p = g.data + static_cast<size_t>(op.value) * 4;
    *value = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
    return 1;
  }
  return ScnValueGet(value, op);
}

/// ScnValueSet with the register and in-range int classes inline.
[[gnu::always_inline]] inline int ValueSetFast(plat::Window* window, ScnOperand& op, int32_t value) {
  const unsigned cls = op.code >> 4;
  if (cls == 3 && static_cast<uint32_t>(op.value) <= 255) {
    g.regs[op.value] = value;
    return 1;
  }
  if (cls == 6 && g.data && op.value >= 0 && static_cast<uint64_t>(op.value) * 4 + 4 <= g.dataSize) {
    uint8_t* p = g.data + static_cast<size_t>(op.value) * 4;
    const uint32_t u = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
    return 1;
  }
  return ScnValueSet(window, op, value);
}

}  // namespace zek::scn

namespace zek::scn {

/// Local CALL to `target` (the return position is the next instruction index). 1 or 0 (errors 7, 9).
int LocalCall(int32_t target);
/// RET (61: one frame) and RET out of the file (60), with an optional exit value operand.
int Return(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result);
/// Frees every frame of the machine's stack and makes the common area the data block again.
void StackEmpty();

}  // namespace zek::scn
