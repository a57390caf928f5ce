// The core instructions (codes 0-63 and the end-of-code marker), their code table and ScnHostCall.
// Arithmetic is done in unsigned 32-bit words, so every overflow wraps as documented.
#include <array>
#include <cstdint>

#include "scenario/scn_codes.h"
#include "scenario/scn_internal.h"

namespace zek {

using scn::g;

namespace {

constexpr ScnCodeInfo kCoreCodes[] = {
    {kScnHlt, "HLT", -1, -1, true},       {kScnHost, "HOST", -1, -1, true},
    {kScnMov, "MOV", 2, 2, true},         {kScnSetM1, "SETM1", 1, 1, true},
    {kScnSet0, "SET0", 1, 1, true},       {kScnFill, "FILL", 3, 3, true},
    {kScnAdd, "ADD", 2, 2, true},         {kScnSub, "SUB", 2, 2, true},
    {kScnMul, "MUL", 2, 2, true},         {kScnDiv, "DIV", 2, 2, true},
    {kScnMod, "MOD", 2, 2, true},         {kScnNeg, "NEG", 1, 1, true},
    {kScnAnd, "AND", 2, 2, true},         {kScnOr, "OR", 2, 2, true},
    {kScnXor, "XOR", 2, 2, true},         {kScnNot, "NOT", 1, 1, true},
    {kScnRol, "ROL", 2, 2, true},         {kScnRor, "ROR", 2, 2, true},
    {kScnShl, "SHL", 2, 2, true},         {kScnShr, "SHR", 2, 2, true},
    {kScnTrue, "TRUE", 3, 3, true},       {kScnEq, "EQ", 3, 3, true},
    {kScnGt, "GT", 3, 3, true},           {kScnLt, "LT", 3, 3, true},
    {kScnNz, "NZ", 2, 2, true},           {kScnTestZ, "TESTZ", 3, 3, true},
    {kScnTestNz, "TESTNZ", 3, 3, true},   {kScnZ, "Z", 2, 2, true},
    {kScnGe, "GE", 3, 3, true},           {kScnLe, "LE", 3, 3, true},
    {kScnNe, "NE", 3, 3, true},           {kScnFalse, "FALSE", 3, 3, true},
    {kScnJmp, "JMP", 1, 1, true},         {kScnJz, "JZ", 2, 2, true},
    {kScnJnz, "JNZ", 2, 2, true},         {kScnCall, "CALL", 1, 1, true},
    {kScnCallFile, "CALLF", 1, 2, true},  {kScnCallFile2, "CALLF2", 1, 2, true},
    {kScnJmpFile, "JMPF", 1, 2, true},    {kScnJmpFile2, "JMPF2", 1, 2, true},
    {kScnRetFile, "RETF", 0, 1, true},    {kScnRet, "RET", 0, 1, true},
    {kScnEnd, "END", 0, 1, true},         {kScnNop, "NOP", -1, -1, true},
    {kScnEndOfCode, "EOC", -1, -1, true},
};

inline int Fail(int error) {
  g.error = error;
  return 0;
}

inline unsigned Class(const ScnOperand& op) {
  return op.code >> 4;
}
[[gnu::always_inline]] inline int Get(int32_t* v, const ScnOperand& op) {
  return scn::ValueGetFast(v, op);
}
[[gnu::always_inline]] inline int Put(plat::Window* window, ScnOperand& op, int32_t v) {
  return scn::ValueSetFast(window, op, v);
}

// Reads op2 and then op1 of a binary operation.
[[gnu::always_inline]] inline bool Read2(const ScnOperand* ops, int32_t& a, int32_t& b) {
  return Get(&b, ops[1]) && Get(&a, ops[0]);
}

inline uint32_t Rotl(uint32_t v, unsigned n) {
  return n ? (v << n) | (v >> (32 - n)) : v;
}
inline uint8_t Rotl8(uint8_t v, unsigned n) {
  return n ? static_cast<uint8_t>((v << n) | (v >> (8 - n))) : v;
}

// How ROL, ROR and SHR see the class of op1.
enum class ShiftWidth { Word, Byte, Bit, Other };
ShiftWidth ShiftWidthOf(unsigned cls) {
  switch (cls) {
    case 3:
    case 6:
    case 7:
    case 10:
    case 11:
    case 14:
    case 15:
      return ShiftWidth::Word;
    case 5:
    case 9:
      return ShiftWidth::Byte;
    case 4:
    case 8:
      return ShiftWidth::Bit;
    default:
      return ShiftWidth::Other;
  }
}

// ROL (left) and ROR by the class of op1; see the header comment of the core instructions.
int Rotate(plat::Window* window, ScnOperand* ops, bool left) {
  int32_t a, b;
  if (!Read2(ops, a, b)) return 0;
  int32_t v = a;
  switch (ShiftWidthOf(Class(ops[0]))) {
    case ShiftWidth::Word: {
      int r = b % 32;  // a negative remainder rotates the other way
      if (!left) r = -r;
      v = static_cast<int32_t>(Rotl(static_cast<uint32_t>(a), static_cast<unsigned>((r + 32) % 32)));
      break;
    }
    case ShiftWidth::Byte: {
      int r = b % 8;
      if (!left) r = -r;
      v = Rotl8(static_cast<uint8_t>(a), static_cast<unsigned>((r + 8) % 8));
      break;
    }
    default:
      break;  // bit classes and the watched byte class keep their value
  }
  return Put(window, ops[0], v);
}

int ShiftRight(plat::Window* window, ScnOperand* ops) {
  int32_t a, b;
  if (!Read2(ops, a, b)) return 0;
  uint32_t v = static_cast<uint32_t>(a);
  switch (ShiftWidthOf(Class(ops[0]))) {
    case ShiftWidth::Word:
      v >>= (b & 31);
      break;
    case ShiftWidth::Byte:
      v = (v & 0xFF) >> (b & 31);
      break;
    case ShiftWidth::Bit:
      if (b != 0) v = 0;
      break;
    case ShiftWidth::Other:
      break;
  }
  return Put(window, ops[0], static_cast<int32_t>(v));
}

// FILL: op1 and op2 name the first and last variable of one kind; op3 the value.
int Fill(ScnOperand* ops) {
  auto group = [](unsigned cls) {
    switch (cls) {
      case 4:
      case 12:
        return 1;
      case 5:
      case 13:
        return 2;
      case 6:
      case 7:
      case 14:
      case 15:
        return 3;
      default:
        return 0;
    }
  };
  const int g1 = group(Class(ops[0])), g2 = group(Class(ops[1]));
  if (g1 == 0 || g1 != g2) return Fail(kScnErrOperandCombination);
  const int64_t first = ops[0].value, last = ops[1].value;
  if (last < first) return Fail(kScnErrOperandCombination);
  int32_t v;
  if (!Get(&v, ops[2])) return 0;
  const int64_t size = g.data ? g.dataSize : 0;
  // The whole range is checked before anything is written.
  const int64_t end = g1 == 1 ? (last >> 3) : g1 == 2 ? last : last * 4 + 3;
  if (first < 0 || end >= size) return Fail(kScnErrDataRange);
  if (g1 == 1) {
    for (int64_t n = first; n <= last; ++n) {
      if (v & 1)
        g.data[n >> 3] = static_cast<uint8_t>(g.data[n >> 3] | (1u << (n & 7)));
      else
        g.data[n >> 3] = static_cast<uint8_t>(g.data[n >> 3] & ~(1u << (n & 7)));
    }
  } else if (g1 == 2) {
    for (int64_t n = first; n <= last; ++n) g.data[n] = static_cast<uint8_t>(v);
  } else {
    const unsigned plain = Class(ops[0]) & 7;
    if (plain == 7 && v < 0) v = 0;
    for (int64_t n = first; n <= last; ++n) {
      uint8_t* p = g.data + n * 4;
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8);
      p[2] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 16);
      p[3] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> 24);
    }
  }
  return 1;
}

