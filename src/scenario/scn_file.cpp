// Scenario files: the loader that checks a file against its header, entering a file, file calls and
// jumps, local calls and returns, and saving, reloading and restoring the call stack.
#include <cstring>

#include "platform/bytes.h"
#include "platform/text.h"
#include "scenario/scn_internal.h"

namespace zek {

using scn::g;

namespace {

// The header's last field starts at 0x3C and takes 4 bytes, which gives 64. A label entry is 32
// name bytes plus a 4-byte record index. A frame image is 13 four-byte fields plus a 256-byte
// name, 52 + 256 = 308.
constexpr size_t kHeaderSize = 64;
constexpr size_t kLabelSize = 36;
constexpr size_t kFrameImageSize = 308;

// Takes the machine mutex for a scope (no time-out).
struct LockScope {
  // Scopes nest: ScnFileCallJump holds one while ScnFileLoad and ScnFileEnter each take their own,
  // so the same thread must be able to take this mutex again.
  LockScope() { scn::LockWait(); }
  ~LockScope() { scn::LockRelease(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;
};

int Fail(int error) {
  g.error = error;
  return 0;
}

// Frees three blocks and clears their ids.
void BlocksDrop(plat::MemId& a, plat::MemId& b, plat::MemId& c) {
  ScnMemFree(a);
  ScnMemFree(b);
  ScnMemFree(c);
  a = b = c = 0;
}

}  // namespace

// Releases the blocks a frame owns. Where a block is also the current one, the matching fields of
// g are cleared first, so nothing keeps pointing into freed memory and a later CurrentRelease
// skips it. With zero set the whole frame is reset, name included; without it the name, times,
// version and index survive, which a reload depends on.
void ScnFrameFree(ScnFrame& frame, int zero) {
  if (frame.code != 0 && frame.code == g.curCode) {
    g.code = nullptr;
    g.codeSize = 0;
    g.curCode = 0;
    scn::CodeChanged();
  }
  if (frame.data != 0 && frame.data == g.curData) {
    g.data = nullptr;
    g.dataSize = 0;
    g.curData = 0;
  }
  if (frame.debug != 0 && frame.debug == g.debug) {
    g.debug = 0;
    g.debugSize = 0;
  }
  BlocksDrop(frame.code, frame.data, frame.debug);
  if (zero) frame = ScnFrame{};
}

// Fills a frame with its own copies of the code, data and debug areas, but does not make it
// current; ScnFileEnter does that. A fresh load takes the name from the argument and the index
// from the label or the header's entry. A reload takes the name from the frame and keeps its
// index, so execution can go on where it stood. Frame fields are written only after every check
// and allocation has passed; after a failure the frame's block ids are 0.
int ScnFileLoad(plat::Window* window, const char* name, ScnFrame& frame, int reload, const char* label) {
  g.error = 0;
  if (!g.ready) return Fail(kScnErrNotReady);
  LockScope hold;

  ScnFileRequest req;
  if (reload) {
    ScnFrameFree(frame, 0);
    frame.name[sizeof frame.name - 1] = '\0';
    StringCopyLimit(req.name, frame.name, sizeof req.name);
  } else {
    ScnFrameFree(frame, 1);
    // A longer name is cut at a character boundary to fit the request.
    StringCopyLimit(req.name, name ? name : "", sizeof req.name);
  }
  // The label is compared over its first 31 bytes, as the table keeps them.
  char want[32] = {};
  if (label) {
    size_t n = strnlen(label, 31);
    std::memcpy(want, label, n);
  }

  ScnOperand op;
  op.code = kScnOperandRecord;
  op.ptr = &req;
  int32_t scratch = 0;
  // The host supplies the file: it puts a block id into the request and answers 1. Any other
  // answer, or no host, counts as not found, and a block left in the request is still freed.
  int answer = g.host ? g.host(window, kScnRequestFile, 1, &op, &scratch) : 0;
  if (answer != 1) {
    ScnMemFree(req.block);
    return Fail(kScnErrFileNotFound);
  }
  // The host can write to the request, so the name is terminated again before a fresh load copies
  // it into the frame.
  req.name[sizeof req.name - 1] = '\0';
  plat::MemId file = req.block;
  // The file block is freed on every path from here.
  struct FileFree {
    plat::MemId id;
    ~FileFree() { ScnMemFree(id); }
  } fileFree{file};

  // A saved index only makes sense in the same file, so a reload refuses one whose time stamps
  // differ from those in the frame.
  if (reload && (req.timeLow != frame.timeLow || req.timeHigh != frame.timeHigh))
    return Fail(kScnErrFileChanged);
  const uint8_t* bytes = plat::MemLock(file);
  if (!bytes) return Fail(kScnErrMemory);
  const uint64_t size = plat::MemSize(file);
  if (size < kHeaderSize || std::memcmp(bytes, "FZEK_SCN", 8) != 0) return Fail(kScnErrFileBad);
  if (bytes[0x0A] != '2' || bytes[0x0C] != '0') return Fail(kScnErrVersion);
  const int32_t major = bytes[0x0A] - '0';
  const int32_t minor = bytes[0x0C] - '0';
  const uint32_t flags = plat::LoadU32(bytes + 0x10);
  const int32_t entry = static_cast<int32_t>(plat::LoadU32(bytes + 0x14));
  const uint32_t codeOff = plat::LoadU32(bytes + 0x18), codeSize = plat::LoadU32(bytes + 0x1C);
  const uint32_t dataOff = plat::LoadU32(bytes + 0x20), dataSize = plat::LoadU32(bytes + 0x24);
  const uint32_t labelOff = plat::LoadU32(bytes + 0x28), labelCount = plat::LoadU32(bytes + 0x2C);
  const uint32_t debugOff = plat::LoadU32(bytes + 0x30), debugSize = plat::LoadU32(bytes + 0x34);
  const uint32_t count = plat::LoadU32(bytes + 0x38);
  const int32_t isa = static_cast<int32_t>(plat::LoadU32(bytes + 0x3C));
  // A value of -1 on either side matches every instruction set; only two differing real values are
  // refused.
  if (g.instructionSet != -1 && isa != -1 && g.instructionSet != isa) return Fail(kScnErrInstructionSet);
  if (reload && (major != frame.major || minor != frame.minor)) return Fail(kScnErrFileChanged);

  // Every area must lie within the file, and the records within the code area.
  const bool hasDebug = (flags & 1) != 0 && debugSize != 0 && debugOff != 0xFFFFFFFFu;
  // Products and sums are widened to 64 bits so that large header values cannot wrap past the
  // checks. Each record takes 16 bytes, so 10 records need a code area of at least 160. The last
  // test keeps common area plus data within the 32-bit size stored in the frame.
  if (!plat::RangeFits(codeOff, codeSize, size) || !plat::RangeFits(dataOff, dataSize, size) ||
      static_cast<uint64_t>(count) * 16 > codeSize ||
      (labelCount != 0 && !plat::RangeFits(labelOff, static_cast<uint64_t>(labelCount) * kLabelSize, size)) ||
      (hasDebug && !plat::RangeFits(debugOff, debugSize, size)) ||
      static_cast<uint64_t>(dataSize) + g.commonSize > 0xFFFFFFFFu)
    return Fail(kScnErrFileBad);

  plat::MemId code = plat::MemAlloc(codeSize ? codeSize : 1);
  // The data block starts with room for the common area and the file's own data follows it. With a
  // common size of 256 and 1000 bytes of data, the block has 1256 bytes and the file's data starts
  // at 256. ScnFileEnter fills the front part.
  plat::MemId data = plat::MemAlloc(static_cast<size_t>(dataSize) + g.commonSize);
  plat::MemId debug = 0;
  if (!code || !data) {
    BlocksDrop(code, data, debug);
    return Fail(kScnErrNoMemory);
  }

  int32_t index = frame.index;
  if (!reload) {
    if (label) {
      bool found = false;
      // The first matching entry wins. Entry i starts at i * 36 bytes into the table, so entry 5
      // is at 180, with its record index 32 bytes further on.
      for (uint32_t i = 0; i < labelCount && !found; ++i) {
        const uint8_t* e = bytes + labelOff + static_cast<size_t>(i) * kLabelSize;
        char entryName[32];
        std::memcpy(entryName, e, 31);
        entryName[31] = '\0';
        if (std::strcmp(entryName, want) == 0) {
          index = static_cast<int32_t>(plat::LoadU32(e + 32));
          found = true;
        }
      }
      if (!found) {
        BlocksDrop(code, data, debug);
        return Fail(kScnErrNoLabel);
      }
    } else {
      if (entry == -1) {
        BlocksDrop(code, data, debug);
        return Fail(kScnErrNoEntry);
      }
      index = entry;
    }
  }

  uint8_t* c = plat::MemLock(code);
  uint8_t* d = plat::MemLock(data);
  if (!c || !d) {
    BlocksDrop(code, data, debug);
    return Fail(kScnErrMemory);
  }
  std::memcpy(c, bytes + codeOff, codeSize);
  std::memcpy(d + g.commonSize, bytes + dataOff, dataSize);
  plat::MemUnlock(code);
  plat::MemUnlock(data);
  // A file without debug data loads normally with id and size 0, but if the file has some and it
  // cannot be stored, the whole load fails.
  if (hasDebug) {
    debug = plat::MemAlloc(debugSize);
    uint8_t* p = debug ? plat::MemLock(debug) : nullptr;
    if (!p) {
      BlocksDrop(code, data, debug);
      return Fail(kScnErrNoMemory);
    }
    std::memcpy(p, bytes + debugOff, debugSize);
    plat::MemUnlock(debug);
  }

  frame.flags = flags;
  frame.index = index;
  frame.code = code;
  frame.codeSize = codeSize;
  frame.data = data;
  frame.dataSize = dataSize + g.commonSize;
  frame.debug = debug;
  frame.debugSize = hasDebug ? debugSize : 0;
  frame.count = count;
  if (!reload) {
    frame.timeLow = req.timeLow;
    frame.timeHigh = req.timeHigh;
    frame.major = major;
    frame.minor = minor;
    std::memcpy(frame.name, req.name, sizeof frame.name);
  }
  return 1;
}

// Makes a frame's file the current one by pointing g at its blocks and copying the common area in.
// It leaves g.next alone: callers set that from the top frame, which may be a local call lying
// above this file's frame. Callers leaving another file must run CommonCopyBack beforehand,
// because the copy from g.common overwrites the front of the data block.
int ScnFileEnter(plat::Window* window, ScnFrame& frame, int mode) {
  g.error = 0;
  if (!g.ready) return Fail(kScnErrNotReady);
  LockScope hold;
  frame.name[sizeof frame.name - 1] = '\0';
  if (frame.name[0] == '\0') return Fail(kScnErrStackBad);
  // A named frame without blocks is loaded again from its name, keeping its index.
  if (frame.code == 0 || frame.data == 0) {
    if (!ScnFileLoad(window, nullptr, frame, 1, nullptr)) return 0;
  }
  // Lock the new blocks first, so that a failure leaves the current file as it was.
  const bool codeCurrent = frame.code == g.curCode, dataCurrent = frame.data == g.curData;
  // A block that is already current keeps its pointer and is not locked a second time, since
  // CurrentRelease unlocks it just once.
  const uint8_t* c = codeCurrent ? g.code : plat::MemLock(frame.code);
  uint8_t* d = dataCurrent ? g.data : plat::MemLock(frame.data);
  // These size checks also guarantee that the copy of the common area further down stays inside
  // the data block.
  if (!c || !d || plat::MemSize(frame.data) < frame.dataSize || frame.dataSize < g.commonSize ||
      plat::MemSize(frame.code) < frame.codeSize) {
    // Only locks taken in this call are undone; the current file's locks must stay.
    if (c && !codeCurrent) plat::MemUnlock(frame.code);
    if (d && !dataCurrent) plat::MemUnlock(frame.data);
    return Fail(kScnErrMemory);
  }
  g.line = -1;
  g.major = frame.major;
  g.minor = frame.minor;
  g.count = frame.count;
  g.flags = frame.flags;
  g.timeLow = frame.timeLow;
  g.timeHigh = frame.timeHigh;
  g.debug = frame.debug;
  g.debugSize = frame.debugSize;
  g.lastDebug = -1;
  StringCopyLimit(g.fileName, frame.name, sizeof g.fileName);
  StringCopyLimit(g.sourceName, frame.name, sizeof g.sourceName);
  g.code = c;
  scn::CodeChanged();
  g.codeSize = frame.codeSize;
  g.curCode = frame.code;
  g.data = d;
  g.dataSize = frame.dataSize;
  g.curData = frame.data;
  std::memcpy(g.data, g.common.data(), g.commonSize);

  ScnFileInfo info;
  StringCopyLimit(info.name, g.fileName, sizeof info.name);
  info.timeLow = g.timeLow;
  info.timeHigh = g.timeHigh;
  info.count = g.count;
  info.mode = mode;
  ScnOperand op;
  op.code = kScnOperandRecord;
  op.ptr = &info;
  int32_t scratch = 0;
  // The host's answer is ignored, so it cannot refuse the entry at this point.
  if (g.host) g.host(window, kScnNoteFileEnter, 1, &op, &scratch);
  return 1;
}

// Stops using the current blocks without freeing them (the frame keeps them).
static void CurrentRelease() {
  // Either id may already be 0, because ScnFrameFree clears it when it frees a current block.
  if (g.curCode) plat::MemUnlock(g.curCode);
  if (g.curData) plat::MemUnlock(g.curData);
  g.curCode = g.curData = 0;
  g.code = nullptr;
  g.codeSize = 0;
  scn::CodeChanged();
  g.data = nullptr;
  g.dataSize = 0;
}

// Starts another file. Mode 1 is a call, which keeps the caller's frame and pushes a new one;
// other modes jump, replacing the top frame. On an empty stack both simply start frame 0.
int ScnFileCallJump(plat::Window* window, const char* fileName, const char* label, int mode) {
  g.error = 0;
  if (!g.ready) return Fail(kScnErrNotReady);
  LockScope hold;
  // The names may lie in the data block that is about to be released: copy them first.
  char name[256];
  StringCopyLimit(name, fileName ? fileName : "", sizeof name);
  char want[32] = {};
  if (label) std::memcpy(want, label, strnlen(label, 31));

  ScnCallStack& s = g.stack;
  if (s.top < -1 || s.top > s.depth) return Fail(kScnErrStackRange);
  if (s.top == -1) {
    g.data = nullptr;
    g.dataSize = 0;
    s.top = 0;
  } else {
    // With a depth of 8, a file call needs top at 6 or less and so ends at 7 at most, while a jump
    // reuses its frame and is refused only at 8. LocalCall may still push up to 8, the extra entry
    // beyond the depth.
    if (mode == 1 ? s.top + 1 >= s.depth : s.top >= s.depth) return Fail(kScnErrStackOverflow);
    // This must come before the data block is released or freed, while g.data still points at it.
    scn::CommonCopyBack();
    if (mode == 1) {
      // The return point is kept in the caller's own frame, where Return picks it up again.
      s.frames[s.top].index = g.next;
      CurrentRelease();
      s.top++;
    } else {
      // If the top frame belongs to a local call it owns no blocks, and the current ones are those
      // of a file frame below. CurrentRelease then only unlocks them, so that frame can be entered
      // again later.
      ScnFrameFree(s.frames[s.top], 1);
      CurrentRelease();
    }
  }
  ScnFrame& f = s.frames[s.top];
  if (!ScnFileLoad(window, name, f, 0, label ? want : nullptr)) return 0;
  if (!ScnFileEnter(window, f, mode == 1 ? kScnEnterCall : kScnEnterJump)) return 0;
  g.next = f.index;
  return 1;
}

namespace scn {

// Calls within the current file. The new frame has an empty name and no blocks, which is how the
// rest of the code tells it from a file frame. With g.next at 12 and a target of 40, the caller's
// frame stores 12 and execution goes on at 40; Return later puts 12 back into g.next.
int LocalCall(int32_t target) {
  ScnCallStack& s = g.stack;
  if (s.top < 0) return Fail(kScnErrStackRange);
  if (s.top >= s.depth) return Fail(kScnErrStackOverflow);
  s.frames[s.top].index = g.next;
  s.top++;
  s.frames[s.top] = ScnFrame{};
  s.frames[s.top].index = target;
  g.next = target;
  return 1;
}

int Return(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  if (count > 1) return Fail(kScnErrOperandCount);
  int32_t exitValue = -1;
  // The operand is evaluated before the stack or the data block changes, so a failure here leaves
  // both as they were. Without an operand the exit value is -1.
  if (count == 1 && !ScnValueGet(&exitValue, ops[0])) return 0;
  g.exitValue = exitValue;
  if (result) *result = exitValue;
  LockScope hold;
  CommonCopyBack();
  ScnCallStack& s = g.stack;
  if (s.top < 0 || s.top > s.depth) return Fail(kScnErrStackRange);
  // A file return first drops the local calls made inside the file. With top at 3 and frames 2 and
  // 3 unnamed, top falls to 1, and that file frame is then removed like any other.
  if (code == kScnRetFile) {
    while (s.top >= 0 && s.frames[s.top].name[0] == '\0') {
      s.frames[s.top] = ScnFrame{};
      s.top--;
    }
    if (s.top < 0) return Fail(kScnErrStackBad);
  }
  const int32_t removed = s.top;
  const bool removedFile = s.frames[removed].name[0] != '\0';
  // Removing the bottom frame ends the scenario. The host is told before the blocks are freed, and
  // CommonAsData follows CurrentRelease because the latter sets g.data to null.
  if (removed == 0) {
    scn::EndFlagSet();
    HostNote(window, kScnNoteFileEnter, 0);
    ScnFrameFree(s.frames[0], 1);
    CurrentRelease();
    CommonAsData();
    s.top = -1;
    return 1;
  }
  s.top = removed - 1;
  if (removedFile) {
    ScnFrameFree(s.frames[removed], 1);
    // The caller may itself be inside local calls, so the file to enter is the nearest named frame
    // at or below the new top.
    int32_t j = s.top;
    while (j >= 0 && s.frames[j].name[0] == '\0') --j;
    if (j < 0) return Fail(kScnErrStackBad);
    if (!ScnFileEnter(window, s.frames[j], kScnEnterReturn)) return 0;
  } else {
    s.frames[removed] = ScnFrame{};
  }
  // The index comes from the top frame, not from the file frame found above, so a return into a
  // local call resumes inside that call.
  g.next = s.frames[s.top].index;
  return 1;
}

// Drops every frame from the top down without copying the common area back or notifying the host,
// unlike Return.
void StackEmpty() {
  ScnCallStack& s = g.stack;
  for (int32_t i = s.top; i >= 0; --i) ScnFrameFree(s.frames[i], 1);
  CurrentRelease();
  CommonAsData();
  s.top = -1;
}

}  // namespace scn

// Writes a 12-byte head (image size, top, depth) and then all depth + 1 frames, unused ones
// included. A depth of 8 gives 12 + 9 * 308 = 2784 bytes. Block contents are not stored, so
// ScnStackReload fetches them from the files again.
int ScnStackSave(uint8_t* buffer, size_t size, uint32_t flags) {
  g.error = 0;
  if (!g.ready) return Fail(kScnErrNotReady);
  LockScope hold;
  const ScnCallStack& s = g.stack;
  const uint32_t imageSize = ScnStackImageSize(s.depth);
  if (!buffer || size < imageSize) return Fail(kScnErrBufferSize);
  if (s.top < 0) return Fail(kScnErrStackRange);
  if (s.top >= s.depth) return Fail(kScnErrStackOverflow);
  const bool clearHandles = (flags & 4) != 0;
  plat::StoreU32(buffer, imageSize);
  plat::StoreU32(buffer + 4, static_cast<uint32_t>(s.top));
  plat::StoreU32(buffer + 8, static_cast<uint32_t>(s.depth));
  for (int32_t i = 0; i <= s.depth; ++i) {
    const ScnFrame& f = s.frames[i];
    uint8_t* p = buffer + 12 + static_cast<size_t>(i) * kFrameImageSize;
    int32_t index = f.index;
    // The top frame's stored index is out of date while it runs, so its position is taken from g:
    // the next record with flag 2, otherwise the one at g.pc. Lower frames got theirs when they
    // made their call.
    if (i == s.top) index = (flags & 2) ? g.next : g.pc;
    const uint32_t fields[13] = {f.flags,
                                 static_cast<uint32_t>(index),
                                 clearHandles ? 0 : f.code,
                                 f.codeSize,
                                 clearHandles ? 0 : f.data,
                                 f.dataSize,
                                 clearHandles ? 0 : f.debug,
                                 f.debugSize,
                                 f.timeLow,
                                 f.timeHigh,
                                 static_cast<uint32_t>(f.major),
                                 static_cast<uint32_t>(f.minor),
                                 f.count};
    for (int k = 0; k < 13; ++k) plat::StoreU32(p + 4 * k, fields[k]);
    std::memcpy(p + 52, f.name, 256);
  }
  return 1;
}

void ScnStackFree(ScnCallStack& stack) {
  for (ScnFrame& f : stack.frames) ScnFrameFree(f, 1);
}

// Rebuilds a stack from an image made by ScnStackSave, without touching the running one. The work
// is done in a local stack, so out keeps its old content on failure. The size must match exactly
// and the depth must equal that of the running stack; nameBuffer, if given, needs 256 bytes and
// receives the name of the file that failed.
int ScnStackReload(plat::Window* window, const uint8_t* image, size_t size, ScnCallStack& out,
                   char* nameBuffer) {
  g.error = 0;
  if (nameBuffer) nameBuffer[0] = '\0';
  if (!g.ready) return Fail(kScnErrNotReady);
  const int32_t depth = g.stack.depth;
  if (!image || size != ScnStackImageSize(depth)) return Fail(kScnErrBufferSize);
  plat::ByteReader r(image, size);
  const uint32_t storedSize = r.U32();
  const int32_t top = r.I32();
  const int32_t storedDepth = r.I32();
  if (storedSize != size || storedDepth != depth) return Fail(kScnErrBufferSize);
  if (top < 0) return Fail(kScnErrStackRange);
  if (top >= depth) return Fail(kScnErrStackOverflow);
  ScnCallStack s;
  s.top = top;
  s.depth = depth;
  s.frames.assign(static_cast<size_t>(depth) + 1, ScnFrame{});
  for (ScnFrame& f : s.frames) {
    // The reads must follow the field order in ScnStackSave, including the three ids that are read
    // and dropped.
    f.flags = r.U32();
    f.index = r.I32();
    r.U32();  // stored handles mean nothing in this process
    f.codeSize = r.U32();
    r.U32();
    f.dataSize = r.U32();
    r.U32();
    f.debugSize = r.U32();
    f.timeLow = r.U32();
    f.timeHigh = r.U32();
    f.major = r.I32();
    f.minor = r.I32();
    f.count = r.U32();
    r.Bytes(f.name, 256);
    f.name[255] = '\0';
  }
  if (!r.Ok()) return Fail(kScnErrBufferSize);
  for (int32_t i = 0; i <= top; ++i) {
    ScnFrame& f = s.frames[i];
    // Local call frames have no file to load; they use the blocks of the named frame below.
    if (f.name[0] == '\0') continue;
    if (!ScnFileLoad(window, nullptr, f, 1, nullptr)) {
      const int error = g.error;
      if (nameBuffer) StringCopyLimit(nameBuffer, f.name, 256);
      ScnStackFree(s);
      g.error = error;
      return 0;
    }
  }
  // The blocks out already owns are freed first, as the move would lose their ids.
  ScnStackFree(out);
  out = std::move(s);
  return 1;
}

// Swaps a prepared stack in for the running one. On success g.stack owns its blocks and the caller
// gets back an empty stack of the same depth; on failure both stacks are put back.
int ScnStackRestore(plat::Window* window, ScnCallStack& stack) {
  g.error = 0;
  if (!g.ready) return Fail(kScnErrNotReady);
  LockScope hold;
  if (stack.depth != g.stack.depth || stack.frames.size() != static_cast<size_t>(stack.depth) + 1)
    return Fail(kScnErrBufferSize);
  if (stack.top < 0 || stack.top > stack.depth) return Fail(kScnErrStackRange);
  int32_t j = stack.top;
  while (j >= 0 && stack.frames[j].name[0] == '\0') --j;
  if (j < 0) return Fail(kScnErrStackBad);
  scn::CommonCopyBack();
  // Remember the old current blocks: they stay locked until the new file is current.
  ScnCallStack old = std::move(g.stack);
  g.stack = std::move(stack);
  if (!ScnFileEnter(window, g.stack.frames[j], kScnEnterRestore)) {
    const int error = g.error;
    // ScnFileEnter changes the current file only after its last check, so g still describes the
    // old file and moving the stacks back is enough.
    stack = std::move(g.stack);
    g.stack = std::move(old);
    g.error = error;
    return 0;
  }
  // By now g points at the new blocks, so freeing the old frames no longer matches the current ids
  // and leaves the new file's pointers alone.
  for (int32_t i = old.top; i >= 0 && i <= old.depth; --i) ScnFrameFree(old.frames[i], 1);
  g.next = g.stack.frames[g.stack.top].index;
  stack = ScnCallStack{};
  stack.depth = g.stack.depth;
  stack.frames.assign(static_cast<size_t>(stack.depth) + 1, ScnFrame{});
  return 1;
}

}  // namespace zek
