// ex2asm SOURCE [-o OUTPUT] [--common N]: assembles a scenario source into a "*.EX2" file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_dispatch.h"
#include "lib/ex2asm.h"
#include "platform/files.h"

// Reads a scenario source, assembles it in memory and writes the output only when both steps
// succeed, so a bad source leaves an existing output alone. Wrong arguments end with status 2, a
// failed read, assembly or write with 1.
int main(int argc, char** argv) {
  std::string source, output;
  kesttools::Ex2AsmOptions options;
  options.extraNames.push_back(kest::GameCommandCodeTable());  // the game's own commands by name
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc) {
      output = argv[++i];
    } else if (a == "--common" && i + 1 < argc) {
      // Base 0 takes decimal, 0x hex or leading-zero octal, so 8192 and 0x2000 ask for the same
      // size.
      options.commonSize = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
    } else if (source.empty() && !a.empty() && a[0] != '-') {
      // Only the first plain word becomes the source. A second one, or an option without its
      // value, ends in the usage text.
      source = a;
    } else {
      std::fprintf(stderr, "usage: ex2asm SOURCE [-o OUTPUT] [--common N]\n");
      return 2;
    }
  }
  if (source.empty()) {
    std::fprintf(stderr, "usage: ex2asm SOURCE [-o OUTPUT] [--common N]\n");
    return 2;
  }
  // Without -o the output lands beside the source: dir/a.txt gives dir/a.EX2.
  if (output.empty()) output = plat::fs::path(source).replace_extension(".EX2").string();
  std::vector<uint8_t> text;
  if (!plat::FileReadAll(source, text)) {
    std::fprintf(stderr, "ex2asm: cannot read %s\n", source.c_str());
    return 1;
  }
  kesttools::Ex2AsmResult r = kesttools::Ex2Assemble(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), options);
  if (!r.ok) {
    std::fprintf(stderr, "%s:%s\n", source.c_str(), r.error.c_str());
    return 1;
  }
  if (!plat::FileWriteAtomic(output, r.bytes)) {
    std::fprintf(stderr, "ex2asm: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