int FileCallJump(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops) {
  if (count < 1 || count > 2) return Fail(kScnErrOperandCount);
  const char* name = ScnStringGet(ops[0]);
  if (!name) return 0;
  const char* label = nullptr;
  if (count == 2 && !(label = ScnStringGet(ops[1]))) return 0;
  return ScnFileCallJump(window, name, label, code <= kScnCallFile2 ? 1 : 0);
}

int End(plat::Window* window, int32_t count, ScnOperand* ops) {
  if (count > 1) return Fail(kScnErrOperandCount);
  if (g.endFlag) return 1;
  int32_t exitValue = 0;
  if (count == 1 && !Get(&exitValue, ops[0])) return 0;
  scn::LockWait();
  scn::EndFlagSet();
  scn::HostNote(window, kScnNoteFileEnter, 0);
  g.exitValue = exitValue;
  scn::CommonCopyBack();
  scn::LockRelease();
  return 1;
}

int EndOfCode(plat::Window* window, int32_t count, ScnOperand* ops, int32_t* result) {
  scn::LockWait();
  scn::EndFlagSet();
  scn::HostNote(window, kScnNoteFileEnter, 0);
  // The file stops being current here, so its working copy of the common area goes back.
  scn::CommonCopyBack();
  scn::LockRelease();
  int32_t scratch = 0;
  if (!g.host || g.host(window, kScnNoteEndOfCode, count, ops, result ? result : &scratch) != 1)
    return Fail(kScnErrCallback);
  return 1;
}

}  // namespace

