// The scenario assembler: two passes over the source (labels, data and strings first, then operands),
// then the file is laid out as header, code area, data area, label table and debug block.
#include "ex2asm.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>

#include "platform/bytes.h"
#include "platform/text.h"
#include "scenario/engine_commands.h"

namespace kesttools {

namespace {

constexpr size_t kHeaderSize = 64;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdent(std::string_view s) {
  if (s.empty() || !IsIdentStart(s[0])) return false;
  for (char c : s)
    if (!IsIdentChar(c)) return false;
  return true;
}

// A number: decimal or 0x hex, optionally negative; it must fit 32 bits (signed or unsigned).
std::optional<int64_t> ParseNumber(std::string_view s) {
  s = Trim(s);
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size() || v > 0xFFFFFFFFull) return std::nullopt;
  int64_t r = neg ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (r < INT32_MIN) return std::nullopt;
  return r;
}

int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// A quoted string starting at s[0] == '"'; gives its UTF-8 contents and the length consumed.
bool ParseString(std::string_view s, std::string& out, size_t& used, std::string& err) {
  out.clear();
  size_t i = 1;
  while (i < s.size() && s[i] != '"') {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      char e = s[i + 1];
      if (e == '\\' || e == '"') {
        out += e;
        i += 2;
        continue;
      }
      if (e == 'n') {
        out += '\n';
        i += 2;
        continue;
      }
      if (e == 't') {
        out += '\t';
        i += 2;
        continue;
      }
      if (e == 'x' && i + 3 < s.size() + 0 && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
          std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
        out += static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16));
        i += 4;
        continue;
      }
      // Any other backslash stays as it is, so names like "\ZD\REGIST" need no escapes.
    }
    out += c;
    ++i;
  }
  if (i >= s.size()) {
    err = "unterminated string";
    return false;
  }
  used = i + 1;
  return true;
}

// Splits at commas that are outside quotes.
std::vector<std::string_view> SplitOperands(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  bool quote = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (quote && s[i] == '\\' && i + 1 < s.size()) {
      ++i;  // an escaped character inside a string
      continue;
    }
    if (s[i] == '"') quote = !quote;
    if (s[i] == ',' && !quote) {
      out.push_back(Trim(s.substr(start, i - start)));
      start = i + 1;
    }
  }
  std::string_view last = Trim(s.substr(start));
  if (!last.empty() || !out.empty()) out.push_back(last);
  return out;
}

// Cuts a comment (';' outside quotes).
std::string_view StripComment(std::string_view s) {
  bool quote = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && quote && i + 1 < s.size()) {
      ++i;
      continue;
    }
    if (s[i] == '"') quote = !quote;
    if (s[i] == ';' && !quote) return s.substr(0, i);
  }
  return s;
}

struct Operand {
  enum Kind { kNumber, kLabel, kData, kString, kRaw, kVar } kind = kNumber;
  unsigned cls = 0;
  int64_t value = 0;
  std::string name;  // label or data symbol
  int64_t add = 0;   // element offset after a data symbol
  uint8_t rawCode = 0;
};

struct Instruction {
  int line = 0;
  int32_t code = 0;
  uint8_t debugIndex = 0;
  std::vector<Operand> ops;
};

struct DataSym {
  uint32_t offset = 0;  // within the file's data area
};

class Assembler {
 public:
  explicit Assembler(const Ex2AsmOptions& o) : opt_(o) {
    tables_ = Ex2AsmNameTables();
    for (auto t : o.extraNames) tables_.push_back(t);
    for (auto t : tables_)
      for (const zek::ScnCodeInfo& e : t) names_.emplace(Lower(e.name), &e);
  }

  Ex2AsmResult Run(std::string_view src) {
    Ex2AsmResult res;
    int line = 0;
    size_t pos = 0;
    while (pos <= src.size()) {
      size_t eol = src.find('\n', pos);
      if (eol == std::string_view::npos) eol = src.size();
      ++line;
      line_ = line;
      if (!Line(src.substr(pos, eol - pos))) return Error(res);
      pos = eol + 1;
    }
    line_ = 0;
    if (!Finish(res.bytes)) return Error(res);
    res.ok = true;
    return res;
  }

