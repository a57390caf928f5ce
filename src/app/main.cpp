// kest's entry point: opens the window with a black stage and runs the message loop until it closes.
// With --headless, or when there is no display, the loop runs without a window system.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text.h"
#include "platform/window.h"

namespace {

constexpr int kStageWidth = 800;
constexpr int kStageHeight = 600;

struct Options {
  bool headless = false;
  bool closeAfterGiven = false;
  uint32_t closeAfterMs = 0;
};

void Usage(FILE* to) {
  std::fputs(
      "usage: kest [--headless] [--close-after MS]\n"
      "  --headless        run without a window system\n"
      "  --close-after MS  close the window after MS milliseconds (headless closes at once without it)\n",
      to);
}

// Parses the command line; false (after a message) when it is not understood.
bool OptionsParse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--close-after" && i + 1 < argc) {
      const char* text = argv[++i];
      char* end = nullptr;
      errno = 0;
      const unsigned long ms = std::strtoul(text, &end, 10);
      if (errno || end == text || *end || text[0] == '-' || ms > 0x7FFFFFFFul) {
        std::fprintf(stderr, "kest: --close-after wants milliseconds, not \"%s\"\n", text);
        return false;
      }
      o.closeAfterGiven = true;
      o.closeAfterMs = static_cast<uint32_t>(ms);
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::exit(0);
    } else {
      std::fprintf(stderr, "kest: unknown option \"%s\"\n", a.c_str());
      Usage(stderr);
      return false;
    }
  }
  return true;
}

intptr_t StageProc(plat::Window& window, plat::Msg msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == plat::Msg::Destroy) {
    plat::QuitPost(0);
    return 0;
  }
  return plat::DefaultProc(window, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!OptionsParse(argc, argv, o)) return 2;

  std::string why;
  const plat::Backend backend = plat::BackendInit(o.headless, &why);
  if (backend == plat::Backend::Headless) std::printf("kest: running headless: %s\n", why.c_str());
  std::fflush(stdout);

  plat::WindowSpec spec;
  spec.titleSjis = plat::Sjis("ケストラヴェイン 体験版");
  spec.clientWidth = kStageWidth;
  spec.clientHeight = kStageHeight;
  plat::Window* window = plat::Window::Create(spec, StageProc);
  if (!window) {
    std::fputs("kest: the window could not be made\n", stderr);
    plat::BackendShutdown();
    return 1;
  }
  // The stage starts black, as the shadow buffer does.
  if (o.closeAfterGiven || backend == plat::Backend::Headless)
    plat::HeadlessInputPush(plat::Msg::Close, 0, 0, o.closeAfterMs);

  const int code = plat::RunMainLoop();
  plat::BackendShutdown();
  return code;
}