std::span<const ScnCodeInfo> ScnCoreCodeTable() {
  return kCoreCodes;
}

const ScnCodeInfo* ScnCodeFind(std::span<const ScnCodeInfo> table, int32_t code) {
  for (const ScnCodeInfo& e : table)
    if (e.code == code) return &e;
  return nullptr;
}

int ScnHostCall(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  g.error = 0;
  if (code == kScnNop) return 1;
  if (!g.host) return Fail(kScnErrCallback);
  int32_t scratch = 0;
  return g.host(window, code, count, operands, result ? result : &scratch);
}

namespace {

[[gnu::always_inline]] inline int Need(int32_t count, int32_t n) {
  if (count == n) return 1;
  g.error = kScnErrOperandCount;
  return 0;
}

// op1 := f(op1, op2), reading op2 first.
template <class F>
[[gnu::always_inline]] inline int Binary(plat::Window* window, int32_t count, ScnOperand* ops, F f) {
  int32_t a, b;
  if (!Need(count, 2) || !Read2(ops, a, b)) return 0;
  return Put(window, ops[0], f(a, b));
}

// The comparison group: three operands, op2 and op3 read, op1 := 0 or 1.
template <class F>
[[gnu::always_inline]] inline int Compare(plat::Window* window, int32_t count, ScnOperand* ops, F f) {
  int32_t b, c;
  if (!Need(count, 3) || !Get(&b, ops[1]) || !Get(&c, ops[2])) return 0;
  return Put(window, ops[0], f(b, c) ? 1 : 0);
}

inline uint32_t U(int32_t v) {
  return static_cast<uint32_t>(v);
}
inline int32_t S(uint32_t v) {
  return static_cast<int32_t>(v);
}

}  // namespace