 private:
  Ex2AsmResult Error(Ex2AsmResult& res) {
    res.ok = false;
    res.bytes.clear();
    res.error = std::to_string(line_) + ": " + err_;
    return res;
  }
  bool Fail(std::string msg) {
    err_ = std::move(msg);
    return false;
  }

  bool Sjis(const std::string& utf8, std::string& out) {
    auto s = plat::Utf8ToSjis(utf8);
    if (!s) return Fail("text has no Shift-JIS form");
    out = *s;
    return true;
  }

  // A directive's quoted text at the start of `s`, as Shift-JIS in `sj`; `used` is how many bytes the
  // quoted text took. False with `missing` as the error when `s` holds no well-formed quoted text.
  bool QuotedSjis(std::string_view s, std::string& sj, size_t& used, const char* missing) {
    std::string text;
    used = 0;
    if (s.empty() || s[0] != '"' || !ParseString(s, text, used, err_)) return Fail(missing);
    return Sjis(text, sj);
  }

  uint32_t DataAlign(uint32_t a) {
    while (data_.size() % a) data_.push_back(0);
    return static_cast<uint32_t>(data_.size());
  }

  bool DefineData(const std::string& name, uint32_t offset) {
    if (!IsIdent(name)) return Fail("bad data name '" + name + "'");
    if (!dataSyms_.emplace(name, DataSym{offset}).second) return Fail("data name defined twice: " + name);
    return true;
  }

  // The data offset of a string literal, stored once per distinct text.
  uint32_t StringPlace(const std::string& sjis) {
    auto it = strings_.find(sjis);
    if (it != strings_.end()) return it->second;
    uint32_t off = static_cast<uint32_t>(data_.size());
    data_.insert(data_.end(), sjis.begin(), sjis.end());
    data_.push_back(0);
    strings_.emplace(sjis, off);
    return off;
  }

  bool Line(std::string_view raw) {
    std::string_view s = Trim(StripComment(raw));
    // Labels: NAME: or NAME:: (exported), any number before an instruction.
    for (;;) {
      size_t n = 0;
      while (n < s.size() && IsIdentChar(s[n])) ++n;
      if (n == 0 || n >= s.size() || s[n] != ':' || !IsIdentStart(s[0])) break;
      std::string name(s.substr(0, n));
      bool exported = n + 1 < s.size() && s[n + 1] == ':';
      if (!labels_.emplace(name, static_cast<int32_t>(code_.size())).second)
        return Fail("label defined twice: " + name);
      if (exported) {
        if (name.size() > 31) return Fail("exported label longer than 31 bytes: " + name);
        exports_.push_back({name, name});
      }
      s = Trim(s.substr(n + (exported ? 2 : 1)));
    }
    if (s.empty()) return true;
    if (s[0] == '.') return Directive(s);
    size_t sp = 0;
    while (sp < s.size() && !std::isspace(static_cast<unsigned char>(s[sp]))) ++sp;
    std::string_view mnem = s.substr(0, sp);
    std::string_view rest = Trim(s.substr(sp));
    Instruction ins;
    ins.line = line_;
    ins.debugIndex = debugIndex_;
    const zek::ScnCodeInfo* info = nullptr;
    if (auto num = ParseNumber(mnem)) {
      ins.code = Wrap32(*num);
    } else {
      auto it = names_.find(Lower(mnem));
      if (it == names_.end()) return Fail("unknown instruction '" + std::string(mnem) + "'");
      info = it->second;
      ins.code = info->code;
    }
    for (std::string_view o : SplitOperands(rest)) {
      if (o.empty()) return Fail("empty operand");
      Operand op;
      if (!ParseOperand(o, op)) return false;
      ins.ops.push_back(std::move(op));
    }
    if (ins.ops.size() > 255) return Fail("more than 255 operands");
    if (info) {
      int n = static_cast<int>(ins.ops.size());
      if ((info->minCount >= 0 && n < info->minCount) || (info->maxCount >= 0 && n > info->maxCount))
        return Fail(std::string(info->name) + " takes " + std::to_string(info->minCount) + "-" +
                    std::to_string(info->maxCount) + " operands");
    }
    code_.push_back(std::move(ins));
    return true;
  }

