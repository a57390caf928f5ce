// fzpack: packs a folder tree into a ".FZP" pack file, and lists or extracts a pack through the engine's
// own reader. Paths on the command line are UTF-8; inside the pack they are Shift-JIS.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/errors.h"
#include "lib/pack_writer.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// Packs a folder tree into one file, and lists or extracts packs through the engine's archive
// code. List and Extract open the pack with SetOpen, where 0 means go on and any other value is
// the exit status to return. Text is converted at the edges: to Shift-JIS on the way into the
// engine, to UTF-8 for printing. Engine errors go through EngineFail, wrong arguments end with 64,
// and the tool's own failures with 1.
int Usage() {
  std::fprintf(stderr,
               "usage: fzpack create DIR PACK [--owner[=TEXT]]   pack a folder tree (--owner adds OWNER.ID\n"
               "                                                 holding TEXT, by default the game's title)\n"
               "       fzpack list PACK                          one line per member: SIZE PATH\n"
               "       fzpack extract PACK PATH OUT              write the member at PATH to OUT\n"
               "An engine error ends fzpack with the code's low byte as its exit status (0x1008 gives 8).\n");
  return 64;
}

// Reports an engine error code and gives the exit status for it.
int EngineFail(const std::string& what, uint32_t code) {
  std::fprintf(stderr, "fzpack: %s: error 0x%04X (%s)\n", what.c_str(), code,
               plat::SjisToUtf8(zek::ErrorText(code)).c_str());
  // A code whose low byte is 0, such as 0x1100, would look like success, so it becomes 1.
  const int status = static_cast<int>(code & 0xFF);
  return status ? status : 1;
}

// Gathers the folder and the optional owner entry in the writer first, so a bad option or an
// unusable owner text ends the command before the pack is written.
int Create(int argc, char** argv) {
  if (argc < 4 || argc > 5) return Usage();
  kesttools::PackWriter writer;
  std::string error;
  if (!kesttools::PackFolderAdd(argv[2], writer, &error)) {
    std::fprintf(stderr, "fzpack: %s\n", error.c_str());
    return 1;
  }
  if (argc == 5) {
    std::string opt = argv[4];
    std::string text;
    if (opt == "--owner") {
      text = zek::AppTitle();
    } else if (opt.rfind("--owner=", 0) == 0) {
      // Drops the 8 characters of "--owner=". With nothing after them the text is empty, unlike
      // plain "--owner", which takes the title.
      auto sj = plat::Utf8ToSjis(opt.substr(8));
      if (!sj) {
        std::fprintf(stderr, "fzpack: the owner text has no Shift-JIS form\n");
        return 1;
      }
      text = *sj;
    } else {
      return Usage();
    }
    if (!writer.OwnerIdAdd(text)) {
      std::fprintf(stderr, "fzpack: %s\n", writer.Error().c_str());
      return 1;
    }
  }
  if (!writer.Write(argv[3])) {
    std::fprintf(stderr, "fzpack: cannot write %s\n", argv[3]);
    return 1;
  }
  std::fprintf(stderr, "fzpack: %zu members written to %s\n", writer.MemberCount(), argv[3]);
  return 0;
}

// Opens a pack as a one-pack set, as the engine does.
int SetOpen(const char* path, std::unique_ptr<zek::ArcSet>* set) {
  const std::string paths[1] = {path};
  // Success is -1 here, not 0 or 1; any other value is a failure, with its code in ArcError.
  if (zek::ArcSetOpen(1, paths, set) != -1) return EngineFail(path, zek::ArcError);
  return 0;
}

int List(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::unique_ptr<zek::ArcSet> set;
  if (int rc = SetOpen(argv[2], &set)) return rc;
  std::vector<zek::ArcMemberInfo> members;
  if (!zek::ArcPackMembersList(&set->packs[0], &members)) return EngineFail(argv[2], zek::ArcError);
  // Sorts by folder and then by name, so the listing doesn't depend on the order inside the pack.
  // The names are still Shift-JIS, so this is not the order of the printed UTF-8 text.
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
    return a.folder != b.folder ? a.folder < b.folder : a.name < b.name;
  });
  for (const auto& m : members) {
    // Such a member goes to stderr, which keeps stdout to members with a usable path, and the exit
    // status stays 0.
    if (m.folder.empty()) {
      std::fprintf(stderr, "fzpack: %s has no folder entry and can't be found\n",
                   plat::SjisToUtf8(m.name).c_str());
      continue;
    }
    // The folder is joined to the name without adding a separator, so it has to carry its own at
    // the end.
    std::printf("%u %s\n", m.size, plat::SjisToUtf8(m.folder + m.name).c_str());
  }
  zek::ArcSetClose(set.get());
  return 0;
}

int Extract(int argc, char** argv) {
  if (argc != 5) return Usage();
  // The lookup works on Shift-JIS paths, so a path without such a form is refused before the pack
  // is opened.
  auto inside = plat::Utf8ToSjis(argv[3]);
  if (!inside) {
    std::fprintf(stderr, "fzpack: %s has no Shift-JIS form\n", argv[3]);
    return 1;
  }
  std::unique_ptr<zek::ArcSet> set;
  if (int rc = SetOpen(argv[2], &set)) return rc;
  std::string packPath;
  uint32_t offset = 0, size = 0;
  // The lookup yields the pack file's path and the member's place in it, not its bytes; those are
  // read straight from the file below.
  if (!zek::ArcSetLookup(&packPath, *inside, set.get(), &offset, &size, nullptr, nullptr))
    return EngineFail(argv[3], zek::ArcError);
  plat::File f;
  if (!f.Open(packPath)) return EngineFail(packPath, zek::kErrFileOpen);
  if (!f.Seek(offset)) return EngineFail(packPath, zek::kErrFileOperation);
  std::vector<uint8_t> data(size);
  // A short read counts as a failure, so a cut-off member is never written out.
  if (!f.ReadExact(data.data(), data.size())) return EngineFail(packPath, zek::kErrFileRead);
  if (!plat::FileWriteAtomic(argv[4], data)) {
    std::fprintf(stderr, "fzpack: cannot write %s\n", argv[4]);
    return 1;
  }
  zek::ArcSetClose(set.get());
  return 0;
}

}  // namespace

// Passes the whole argument list on, since each command checks its own count; an unknown command
// gives the usage text.
int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string cmd = argv[1];
  if (cmd == "create") return Create(argc, argv);
  if (cmd == "list") return List(argc, argv);
  if (cmd == "extract") return Extract(argc, argv);
  return Usage();
}