namespace {

// Every core code but the few that loops run most (see ScnCoreExec).
[[gnu::noinline]] int CoreExecRest(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops,
                                   int32_t* result) {
  int32_t a = 0, b = 0;
  switch (code) {
    case kScnAdd:
      return Binary(window, count, ops, [](int32_t x, int32_t y) { return S(U(x) + U(y)); });
    case kScnSub:
      return Binary(window, count, ops, [](int32_t x, int32_t y) { return S(U(x) - U(y)); });
    case kScnJz:
    case kScnJnz:
      if (!Need(count, 2)) return 0;
      if (Class(ops[1]) != 1) return Fail(kScnErrOperandCode);
      if (!Get(&a, ops[0])) return 0;
      if ((a == 0) == (code == kScnJz)) g.next = ops[1].value;
      return 1;
    case kScnJmp:
      if (!Need(count, 1)) return 0;
      if (Class(ops[0]) != 1) return Fail(kScnErrOperandCode);
      g.next = ops[0].value;
      return 1;
    case kScnMov:
      if (!Need(count, 2) || !Get(&b, ops[1])) return 0;
      return Put(window, ops[0], b);
    case -1:
    case kScnHlt:
      return Fail(kScnErrHlt);
    case kScnHost: {
      int32_t scratch = 0;
      if (!g.host || g.host(window, kScnNoteHostCall, count, ops, result ? result : &scratch) != 1)
        return Fail(kScnErrCallback);
      return 1;
    }
    case kScnSetM1:
      return Need(count, 1) ? Put(window, ops[0], -1) : 0;
    case kScnSet0:
      return Need(count, 1) ? Put(window, ops[0], 0) : 0;
    case kScnFill:
      return Need(count, 3) ? Fill(ops) : 0;
    case kScnMul:
      return Binary(window, count, ops, [](int32_t x, int32_t y) { return S(U(x) * U(y)); });
    case kScnDiv:
    case kScnMod:
      if (!Need(count, 2) || !Read2(ops, a, b)) return 0;
      if (b == 0) return Fail(kScnErrDivZero);
      // The most negative value by -1 wraps: the quotient is the value itself, the remainder 0.
      if (b == -1) return Put(window, ops[0], code == kScnDiv ? S(0u - U(a)) : 0);
      return Put(window, ops[0], code == kScnDiv ? a / b : a % b);
    case kScnNeg:
      if (!Need(count, 1) || !Get(&a, ops[0])) return 0;
      return Put(window, ops[0], S(0u - U(a)));
    case kScnAnd:
      return Binary(window, count, ops, [](int32_t x, int32_t y) { return x & y; });
    case kScnOr:
      return Binary(window, count, ops, [](int32_t x, int32_t y) { return x | y; });
    case kScnXor:
      return Binary(window, count, ops, [](int32_t x, int32_t y) { return x ^ y; });
    case kScnNot:
      if (!Need(count, 1) || !Get(&a, ops[0])) return 0;
      return Put(window, ops[0], ~a);
    case kScnRol:
    case kScnRor:
      return Need(count, 2) ? Rotate(window, ops, code == kScnRol) : 0;
    case kScnShl:
      return Binary(window, count, ops, [](int32_t x, int32_t y) { return S(U(x) << (y & 31)); });
    case kScnShr:
      return Need(count, 2) ? ShiftRight(window, ops) : 0;
    case kScnTrue:
      return Compare(window, count, ops, [](int32_t, int32_t) { return true; });
    case kScnEq:
      return Compare(window, count, ops, [](int32_t x, int32_t y) { return x == y; });
    case kScnGt:
      return Compare(window, count, ops, [](int32_t x, int32_t y) { return x > y; });
    case kScnLt:
      return Compare(window, count, ops, [](int32_t x, int32_t y) { return x < y; });
    case kScnTestZ:
      return Compare(window, count, ops, [](int32_t x, int32_t y) { return (x & y) == 0; });
    case kScnTestNz:
      return Compare(window, count, ops, [](int32_t x, int32_t y) { return (x & y) != 0; });
    case kScnGe:
      return Compare(window, count, ops, [](int32_t x, int32_t y) { return x >= y; });
    case kScnLe:
      return Compare(window, count, ops, [](int32_t x, int32_t y) { return x <= y; });
    case kScnNe:
      return Compare(window, count, ops, [](int32_t x, int32_t y) { return x != y; });
    case kScnFalse:
      return Compare(window, count, ops, [](int32_t, int32_t) { return false; });
    case kScnNz:
      if (!Need(count, 2) || !Get(&b, ops[1])) return 0;
      return Put(window, ops[0], b != 0 ? 1 : 0);
    case kScnZ:
      if (!Need(count, 2) || !Get(&b, ops[1])) return 0;
      return Put(window, ops[0], b == 0 ? 1 : 0);
    case kScnCall:
      if (!Need(count, 1)) return 0;
      if (Class(ops[0]) != 1) return Fail(kScnErrOperandCode);
      return scn::LocalCall(ops[0].value);
    case kScnCallFile:
    case kScnCallFile2:
    case kScnJmpFile:
    case kScnJmpFile2:
      return FileCallJump(window, code, count, ops);
    case kScnRetFile:
    case kScnRet:
      return scn::Return(window, code, count, ops, result);
    case kScnEnd:
      return End(window, count, ops);
    case kScnNop:
      return 1;
    case kScnEndOfCode:
      return EndOfCode(window, count, ops, result);
    default:
      break;
  }
  if (code < 64) return Fail(kScnErrNotBuilt);
  if (code >= 0x1000000) return 1;
  int32_t scratch = 0;
  return g.host ? g.host(window, kScnNoteUnknown, code, nullptr, result ? result : &scratch) : 0;
}

}  // namespace