  // INDEX inside brackets: a number, or a data name with an optional +N / -N in elements.
  bool ParseIndex(std::string_view s, Operand& op) {
    s = Trim(s);
    if (auto n = ParseNumber(s)) {
      op.value = *n;
      return true;
    }
    size_t n = 0;
    while (n < s.size() && IsIdentChar(s[n])) ++n;
    std::string name(s.substr(0, n));
    if (!IsIdent(name)) return Fail("bad index '" + std::string(s) + "'");
    op.name = name;
    std::string_view tail = Trim(s.substr(n));
    if (!tail.empty()) {
      auto add = ParseNumber(tail);
      if (!add || (tail[0] != '+' && tail[0] != '-')) return Fail("bad index '" + std::string(s) + "'");
      op.add = *add;
    }
    return true;
  }

  bool ParseOperand(std::string_view s, Operand& op) {
    if (s[0] == '"') {
      std::string text, sj;
      size_t used = 0;
      if (!ParseString(s, text, used, err_)) return false;
      if (!Trim(s.substr(used)).empty()) return Fail("text after a string");
      if (!Sjis(text, sj)) return false;
      op.kind = Operand::kString;
      op.cls = 2;
      op.value = StringPlace(sj);
      return true;
    }
    if (s[0] == '@') {
      op.cls = 1;
      if (auto n = ParseNumber(s.substr(1))) {
        op.value = *n;
        return true;
      }
      if (!IsIdent(s.substr(1))) return Fail("bad label '" + std::string(s) + "'");
      op.kind = Operand::kLabel;
      op.name = std::string(s.substr(1));
      return true;
    }
    if (s[0] == '&') {
      op.cls = 2;
      if (auto n = ParseNumber(s.substr(1))) {
        op.value = *n;
        return true;
      }
      op.kind = Operand::kData;
      return ParseIndex(s.substr(1), op);
    }
    if (s[0] == '%') {
      size_t colon = s.find(':');
      auto c = ParseNumber(s.substr(1, colon == std::string_view::npos ? std::string_view::npos : colon - 1));
      std::optional<int64_t> v =
          colon == std::string_view::npos ? std::optional<int64_t>(0) : ParseNumber(s.substr(colon + 1));
      if (!c || *c < 0 || *c > 255 || !v) return Fail("bad raw operand '" + std::string(s) + "'");
      op.kind = Operand::kRaw;
      op.rawCode = static_cast<uint8_t>(*c);
      op.value = *v;
      return true;
    }
    if ((s[0] == 'r' || s[0] == 'R') && s.size() > 1) {
      if (auto n = ParseNumber(s.substr(1)); n && std::isdigit(static_cast<unsigned char>(s[1]))) {
        op.cls = 3;
        op.value = *n;
        return true;
      }
    }
    if (auto n = ParseNumber(s)) {
      op.value = *n;
      return true;
    }
    // Variables: [!][*]KIND[INDEX], KIND one of bit, byte, int, uint.
    std::string_view v = s;
    bool watched = false, indirect = false;
    if (!v.empty() && v[0] == '!') {
      watched = true;
      v.remove_prefix(1);
    }
    if (!v.empty() && v[0] == '*') {
      indirect = true;
      v.remove_prefix(1);
    }
    size_t br = v.find('[');
    if (br == std::string_view::npos || v.back() != ']') return Fail("bad operand '" + std::string(s) + "'");
    std::string kind = Lower(v.substr(0, br));
    static const std::map<std::string, unsigned> kKinds = {{"bit", 4}, {"byte", 5}, {"int", 6}, {"uint", 7}};
    auto it = kKinds.find(kind);
    if (it == kKinds.end() || (watched && indirect)) return Fail("bad operand '" + std::string(s) + "'");
    op.kind = Operand::kVar;
    op.cls = it->second + (indirect ? 4 : 0) + (watched ? 8 : 0);
    return ParseIndex(v.substr(br + 1, v.size() - br - 2), op);
  }

  bool DataValues(std::string_view rest, std::vector<int64_t>& out) {
    for (std::string_view o : SplitOperands(rest)) {
      auto n = ParseNumber(o);
      if (!n) return Fail("bad number '" + std::string(o) + "'");
      out.push_back(*n);
    }
    return true;
  }

