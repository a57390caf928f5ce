// Operands: the operand byte reader and decoder, the readers and writers of every operand class, string
// operands and data addresses. Every index is checked against the register bank or the data block.
#include <cstring>

#include "platform/bytes.h"
#include "scenario/scn_internal.h"

namespace zek {

using scn::g;

namespace {

// What a variable operand designates after indirection.
enum VarKind { kBit, kByte, kInt, kUInt };

inline int Fail(int error) {
  g.error = error;
  return 0;
}

// Reads int variable `n` of the data block.
inline bool IntRead(int64_t n, int32_t& out) {
  if (!g.data || n < 0 || n * 4 + 4 > static_cast<int64_t>(g.dataSize)) return Fail(kScnErrDataRange);
  out = static_cast<int32_t>(plat::LoadU32(g.data + n * 4));
  return true;
}

// Resolves a variable operand of classes 4-F to its kind and index (direct, or through an int).
inline bool VarResolve(const ScnOperand& op, VarKind& kind, int64_t& index) {
  const unsigned cls = op.code >> 4;
  static constexpr VarKind kKinds[4] = {kBit, kByte, kInt, kUInt};
  kind = kKinds[cls & 3];
  if (cls >= 8 && cls <= 11) {
    int32_t inner;
    if (!IntRead(op.value, inner)) return false;
    index = inner;
  } else {
    index = op.value;
  }
  return true;
}

inline bool VarRead(VarKind kind, int64_t n, int32_t& out) {
  if (!g.data || n < 0) return Fail(kScnErrDataRange);
  const int64_t size = g.dataSize;
  switch (kind) {
    case kBit:
      if ((n >> 3) >= size) return Fail(kScnErrDataRange);
      out = (g.data[n >> 3] >> (n & 7)) & 1;
      return true;
    case kByte:
      if (n >= size) return Fail(kScnErrDataRange);
      out = static_cast<int8_t>(g.data[n]);
      return true;
    case kInt:
      return IntRead(n, out);
    case kUInt:
      if (!IntRead(n, out)) return false;
      if (out < 0) out = 0;
      return true;
  }
  return Fail(kScnErrOperandCode);
}

inline bool VarWrite(VarKind kind, int64_t n, int32_t v) {
  if (!g.data || n < 0) return Fail(kScnErrDataRange);
  const int64_t size = g.dataSize;
  switch (kind) {
    case kBit:
      if ((n >> 3) >= size) return Fail(kScnErrDataRange);
      if (v & 1)
        g.data[n >> 3] = static_cast<uint8_t>(g.data[n >> 3] | (1u << (n & 7)));
      else
        g.data[n >> 3] = static_cast<uint8_t>(g.data[n >> 3] & ~(1u << (n & 7)));
      return true;
    case kByte:
      if (n >= size) return Fail(kScnErrDataRange);
      g.data[n] = static_cast<uint8_t>(v);
      return true;
    case kInt:
    case kUInt:
      if (n * 4 + 4 > size) return Fail(kScnErrDataRange);
      if (kind == kUInt && v < 0) v = 0;
      plat::StoreU32(g.data + n * 4, static_cast<uint32_t>(v));
      return true;
  }
  return Fail(kScnErrOperandCode);
}

// A NUL-terminated string at `offset` of the data block, or nullptr with error 14.
const char* DataString(int64_t offset) {
  if (!g.data || offset < 0 || offset >= static_cast<int64_t>(g.dataSize)) {
    g.error = kScnErrDataRange;
    return nullptr;
  }
  const uint8_t* p = g.data + offset;
  if (!std::memchr(p, 0, g.dataSize - static_cast<size_t>(offset))) {
    g.error = kScnErrDataRange;
    return nullptr;
  }
  return reinterpret_cast<const char*>(p);
}

}  // namespace

void ScnOperandReset(uint32_t offset) {
  g.reader.pos = offset;
  g.reader.kept = 0;
  g.reader.left = 0;
}

int ScnOperandDecode(uint8_t* code, int32_t* value) {
  scn::OperandReader& r = g.reader;
  const uint64_t limit = g.code ? g.codeSize : 0;
  // Takes the next byte from the kept word, fetching a new word when it is used up.
  auto byteGet = [&](uint32_t& out) -> bool {
    if (r.left == 0) {
      if (static_cast<uint64_t>(r.pos) + 4 > limit) return Fail(kScnErrOperandRange);
      r.kept = plat::LoadU32(g.code + r.pos);
      r.pos += 4;
      r.left = 4;
    }
    out = r.kept & 0xFF;
    r.kept >>= 8;
    r.left--;
    return true;
  };
  uint32_t c;
  if (!byteGet(c)) return 0;
  uint32_t v = 0, b0 = 0, b1 = 0, b2 = 0;
  switch (c & 15) {
    case 0:
      v = 0;
      break;
    case 1:
      v = 1;
      break;
    case 2:
      v = 0xFFFFFFFFu;
      break;
    case 4:
    case 8:
      if (!byteGet(b0)) return 0;
      v = (c & 15) == 4 ? b0 : b0 - 256u;
      break;
    case 5:
    case 9:
      if (!byteGet(b0) || !byteGet(b1)) return 0;
      v = b0 | (b1 << 8);
      if ((c & 15) == 9) v -= 65536u;
      break;
    case 6:
    case 10:
      if (!byteGet(b0) || !byteGet(b1) || !byteGet(b2)) return 0;
      v = b0 | (b1 << 8) | (b2 << 16);
      if ((c & 15) == 10) v -= 16777216u;
      break;
    case 7:
      // A whole value is the next word of the stream; unused bytes of the kept word stay for later.
      if (static_cast<uint64_t>(r.pos) + 4 > limit) return Fail(kScnErrOperandRange);
      v = plat::LoadU32(g.code + r.pos);
      r.pos += 4;
      break;
    default:
      return Fail(kScnErrOperandCode);
  }
  if ((c >> 4) == 2) v += g.commonSize;
  *code = static_cast<uint8_t>(c);
  *value = static_cast<int32_t>(v);
  return 1;
}

int ScnValueGet(int32_t* value, const ScnOperand& operand) {
  const unsigned cls = operand.code >> 4;
  if (cls <= 2) {
    *value = operand.value;
    return 1;
  }
  if (cls == 3) {
    if (static_cast<uint32_t>(operand.value) > 255) return Fail(kScnErrRegister);
    *value = g.regs[operand.value];
    return 1;
  }
  VarKind kind;
  int64_t index;
  if (!VarResolve(operand, kind, index)) return 0;
  int32_t v;
  if (!VarRead(kind, index, v)) return 0;
  *value = v;
  return 1;
}

int ScnValueSet(plat::Window* window, ScnOperand& operand, int32_t value) {
  const unsigned cls = operand.code >> 4;
  if (cls <= 2) return Fail(kScnErrOperandCombination);
  if (cls == 3) {
    if (static_cast<uint32_t>(operand.value) > 255) return Fail(kScnErrRegister);
    g.regs[operand.value] = value;
    return 1;
  }
  const bool watched = cls >= 12;
  if (watched) operand.code = static_cast<uint8_t>(operand.code - 0x80);
  VarKind kind;
  int64_t index;
  if (!VarResolve(operand, kind, index) || !VarWrite(kind, index, value)) return 0;
  if (watched && g.host) {
    int32_t scratch = 0;
    g.host(window, kScnNoteWrite, 1, &operand, &scratch);
  }
  return 1;
}

int ScnOperandIsWritable(uint8_t code) {
  return (code >> 4) >= 3 ? 1 : 0;
}

const char* ScnStringGet(const ScnOperand& operand) {
  if (operand.code == kScnOperandEngineString) {
    if (!operand.ptr) g.error = kScnErrNoAddress;
    return static_cast<const char*>(operand.ptr);
  }
  int32_t offset;
  switch (operand.code >> 4) {
    case 2:
      return DataString(operand.value);
    case 6:
    case 7:
    case 14:
    case 15:
      if (!IntRead(operand.value, offset)) return nullptr;
      return DataString(offset);
    case 10:
    case 11: {
      int32_t inner;
      if (!IntRead(operand.value, inner) || !IntRead(inner, offset)) return nullptr;
      if ((operand.code >> 4) == 11 && offset < 0) offset = 0;
      return DataString(offset);
    }
    case 12:
    case 13:
      g.error = kScnErrOperandCode;
      return nullptr;
    default:
      g.error = kScnErrNoAddress;
      return nullptr;
  }
}

const char* ScnDataPtr(int32_t offset) {
  return DataString(offset);
}

}  // namespace zek