namespace {

// The direct dispatch of ScnCoreExec: one entry per core code. The instructions that loops run most
// have small leaf handlers that take the common operand shapes (immediates and registers) inline and
// hand everything else, errors included, to CoreExecRest, which fails the same way (reads have no side
// effects). Every other code goes to CoreExecRest at once.
using scn::CoreHandler;

// An immediate (classes 0-2) or register operand's value; false for any other operand.
[[gnu::always_inline]] inline bool Quick(const ScnOperand& op, int32_t& v) {
  const unsigned cls = op.code >> 4;
  if (cls <= 2) {
    v = op.value;
    return true;
  }
  if (cls == 3 && static_cast<uint32_t>(op.value) <= 255) {
    v = g.regs[op.value];
    return true;
  }
  return false;
}
// A register operand's slot, or null.
[[gnu::always_inline]] inline int32_t* QuickReg(const ScnOperand& op) {
  return (op.code >> 4) == 3 && static_cast<uint32_t>(op.value) <= 255 ? &g.regs[op.value] : nullptr;
}

template <bool kAdd>
int ExecAddSub(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t b;
  int32_t* a;
  if (__builtin_expect(count == 2 && Quick(ops[1], b) && (a = QuickReg(ops[0])) != nullptr, 1)) {
    *a = S(kAdd ? U(*a) + U(b) : U(*a) - U(b));
    return 1;
  }
  return CoreExecRest(window, code, count, ops, result);
}

template <bool kJz>
int ExecJump(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t a;
  if (__builtin_expect(count == 2 && Class(ops[1]) == 1 && Quick(ops[0], a), 1)) {
    if ((a == 0) == kJz) g.next = ops[1].value;
    return 1;
  }
  return CoreExecRest(window, code, count, ops, result);
}

int ExecJmp(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  if (__builtin_expect(count == 1 && Class(ops[0]) == 1, 1)) {
    g.next = ops[0].value;
    return 1;
  }
  return CoreExecRest(window, code, count, ops, result);
}

int ExecMov(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t b;
  int32_t* a;
  if (__builtin_expect(count == 2 && Quick(ops[1], b) && (a = QuickReg(ops[0])) != nullptr, 1)) {
    *a = b;
    return 1;
  }
  return CoreExecRest(window, code, count, ops, result);
}

// Comparisons into a register: op1 = f(op2, op3) as 1 or 0 (see Compare).
template <class F>
int ExecCompare(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  int32_t x, y;
  int32_t* d;
  if (__builtin_expect(
          count == 3 && Quick(ops[2], y) && Quick(ops[1], x) && (d = QuickReg(ops[0])) != nullptr, 1)) {
    *d = F{}(x, y) ? 1 : 0;
    return 1;
  }
  return CoreExecRest(window, code, count, ops, result);
}
struct Eq {
  bool operator()(int32_t x, int32_t y) const { return x == y; }
};
struct Ne {
  bool operator()(int32_t x, int32_t y) const { return x != y; }
};
struct Gt {
  bool operator()(int32_t x, int32_t y) const { return x > y; }
};
struct Lt {
  bool operator()(int32_t x, int32_t y) const { return x < y; }
};
struct Ge {
  bool operator()(int32_t x, int32_t y) const { return x >= y; }
};
struct Le {
  bool operator()(int32_t x, int32_t y) const { return x <= y; }
};

constexpr auto kDispatch = [] {
  std::array<CoreHandler, 64> t{};
  for (auto& h : t) h = &CoreExecRest;
  t[kScnAdd] = &ExecAddSub<true>;
  t[kScnSub] = &ExecAddSub<false>;
  t[kScnJz] = &ExecJump<true>;
  t[kScnJnz] = &ExecJump<false>;
  t[kScnJmp] = &ExecJmp;
  t[kScnMov] = &ExecMov;
  t[kScnEq] = &ExecCompare<Eq>;
  t[kScnNe] = &ExecCompare<Ne>;
  t[kScnGt] = &ExecCompare<Gt>;
  t[kScnLt] = &ExecCompare<Lt>;
  t[kScnGe] = &ExecCompare<Ge>;
  t[kScnLe] = &ExecCompare<Le>;
  return t;
}();

}  // namespace