  bool Directive(std::string_view s) {
    size_t sp = 0;
    while (sp < s.size() && !std::isspace(static_cast<unsigned char>(s[sp]))) ++sp;
    std::string dir = Lower(s.substr(0, sp));
    std::string_view rest = Trim(s.substr(sp));
    // The first word of the rest (a name) and what follows it.
    size_t sp2 = 0;
    while (sp2 < rest.size() && !std::isspace(static_cast<unsigned char>(rest[sp2]))) ++sp2;
    std::string word(rest.substr(0, sp2));
    std::string_view after = Trim(rest.substr(sp2));
    if (dir == ".entry") {
      if (!IsIdent(rest)) return Fail(".entry needs a label");
      entry_ = std::string(rest);
      entryLine_ = line_;
      return true;
    }
    if (dir == ".isa") {
      auto n = ParseNumber(rest);
      if (!n) return Fail(".isa needs a number");
      isa_ = Wrap32(*n);
      return true;
    }
    if (dir == ".source") {
      std::string sj;
      size_t used = 0;
      if (!QuotedSjis(rest, sj, used, ".source needs a name")) return false;
      if (sources_.size() >= 256) return Fail("more than 256 source names");
      debugIndex_ = static_cast<uint8_t>(sources_.size());
      sources_.push_back(sj);
      return true;
    }
    if (dir == ".export") {
      // .export "table name" LABEL
      std::string sj;
      size_t used = 0;
      if (!QuotedSjis(rest, sj, used, ".export needs a quoted name and a label")) return false;
      std::string label(Trim(rest.substr(used)));
      if (!IsIdent(label)) return Fail(".export needs a label");
      if (sj.size() > 31) return Fail("exported name longer than 31 bytes");
      exports_.push_back({sj, label});
      return true;
    }
    if (dir == ".string") {
      std::string sj;
      size_t used = 0;
      if (!QuotedSjis(after, sj, used, ".string needs a name and a quoted text")) return false;
      if (!DefineData(word, static_cast<uint32_t>(data_.size()))) return false;
      data_.insert(data_.end(), sj.begin(), sj.end());
      data_.push_back(0);
      return true;
    }
    if (dir == ".int" || dir == ".byte") {
      std::vector<int64_t> values;
      if (!DataValues(after, values)) return false;
      if (values.empty()) values.push_back(0);
      uint32_t off = dir == ".int" ? DataAlign(4) : static_cast<uint32_t>(data_.size());
      if (!DefineData(word, off)) return false;
      plat::ByteWriter w(data_);
      for (int64_t v : values) {
        if (dir == ".int")
          w.U32(static_cast<uint32_t>(v));
        else
          w.U8(static_cast<uint8_t>(v));
      }
      return true;
    }
    if (dir == ".zero") {
      auto n = ParseNumber(after);
      if (!n || *n < 0 || *n > (1 << 24)) return Fail(".zero needs a name and a size");
      uint32_t off = DataAlign(4);
      if (!DefineData(word, off)) return false;
      data_.resize(data_.size() + static_cast<size_t>(*n), 0);
      return true;
    }
    return Fail("unknown directive " + dir);
  }

  // The variable index a data name stands for in a class of `kind` (bit 4, byte 5, int 6/7).
  bool SymbolIndex(const Operand& op, unsigned kindClass, int64_t& out) {
    auto it = dataSyms_.find(op.name);
    if (it == dataSyms_.end()) return Fail("unknown data name '" + op.name + "'");
    int64_t byteOff = static_cast<int64_t>(opt_.commonSize) + it->second.offset;
    switch (kindClass) {
      case 4:
        out = byteOff * 8 + op.add;
        break;
      case 5:
        out = byteOff + op.add;
        break;
      default:
        if (byteOff % 4) return Fail("'" + op.name + "' is not on a 4-byte boundary");
        out = byteOff / 4 + op.add;
        break;
    }
    return true;
  }

