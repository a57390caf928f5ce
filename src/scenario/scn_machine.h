// The scenario machine: loads compiled scenario files ("*.EX2") through its host, keeps the common data
// area, the registers and the call stack of frames, decodes operands and runs the core instructions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memblock.h"

namespace plat {
class Window;
}

namespace zek {

// ---------------------------------------------------------------------------------------------------
// Operands and the host callback

/// One decoded operand: a code byte (class in the high nibble, value encoding in the low nibble) and a
/// signed 32-bit value. `ptr` is never set from a file: the engine uses it to pass its own strings
/// (code byte 0x23, `ptr` the NUL-terminated text) and the records of host requests (code byte 0x03).
struct ScnOperand {
  uint8_t code = 0;
  int32_t value = 0;
  void* ptr = nullptr;
};

/// Code byte of an operand that carries the address of one of the engine's own strings in `ptr`.
inline constexpr uint8_t kScnOperandEngineString = 0x23;
/// Code byte of the operand that carries a host request's record in `ptr`.
inline constexpr uint8_t kScnOperandRecord = 0x03;

/// The host callback: (window, code, operand count, operands, result slot) -> 1 when handled, anything
/// else for failure. The machine calls it for every instruction (the run loop passes register r0 as the
/// result slot) and for the requests and notifications below. Every command handler has this form.
/// Handlers read and write operands only through the readers below (ScnValueSet may rewrite a watched
/// operand's code byte); the run loop may hand the same decoded operands to every run of an instruction.
using ScnHostCallback = int (*)(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                                int32_t* result);

/// Host requests and notifications (codes handed to the host callback besides the instructions).
enum ScnHostCode : int32_t {
  /// An error stopped the run: `count` holds the number of the failing place, no operands.
  kScnNoteError = 0x1000000,
  /// The end-of-code marker ran: its own operands and result slot.
  kScnNoteEndOfCode = 0x1000001,
  /// Core instruction 1 (host call): the instruction's operands and result slot.
  kScnNoteHostCall = 0x1000002,
  /// Open a file: one operand (kScnOperandRecord) whose `ptr` is a ScnFileRequest. Answer 1 with a file.
  kScnRequestFile = 0x1000003,
  /// A watched variable was written: one operand, the destination with its class made plain.
  kScnNoteWrite = 0x1000004,
  /// A file became current (one kScnOperandRecord operand whose `ptr` is a ScnFileInfo), or the run
  /// left its files (no operands).
  kScnNoteFileEnter = 0x1000005,
  /// `ScnCoreExec` met a code it does not know: `count` holds the code, no operands.
  kScnNoteUnknown = 0x1000006,
};

/// The record of request kScnRequestFile.
struct ScnFileRequest {
  /// In: the name asked for (NUL-terminated). Out: the name under which the file is kept.
  char name[256] = {};
  /// Out: a movable block holding the whole file; the machine frees it.
  plat::MemId block = 0;
  /// Out: the file's last-write time (low and high words).
  uint32_t timeLow = 0;
  uint32_t timeHigh = 0;
};

/// The record of notification kScnNoteFileEnter.
struct ScnFileInfo {
  char name[256] = {};  // the current file name cut to 255 bytes
  uint32_t timeLow = 0;
  uint32_t timeHigh = 0;
  uint32_t count = 0;  // instruction count
  int32_t mode = 0;    // ScnEntryMode
};

/// How a file became current.
enum ScnEntryMode : int32_t {
  kScnEnterJump = 0,     // first load or file jump
  kScnEnterCall = 1,     // file call
  kScnEnterReturn = 2,   // return into it
  kScnEnterRestore = 3,  // stack restore
};

/// The file request record carried by a host call, or nullptr when the operands carry none.
inline ScnFileRequest* ScnFileRequestOf(int32_t count, ScnOperand* operands) {
  return count == 1 && operands && operands[0].code == kScnOperandRecord
             ? static_cast<ScnFileRequest*>(operands[0].ptr)
             : nullptr;
}
/// The file-enter record carried by notification kScnNoteFileEnter, or nullptr (the run left its files).
inline const ScnFileInfo* ScnFileInfoOf(int32_t count, const ScnOperand* operands) {
  return count == 1 && operands && operands[0].code == kScnOperandRecord
             ? static_cast<const ScnFileInfo*>(operands[0].ptr)
             : nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Core instruction codes

/// The machine's own instruction codes (the host callback sends them back to `ScnCoreExec`).
enum ScnCoreCode : int32_t {
  kScnHlt = 0,
  kScnHost = 1,
  kScnMov = 2,
  kScnSetM1 = 4,
  kScnSet0 = 5,
  kScnFill = 6,
  kScnAdd = 8,
  kScnSub = 9,
  kScnMul = 10,
  kScnDiv = 11,
  kScnMod = 12,
  kScnNeg = 13,
  kScnAnd = 16,
  kScnOr = 17,
  kScnXor = 18,
  kScnNot = 19,
  kScnRol = 24,
  kScnRor = 25,
  kScnShl = 26,
  kScnShr = 27,
  kScnTrue = 32,
  kScnEq = 33,
  kScnGt = 34,
  kScnLt = 35,
  kScnNz = 36,
  kScnTestZ = 39,
  kScnTestNz = 40,
  kScnZ = 43,
  kScnGe = 44,
  kScnLe = 45,
  kScnNe = 46,
  kScnFalse = 47,
  kScnJmp = 48,
  kScnJz = 49,
  kScnJnz = 50,
  kScnCall = 51,
  kScnCallFile = 52,
  kScnCallFile2 = 53,
  kScnJmpFile = 54,
  kScnJmpFile2 = 55,
  kScnRetFile = 60,
  kScnRet = 61,
  kScnEnd = 62,
  kScnNop = 63,
  kScnEndOfCode = 0xFFFFFF,
};

/// True for the codes that `ScnCoreExec` carries out itself (0-63, negatives and the end-of-code marker).
inline bool ScnIsCoreCode(int32_t code) {
  return code < 64 || code == kScnEndOfCode;
}

// ---------------------------------------------------------------------------------------------------
// Errors

/// The machine's error numbers (its last-error word holds one of them; 0 = none).
enum ScnError : int {
  kScnOk = 0,
  kScnErrNotReady = 1,
  kScnErrNoMemory = 2,
  kScnErrMemory = 3,
  kScnErrFileNotFound = 4,
  kScnErrFileBad = 5,
  kScnErrFileChanged = 6,
  kScnErrStackRange = 7,
  kScnErrStackBad = 8,
  kScnErrStackOverflow = 9,
  kScnErrNoLabel = 10,
  kScnErrNoEntry = 11,
  kScnErrCodeRange = 12,
  kScnErrOperandRange = 13,
  kScnErrDataRange = 14,
  kScnErrRegister = 15,
  kScnErrOperandCode = 16,
  kScnErrNoAddress = 17,
  kScnErrOperandCount = 18,
  kScnErrOperandCombination = 19,
  kScnErrHlt = 20,
  kScnErrCallback = 21,
  kScnErrExtended = 22,
  kScnErrDivZero = 23,
  kScnErrNotBuilt = 24,
  kScnErrProgram = 25,
  kScnErrVersion = 26,
  kScnErrResource = 27,
  kScnErrBufferSize = 28,
  kScnErrInstructionSet = 29,
  kScnErrNoCode = 30,
  kScnErrNoData = 31,
};

/// The machine's last error number.
int ScnErrorGet();
/// Sets the machine's error word (command handlers report their own failures through it).
void ScnErrorSet(int error);
/// The Shift-JIS text of an error number; numbers without a text give "※エラーメッセージがありません。[N]".
const char* ScnErrorText(int error);

// ---------------------------------------------------------------------------------------------------
// Frames and the call stack

/// One call-stack frame. A frame with an empty name is a local frame (an in-file CALL); a frame with a
/// name is a file frame and owns its three blocks.
struct ScnFrame {
  uint32_t flags = 0;    // header flags; bit 0 debug block present
  int32_t index = 0;     // top frame: entry or restart position; lower frames: where to resume
  plat::MemId code = 0;  // instruction records and operand bytes
  uint32_t codeSize = 0;
  plat::MemId data = 0;  // common size + the file's data size
  uint32_t dataSize = 0;
  plat::MemId debug = 0;  // debug block (source file names), or 0
  uint32_t debugSize = 0;
  uint32_t timeLow = 0;
  uint32_t timeHigh = 0;
  int32_t major = 0;
  int32_t minor = 0;
  uint32_t count = 0;  // instruction count
  char name[256] = {};
};

/// A call stack: frames 0 to depth (a file call may use frames 0 to depth-1, a local CALL one more).
struct ScnCallStack {
  int32_t top = -1;  // top frame index, -1 when empty
  int32_t depth = 0;
  std::vector<ScnFrame> frames;  // depth + 1 frames
};

/// Size of a stored call-stack image: 12 bytes of header and depth + 1 frames of 308 bytes.
inline constexpr uint32_t ScnStackImageSize(int32_t depth) {
  return static_cast<uint32_t>(depth) * 308u + 320u;
}

// ---------------------------------------------------------------------------------------------------
// Life cycle and state

/// Makes the machine ready (a ready machine is torn down first): the common area of `commonSize` bytes
/// (zeroed), a call stack of `depth`, the required instruction-set version (-1 accepts any file) and the
/// host callback. 1 or 0 (errors 27, 2, 3, 28 for a size out of range).
int ScnInit(int32_t instructionSet, uint32_t commonSize, int32_t depth, ScnHostCallback host);
/// Tears the machine down, with the blocks of the frames still on its stack.
void ScnExit();
/// True while the machine is ready.
bool ScnReady();

/// The common size. 0 when not ready.
uint32_t ScnCommonSize();
/// Current instruction index (-1 before the first).
int32_t ScnPcGet();
/// Next instruction index.
int32_t ScnNextPcGet();
/// Sets the next instruction index (command handlers that jump use ScnHostCall with JMP instead).
void ScnNextPcSet(int32_t index);
/// End flag: 1 once the run has ended.
int ScnEndGet();
/// Exit value of the last run (-1 at the start of a run).
int32_t ScnExitValueGet();

/// The 256 registers r0-r255, shared by all files and never cleared by the machine.
int32_t* ScnRegisters();
/// The common data area (the values that survive a change of file). While a file is current its
/// working copy is the start of the data block; outside callers hold ScnLock while they touch either.
uint8_t* ScnCommonArea();
/// The current data block (the common area itself when no file is current) and its size.
uint8_t* ScnDataBlock();
uint32_t ScnDataSize();
/// The current call stack (read-only view for the debug dialog and tests).
const ScnCallStack& ScnCallStackGet();

/// Scenario position for reports: current file name, current source name (from the debug block) and
/// current source line (-1 when none).
const char* ScnFileName();
const char* ScnSourceName();
int32_t ScnSourceLine();

/// Takes the machine mutex for a caller outside the machine (2000 ms). Answers plat::kWaitDone, or
/// plat::kWaitTimeout (258) on a time-out or when there is no mutex.
uint32_t ScnLock();
/// Releases the mutex unless `waitResult` is the time-out code.
void ScnUnlock(uint32_t waitResult);

// ---------------------------------------------------------------------------------------------------
// Files, calls and the stack

/// Calls (mode 1) or jumps (mode 0) to a file, at `label` or (nullptr) its entry. 1 or 0.
int ScnFileCallJump(plat::Window* window, const char* fileName, const char* label, int mode);
/// Loads a file into `frame`: fresh (reload 0: asks for `name`, finds `label` or the entry) or as a
/// reload (asks for the frame's own name; time and version must be unchanged, else error 6). 1 or 0.
int ScnFileLoad(plat::Window* window, const char* name, ScnFrame& frame, int reload, const char* label);
/// Makes a file frame current (reloading its blocks when missing) and notifies the host. 1 or 0.
int ScnFileEnter(plat::Window* window, ScnFrame& frame, int mode);
/// Frees a frame's blocks; with `zero` the whole frame is cleared, else its fields are kept.
void ScnFrameFree(ScnFrame& frame, int zero);

/// Writes the machine's call stack as its stored image (ScnStackImageSize bytes) into `buffer`.
/// flags bit 1 (2): the top frame keeps the next instruction index instead of the current one; bit 2
/// (4): the block handles are cleared in the image. 1 or 0 (errors 1, 28, 7, 9).
int ScnStackSave(uint8_t* buffer, size_t size, uint32_t flags);
/// Reads a stored image into `out` and reloads every file frame from its name (time and version must be
/// unchanged: error 6). On failure the failing file's name goes to `nameBuffer` (256 bytes, may be
/// nullptr), every block loaded here is freed and 0 is returned. Stored handles are ignored.
int ScnStackReload(plat::Window* window, const uint8_t* image, size_t size, ScnCallStack& out,
                   char* nameBuffer);
/// Makes a reloaded stack the machine's stack: enters its topmost file frame (mode 3) and resumes at its
/// top frame's index. On success the old frames are freed and `stack`'s frames now belong to the
/// machine (`stack` is left empty); on failure the machine's stack stays and `stack` is unchanged.
int ScnStackRestore(plat::Window* window, ScnCallStack& stack);
/// Frees (and zeroes) the blocks of frames 0 to top of a stack that is not the machine's.
void ScnStackFree(ScnCallStack& stack);

// ---------------------------------------------------------------------------------------------------
// Operands

/// Decodes the next operand of the current instruction's operand bytes. 1 or 0 (errors 13, 16).
int ScnOperandDecode(uint8_t* code, int32_t* value);
/// Positions the operand byte reader at `offset` in the current code block and empties its kept word.
void ScnOperandReset(uint32_t offset);
/// The integer an operand stands for. 1 or 0 (errors 14, 15, 16).
int ScnValueGet(int32_t* value, const ScnOperand& operand);
/// Stores into a writable operand (watched classes notify the host after the store). 1 or 0.
int ScnValueSet(plat::Window* window, ScnOperand& operand, int32_t value);
/// 0 for classes 0-2 (numbers, code and data addresses), 1 for the variable classes 3-F.
int ScnOperandIsWritable(uint8_t code);
/// The NUL-terminated string an operand designates, or nullptr (errors 14, 16, 17).
const char* ScnStringGet(const ScnOperand& operand);
/// The address of a NUL-terminated string at `offset` in the data block, or nullptr (error 14).
const char* ScnDataPtr(int32_t offset);
/// Runs an instruction through the whole host chain (NOP answers 1 at once). Handlers jump with it:
/// code 48 and one operand {0x17, target index}.
int ScnHostCall(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);
/// Carries out a core instruction; codes 64-0xFFFFFE go to the host as kScnNoteUnknown; codes from
/// 0x1000000 up do nothing and answer 1. 1 or 0 with the error word set.
int ScnCoreExec(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

// ---------------------------------------------------------------------------------------------------
// Running

/// Runs `fileName` from `label` (nullptr: its entry) until END, a return out of the last frame or the
/// end-of-code marker (1), or an error (0, reported to the host with kScnNoteError). The stack is
/// emptied either way; the exit value goes to `exitValue` (may be nullptr).
int ScnRun(plat::Window* window, const char* fileName, const char* label, int32_t* exitValue);

// ---------------------------------------------------------------------------------------------------
// Helpers

/// Copies `text` into `buffer` of `size` bytes: whole when shorter than `size`, else cut to at most
/// size-1 bytes without splitting a double-byte character, always NUL-terminated.
void StringCopyLimit(char* buffer, const char* text, size_t size);
/// Unlocks a movable block down to lock count 0 and frees it.
void ScnMemFree(plat::MemId block);

}  // namespace zek