namespace {

// Handlers chosen at decoding (CoreHandlerPick) for the shapes that loops run most. Each runs only for
// the code and count it was chosen for, on the operands it was chosen for, unchanged since: op1 a
// register (its number in range) wherever one is written, sources a register or an immediate (classes
// 0-2) as kSrc says, a jump target a code address. A call with another code or count takes the general
// dispatch. Register numbers are read as a byte: they were checked at decoding. These handlers and
// ScnCoreExec start on a cache line of their own: the loop's speed otherwise moved by a tenth with
// where the link happened to place them.
enum Src { kImm, kReg };

template <Src kSrc>
[[gnu::always_inline]] inline int32_t SrcValue(const ScnOperand& op) {
  if constexpr (kSrc == kReg)
    return g.regs[static_cast<uint8_t>(op.value)];
  else
    return op.value;
}
[[gnu::always_inline]] inline int32_t& Reg(const ScnOperand& op) {
  return g.regs[static_cast<uint8_t>(op.value)];
}

template <int32_t kCode, Src kSrc>
[[gnu::aligned(64)]] int PickedBinary(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops,
                                      int32_t* result) {
  if (__builtin_expect(code == kCode && count == 2, 1)) {
    const int32_t b = SrcValue<kSrc>(ops[1]);
    int32_t& a = Reg(ops[0]);
    if constexpr (kCode == kScnAdd)
      a = S(U(a) + U(b));
    else if constexpr (kCode == kScnSub)
      a = S(U(a) - U(b));
    else
      a = b;
    return 1;
  }
  return scn::CoreDispatch(window, code, count, ops, result);
}

template <bool kJz, Src kSrc>
[[gnu::aligned(64)]] int PickedJump(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops,
                                    int32_t* result) {
  if (__builtin_expect(code == (kJz ? kScnJz : kScnJnz) && count == 2, 1)) {
    if ((SrcValue<kSrc>(ops[0]) == 0) == kJz) g.next = ops[1].value;
    return 1;
  }
  return scn::CoreDispatch(window, code, count, ops, result);
}

[[gnu::aligned(64)]] int PickedJmp(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops,
                                   int32_t* result) {
  if (__builtin_expect(code == kScnJmp && count == 1, 1)) {
    g.next = ops[0].value;
    return 1;
  }
  return scn::CoreDispatch(window, code, count, ops, result);
}

template <int32_t kCode, class F, Src kSrc1, Src kSrc2>
[[gnu::aligned(64)]] int PickedCompare(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops,
                                       int32_t* result) {
  if (__builtin_expect(code == kCode && count == 3, 1)) {
    Reg(ops[0]) = F{}(SrcValue<kSrc1>(ops[1]), SrcValue<kSrc2>(ops[2])) ? 1 : 0;
    return 1;
  }
  return scn::CoreDispatch(window, code, count, ops, result);
}

// The source shape of an operand: an immediate, a register in range, or neither (-1).
int SrcShape(const ScnOperand& op) {
  const unsigned cls = Class(op);
  if (cls <= 2) return kImm;
  if (cls == 3 && static_cast<uint32_t>(op.value) <= 255) return kReg;
  return -1;
}
bool IsReg(const ScnOperand& op) {
  return SrcShape(op) == kReg;
}

template <int32_t kCode>
CoreHandler PickBinary(const ScnOperand* ops) {
  if (!IsReg(ops[0])) return &scn::CoreDispatch;
  switch (SrcShape(ops[1])) {
    case kImm:
      return &PickedBinary<kCode, kImm>;
    case kReg:
      return &PickedBinary<kCode, kReg>;
    default:
      return &scn::CoreDispatch;
  }
}

template <bool kJz>
CoreHandler PickJump(const ScnOperand* ops) {
  if (Class(ops[1]) != 1) return &scn::CoreDispatch;
  switch (SrcShape(ops[0])) {
    case kImm:
      return &PickedJump<kJz, kImm>;
    case kReg:
      return &PickedJump<kJz, kReg>;
    default:
      return &scn::CoreDispatch;
  }
}

template <int32_t kCode, class F>
CoreHandler PickCompare(const ScnOperand* ops) {
  if (!IsReg(ops[0])) return &scn::CoreDispatch;
  const int s1 = SrcShape(ops[1]), s2 = SrcShape(ops[2]);
  if (s1 < 0 || s2 < 0) return &scn::CoreDispatch;
  static constexpr CoreHandler kBy[2][2] = {
      {&PickedCompare<kCode, F, kImm, kImm>, &PickedCompare<kCode, F, kImm, kReg>},
      {&PickedCompare<kCode, F, kReg, kImm>, &PickedCompare<kCode, F, kReg, kReg>}};
  return kBy[s1][s2];
}

}  // namespace