  bool Resolve(const Operand& op, std::vector<uint8_t>& item) {
    int64_t v = op.value;
    switch (op.kind) {
      case Operand::kRaw: {
        item.push_back(op.rawCode);
        const uint32_t u = static_cast<uint32_t>(op.value);
        int nbytes = 0;
        switch (op.rawCode & 15) {
          case 4:
          case 8:
            nbytes = 1;
            break;
          case 5:
          case 9:
            nbytes = 2;
            break;
          case 6:
          case 10:
            nbytes = 3;
            break;
          case 7:
            nbytes = 4;
            break;
          default:
            break;
        }
        for (int i = 0; i < nbytes; ++i) item.push_back(static_cast<uint8_t>(u >> (8 * i)));
        return true;
      }
      case Operand::kLabel: {
        auto it = labels_.find(op.name);
        if (it == labels_.end()) return Fail("unknown label '" + op.name + "'");
        v = it->second;
        break;
      }
      case Operand::kData: {
        if (!op.name.empty()) {
          auto it = dataSyms_.find(op.name);
          if (it == dataSyms_.end()) return Fail("unknown data name '" + op.name + "'");
          v = static_cast<int64_t>(it->second.offset) + op.add;
        }
        break;
      }
      case Operand::kVar:
        if (!op.name.empty()) {
          // Indirect classes name the int that holds the index.
          unsigned k = op.cls >= 8 && op.cls <= 11 ? 6 : 4 + (op.cls & 3);
          if (!SymbolIndex(op, k, v)) return false;
        }
        break;
      default:
        break;
    }
    if (v < INT32_MIN || v > UINT32_MAX) return Fail("value out of 32 bits");
    item = Ex2OperandEncode(op.cls, Wrap32(v));
    return true;
  }

  bool Finish(std::vector<uint8_t>& out) {
    int32_t entry = -1;
    if (!entry_.empty()) {
      auto it = labels_.find(entry_);
      if (it == labels_.end()) {
        line_ = entryLine_;
        return Fail("unknown entry label '" + entry_ + "'");
      }
      entry = it->second;
    }
    // Code area: the records, then each instruction's operand bytes.
    const size_t count = code_.size();
    std::vector<uint8_t> records(count * 16, 0), operands;
    for (size_t i = 0; i < count; ++i) {
      const Instruction& ins = code_[i];
      line_ = ins.line;
      std::vector<std::vector<uint8_t>> items;
      for (const Operand& op : ins.ops) {
        std::vector<uint8_t> item;
        if (!Resolve(op, item)) return false;
        items.push_back(std::move(item));
      }
      std::vector<uint8_t> stream = Ex2OperandStream(items);
      uint8_t* r = records.data() + i * 16;
      plat::StoreU32(r, static_cast<uint32_t>(ins.code));
      plat::StoreU32(r + 4, static_cast<uint32_t>(count * 16 + operands.size()));
      r[8] = static_cast<uint8_t>(ins.ops.size());
      r[9] = ins.debugIndex;
      plat::StoreU16(r + 10, static_cast<uint16_t>(std::min(ins.line, 65535)));
      operands.insert(operands.end(), stream.begin(), stream.end());
    }
    line_ = 0;
    std::vector<uint8_t> labelTable;
    for (const auto& [name, label] : exports_) {
      auto it = labels_.find(label);
      if (it == labels_.end()) return Fail("unknown exported label '" + label + "'");
      uint8_t e[36] = {};
      std::memcpy(e, name.data(), name.size());
      plat::StoreU32(e + 32, static_cast<uint32_t>(it->second));
      labelTable.insert(labelTable.end(), e, e + 36);
    }
    std::vector<uint8_t> debug;
    for (const std::string& s : sources_) {
      debug.insert(debug.end(), s.begin(), s.end());
      debug.push_back(0);
    }

    plat::ByteWriter w(out);
    w.Bytes("FZEK_SCN v2.0 \x1A", 15);
    w.U8(0);
    const uint32_t codeOff = kHeaderSize;
    const uint32_t codeSize = static_cast<uint32_t>(records.size() + operands.size());
    const uint32_t dataOff = (codeOff + codeSize + 3) & ~3u;
    const uint32_t dataSize = static_cast<uint32_t>(data_.size());
    const uint32_t labelOff = (dataOff + dataSize + 3) & ~3u;
    const uint32_t debugOff = labelOff + static_cast<uint32_t>(labelTable.size());
    w.U32(debug.empty() ? 0 : 1);
    w.I32(entry);
    w.U32(codeOff);
    w.U32(codeSize);
    w.U32(dataOff);
    w.U32(dataSize);
    w.U32(labelOff);
    w.U32(static_cast<uint32_t>(exports_.size()));
    w.U32(debug.empty() ? 0xFFFFFFFFu : debugOff);
    w.U32(static_cast<uint32_t>(debug.size()));
    w.U32(static_cast<uint32_t>(count));
    w.I32(isa_);
    w.Bytes(records);
    w.Bytes(operands);
    w.PadTo(dataOff);
    w.Bytes(data_);
    w.PadTo(labelOff);
    w.Bytes(labelTable);
    w.Bytes(debug);
    return true;
  }

