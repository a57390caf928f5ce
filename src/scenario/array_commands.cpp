// Integer array commands 0x320-0x329 and string comparisons 0x32A-0x32B.
#include "scenario/array_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/utility.h"
#include "platform/text.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

// Runs the scenario commands that work on a fixed set of process-wide integer arrays, and the two
// string comparisons. `ArrayCommandsInstall` routes the codes to two handlers. `ArrayCommand`
// checks the operand count, finds the array, deals with the codes that size or fill it, and lets
// the others through only when the array holds values, so the shuffle and shift helpers can count
// on at least one. Operands are read into locals before an array is touched, so one that cannot be
// read ends the command with 0 and the array unchanged.
IntArray g_arrays[kArrayCount];

// Minimum operand counts of 0x320-0x32B.
constexpr int kMinCount[] = {2, 1, 2, 2, 1, 2, 1, 2, 1, 2, 2, 2};

// Gives -1, 0 or 1. Bytes compare as unsigned, so double-byte characters sort after ASCII.
// Unfolded, "a" (0x61) against "B" (0x42) gives 1; folded, "B" becomes 0x62 and the answer is -1.
int Compare(const char* a, const char* b, bool foldCase) {
  for (;;) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    // Double-byte characters compare as they are; only single-byte letters fold.
    const bool dbA = plat::SjisIsLead(*a) && a[1] != '\0';
    // A lead byte right before the terminator counts as a single byte; otherwise the two-byte step
    // below would jump over the terminator.
    const bool dbB = plat::SjisIsLead(*b) && b[1] != '\0';
    if (foldCase && !dbA && ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
    if (foldCase && !dbB && cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    // Trail bytes are compared unfolded because their range overlaps the ASCII letters. When only
    // one side has a trail byte, the single step makes the next round compare it with the other
    // side's terminator, which ends the loop.
    if (dbA && dbB) {
      const unsigned char ta = static_cast<unsigned char>(a[1]), tb = static_cast<unsigned char>(b[1]);
      if (ta != tb) return ta < tb ? -1 : 1;
      a += 2;
      b += 2;
    } else {
      ++a;
      ++b;
    }
  }
}

// Draws without replacement: each picked value leaves `scratch`, so none is lost or doubled. With
// {5, 6, 7}, draws of 1 and then 0 store 6 and 5, and the 7 left over goes last.
void Shuffle(IntArray& a) {
  if (a.count <= 1) return;
  std::vector<int32_t> scratch(a.values, a.values + a.count);
  int i = 0;
  while (scratch.size() > 1) {
    // The cast comes before the remainder, so `j` is a valid index whatever the sign of the random
    // number.
    const size_t j = static_cast<size_t>(RandomNext()) % scratch.size();
    a.values[i++] = scratch[j];
    scratch.erase(scratch.begin() + static_cast<std::ptrdiff_t>(j));
  }
  a.values[i] = scratch[0];
}

// Moves the `c` (at least 1) values one place to the front, puts `in` last, and gives the value that
// left the front.
int32_t ValuesShiftLeft(int32_t* v, int32_t c, int32_t in) {
  // {1, 2, 3} with 9 coming in becomes {2, 3, 9} and gives 1. The front value is saved first
  // because the move overwrites it; the ranges overlap, hence memmove.
  const int32_t first = v[0];
  std::memmove(v, v + 1, sizeof(int32_t) * static_cast<size_t>(c - 1));
  v[c - 1] = in;
  return first;
}
// Moves the values one place to the back, puts `in` first, and gives the value that left the back.
int32_t ValuesShiftRight(int32_t* v, int32_t c, int32_t in) {
  // The mirror case: {1, 2, 3} with 9 coming in becomes {9, 1, 2} and gives 3. `in` is a copy, so
  // a rotation may pass an element of `v` itself.
  const int32_t last = v[c - 1];
  std::memmove(v + 1, v, sizeof(int32_t) * static_cast<size_t>(c - 1));
  v[0] = in;
  return last;
}

constexpr ScnCodeInfo kCodes[] = {
    {0x320, "ArraySet", 1, -1, true},        {0x321, "ArrayAlloc", 1, 2, true},
    {0x322, "ArrayCountSet", 2, 2, true},    {0x323, "ArrayValue", 2, 3, true},
    {0x324, "ArrayShuffle", 1, 1, true},     {0x325, "ArrayCompare", 2, 2, true},
    {0x326, "ArrayRotateLeft", 1, 1, true},  {0x327, "ArrayShiftLeft", 2, 2, true},
    {0x328, "ArrayRotateRight", 1, 1, true}, {0x329, "ArrayShiftRight", 2, 2, true},
    {0x32A, "StrCompare", 2, 2, true},       {0x32B, "StrCompareNoCase", 2, 2, true},
};

}  // namespace

std::span<const ScnCodeInfo> ArrayCommandCodeTable() {
  return kCodes;
}

IntArray* IntArrayGet(int n) {
  return (n >= 0 && n < kArrayCount) ? &g_arrays[n] : nullptr;
}

void ArrayCommandsReset() {
  for (IntArray& a : g_arrays) a = IntArray{};
}

void ArrayCommandsInstall() {
  for (int32_t code = 0x320; code <= 0x329; ++code) CommandHandlerSet(code, ArrayCommand);
  CommandHandlerSet(0x32A, StringCompareCommand);
  CommandHandlerSet(0x32B, StringCompareCommand);
}

int ArrayCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  if (code < 0x320 || code > 0x329) return ScnCoreExec(window, code, count, operands, result);
  int32_t scratch = 0;
  int32_t& out = result ? *result : scratch;
  // Must precede every operand access: the table guarantees the operands read below without a
  // further test. Too few operands end 0x320 with 1, the other codes with 0.
  if (count < kMinCount[code - 0x320]) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return code == 0x320 ? 1 : 0;
  }
  int32_t n = 0;
  if (!CmdIntGet(window, operands[0], &n)) return 0;

  // Handled apart because it takes two array numbers and answers -1, not 0, for a bad one. It also
  // skips the check for values, so two empty arrays compare equal.
  if (code == 0x325) {
    int32_t m = 0;
    if (!CmdIntGet(window, operands[1], &m)) return 0;
    IntArray* a = IntArrayGet(n);
    IntArray* b = IntArrayGet(m);
    if (!a || !b) {
      CommandWarningBox(window, __LINE__, RangeText());
      out = -1;
      return 1;
    }
    // Here -1 means only "different"; it does not tell which array is longer.
    if (a->count != b->count) {
      out = -1;
      return 1;
    }
    // Byte order in memory: each value little-endian, as the stored arrays compare.
    int diff = 0;
    // The lowest byte decides first, so this is not numeric order: 256 (00 01 00 00) against 1 (01
    // 00 00 00) gives 0 - 1 = -1. The answer lies between -255 and 255.
    for (int32_t i = 0; i < a->count && diff == 0; ++i) {
      for (int k = 0; k < 4; ++k) {
        const int x = static_cast<int>((static_cast<uint32_t>(a->values[i]) >> (8 * k)) & 0xFF);
        const int y = static_cast<int>((static_cast<uint32_t>(b->values[i]) >> (8 * k)) & 0xFF);
        if (x != y) {
          diff = x - y;
          break;
        }
      }
    }
    out = diff;
    return 1;
  }

  IntArray* a = IntArrayGet(n);
  if (!a) {
    CommandWarningBox(window, __LINE__, RangeText());
    out = 0;
    return 1;
  }

  // These codes also work on an array without values; the others fall through to the check below.
  switch (code) {
    case 0x320: {
      const int32_t values = count - 1;
      // Too many values only warn: the first `kArrayCapacity` are still stored and the rest are
      // never read.
      if (values > kArrayCapacity) CommandWarningBox(window, __LINE__, ParamCountText());
      const int32_t take = std::min(values, kArrayCapacity);
      int32_t tmp[kArrayCapacity];
      for (int32_t i = 0; i < take; ++i)
        if (!CmdIntGet(window, operands[1 + i], &tmp[i])) return 0;
      std::memcpy(a->values, tmp, sizeof(int32_t) * static_cast<size_t>(take));
      a->count = take;
      a->attached = true;
      out = take;
      return 1;
    }
    case 0x321: {
      int32_t size = -1;
      const bool sized = count >= 2;
      if (sized && !CmdIntGet(window, operands[1], &size)) return 0;
      *a = IntArray{};
      // The array has been cleared by now, so a size out of range leaves it empty and detached.
      // Size 0 attaches it with no values.
      if (sized && size >= 0 && size <= kArrayCapacity) {
        a->attached = true;
        a->count = size;
        out = size;
      } else {
        if (sized) CommandWarningBox(window, __LINE__, RangeText());
        out = 0;
      }
      return 1;
    }
    case 0x322: {
      int32_t size = 0;
      if (!CmdIntGet(window, operands[1], &size)) return 0;
      if (size < 0 || size > kArrayCapacity) {
        CommandWarningBox(window, __LINE__, RangeText());
        out = a->count;
        return 1;
      }
      // Values beyond the new count are not erased: {1, 2, 3} cut to 1 and set back to 3 shows 2
      // and 3 again. Unlike in 0x321, size 0 detaches the array.
      a->count = size;
      a->attached = size != 0;
      out = size;
      return 1;
    }
    default:
      break;
  }

  // The rest need values.
  if (!a->attached || a->count == 0) {
    CommandWarningBox(window, __LINE__, NotReadyText());
    out = 0;
    return 1;
  }
  int32_t* v = a->values;
  const int32_t c = a->count;
  switch (code) {
    case 0x323: {
      int32_t index = 0;
      if (!CmdIntGet(window, operands[1], &index)) return 0;
      int32_t value = 0;
      const bool store = count >= 3;
      if (store && !CmdIntGet(window, operands[2], &value)) return 0;
      if (index < 0 || index >= c) {
        CommandWarningBox(window, __LINE__, RangeText());  // nothing stored outside the array
        out = 0;
        return 1;
      }
      // Answers the value held before the store, so the three-operand form works as an exchange.
      out = v[index];
      if (store) v[index] = value;
      return 1;
    }
    case 0x324:
      Shuffle(*a);
      out = c;
      return 1;
    case 0x326:
      out = ValuesShiftLeft(v, c, v[0]);  // rotate: the first value comes in at the back
      return 1;
    case 0x327: {
      int32_t value = 0;
      if (!CmdIntGet(window, operands[1], &value)) return 0;
      out = ValuesShiftLeft(v, c, value);
      return 1;
    }
    case 0x328:
      out = ValuesShiftRight(v, c, v[c - 1]);  // rotate: the last value comes in at the front
      return 1;
    case 0x329: {
      int32_t value = 0;
      if (!CmdIntGet(window, operands[1], &value)) return 0;
      out = ValuesShiftRight(v, c, value);
      return 1;
    }
    default:
      return 1;
  }
}

int StringCompareCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                         int32_t* result) {
  if (code != 0x32A && code != 0x32B) return ScnCoreExec(window, code, count, operands, result);
  if (count < 2) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  const char* a = CmdStringGet(window, operands[0]);
  if (!a) return 0;
  const char* b = CmdStringGet(window, operands[1]);
  if (!b) return 0;
  // The answer is the sign only, unlike 0x325, which gives a byte difference.
  const int r = Compare(a, b, code == 0x32B);
  if (result) *result = r;
  return 1;
}

}  // namespace zek