namespace scn {

const DecodedIns kNoFastIns{};

CoreHandler CoreHandlerPick(int32_t code, int32_t count, const ScnOperand* ops) {
  switch (code) {
    case kScnAdd:
      return count == 2 ? PickBinary<kScnAdd>(ops) : &CoreDispatch;
    case kScnSub:
      return count == 2 ? PickBinary<kScnSub>(ops) : &CoreDispatch;
    case kScnMov:
      return count == 2 ? PickBinary<kScnMov>(ops) : &CoreDispatch;
    case kScnJz:
      return count == 2 ? PickJump<true>(ops) : &CoreDispatch;
    case kScnJnz:
      return count == 2 ? PickJump<false>(ops) : &CoreDispatch;
    case kScnJmp:
      return count == 1 && Class(ops[0]) == 1 ? &PickedJmp : &CoreDispatch;
    case kScnEq:
      return count == 3 ? PickCompare<kScnEq, Eq>(ops) : &CoreDispatch;
    case kScnNe:
      return count == 3 ? PickCompare<kScnNe, Ne>(ops) : &CoreDispatch;
    case kScnGt:
      return count == 3 ? PickCompare<kScnGt, Gt>(ops) : &CoreDispatch;
    case kScnLt:
      return count == 3 ? PickCompare<kScnLt, Lt>(ops) : &CoreDispatch;
    case kScnGe:
      return count == 3 ? PickCompare<kScnGe, Ge>(ops) : &CoreDispatch;
    case kScnLe:
      return count == 3 ? PickCompare<kScnLe, Le>(ops) : &CoreDispatch;
    default:
      return &CoreDispatch;
  }
}

int CoreDispatch(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops, int32_t* result) {
  if (static_cast<uint32_t>(code) < kDispatch.size())
    return kDispatch[static_cast<uint32_t>(code)](window, code, count, ops, result);
  return CoreExecRest(window, code, count, ops, result);
}

}  // namespace scn

[[gnu::aligned(64)]] int ScnCoreExec(plat::Window* window, int32_t code, int32_t count, ScnOperand* ops,
                                     int32_t* result) {
  g.error = 0;
  // The run loop's current record: when these are its operands, the handler chosen at decoding
  // runs (it checks code and count); kNoFastIns has no operands and the general dispatch.
  const scn::DecodedIns* d = g.fast;
  if (__builtin_expect(ops == d->ops, 1)) return d->run(window, code, count, ops, result);
  return scn::CoreDispatch(window, code, count, ops, result);
}

}  // namespace zek