  const Ex2AsmOptions& opt_;
  std::vector<std::span<const zek::ScnCodeInfo>> tables_;
  std::map<std::string, const zek::ScnCodeInfo*> names_;
  std::map<std::string, int32_t> labels_;
  std::vector<std::pair<std::string, std::string>> exports_;  // table name, label
  std::map<std::string, DataSym> dataSyms_;
  std::map<std::string, uint32_t> strings_;
  std::vector<Instruction> code_;
  std::vector<uint8_t> data_;
  std::vector<std::string> sources_;
  uint8_t debugIndex_ = 0;
  std::string entry_;
  int entryLine_ = 0;
  int32_t isa_ = -1;
  int line_ = 0;
  std::string err_;
};

}  // namespace

std::vector<uint8_t> Ex2OperandEncode(unsigned cls, int32_t value) {
  const uint8_t hi = static_cast<uint8_t>((cls & 15) << 4);
  const uint32_t u = static_cast<uint32_t>(value);
  if (value == 0) return {hi};
  if (value == 1) return {static_cast<uint8_t>(hi | 1)};
  if (value == -1) return {static_cast<uint8_t>(hi | 2)};
  auto bytes = [&](uint8_t nib, uint32_t v, int n) {
    std::vector<uint8_t> out{static_cast<uint8_t>(hi | nib)};
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
  };
  if (value > 0 && value <= 0xFF) return bytes(4, u, 1);
  if (value > 0 && value <= 0xFFFF) return bytes(5, u, 2);
  if (value > 0 && value <= 0xFFFFFF) return bytes(6, u, 3);
  if (value < 0 && value >= -256) return bytes(8, u + 256u, 1);
  if (value < 0 && value >= -65536) return bytes(9, u + 65536u, 2);
  if (value < 0 && value >= -16777216) return bytes(10, u + 16777216u, 3);
  return bytes(7, u, 4);
}

std::vector<uint8_t> Ex2OperandStream(const std::vector<std::vector<uint8_t>>& items) {
  std::vector<uint32_t> words;
  size_t kept = 0;
  unsigned used = 4;  // bytes used in the kept word; 4 = none left
  auto putByte = [&](uint8_t b) {
    if (used == 4) {
      words.push_back(0);
      kept = words.size() - 1;
      used = 0;
    }
    words[kept] |= static_cast<uint32_t>(b) << (8 * used);
    ++used;
  };
  for (const std::vector<uint8_t>& item : items) {
    if (item.empty()) continue;
    putByte(item[0]);
    if ((item[0] & 15) == 7 && item.size() >= 5) {
      words.push_back(plat::LoadU32(item.data() + 1));
      for (size_t i = 5; i < item.size(); ++i) putByte(item[i]);
    } else {
      for (size_t i = 1; i < item.size(); ++i) putByte(item[i]);
    }
  }
  std::vector<uint8_t> out(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) plat::StoreU32(out.data() + 4 * i, words[i]);
  return out;
}

std::vector<std::span<const zek::ScnCodeInfo>> Ex2AsmNameTables() {
  return zek::EngineCommandCodeTables();
}

Ex2AsmResult Ex2Assemble(std::string_view source, const Ex2AsmOptions& options) {
  Assembler a(options);
  return a.Run(source);
}

}  // namespace kesttools
