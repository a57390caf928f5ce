// The desktop back end on SDL2: windows with a renderer and a stage texture fed from the shadow buffer,
// SDL events turned into our messages, and message boxes drawn with Dear ImGui in the window.
// Only the main thread calls anything here.
#include "platform/window_desktop.h"

#include <fcntl.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "platform/dialog_internal.h"
#include "platform/file_dialog.h"
#include "platform/cursor.h"
#include "platform/menu_internal.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/window_internal.h"

namespace plat {

BoxAnswer DesktopBoxShow(const BoxSpec& spec);

namespace detail {

// ---------------------------------------------------------------------------------------------------
// Keys and events

namespace {
struct VkPair {
  SDL_Scancode scancode;
  uint8_t vk;
};

// Keys whose code is not part of a run (letters, digits and function keys are filled in below).
constexpr VkPair kVkPairs[] = {
    {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_ESCAPE, 0x1B},
    {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},
    {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_CAPSLOCK, 0x14},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C},
    {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_INSERT, 0x2D},
    {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_END, 0x23},
    {SDL_SCANCODE_PAGEDOWN, 0x22},
    {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_LEFT, 0x25},
    {SDL_SCANCODE_DOWN, 0x28},
    {SDL_SCANCODE_UP, 0x26},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
    {SDL_SCANCODE_KP_MINUS, 0x6D},
    {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_ENTER, 0x0D},
    {SDL_SCANCODE_KP_0, 0x60},
    {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_INTERNATIONAL1, 0xE2},  // Japanese "ro"
    {SDL_SCANCODE_INTERNATIONAL2, 0xF2},  // katakana / hiragana
    {SDL_SCANCODE_INTERNATIONAL3, 0xDC},  // yen
    {SDL_SCANCODE_INTERNATIONAL4, 0x1C},  // henkan (convert)
    {SDL_SCANCODE_INTERNATIONAL5, 0x1D},  // muhenkan (non-convert)
    {SDL_SCANCODE_LCTRL, 0x11},
    {SDL_SCANCODE_RCTRL, 0x11},
    {SDL_SCANCODE_LSHIFT, 0x10},
    {SDL_SCANCODE_RSHIFT, 0x10},
    {SDL_SCANCODE_LALT, 0x12},
    {SDL_SCANCODE_RALT, 0x12},
    {SDL_SCANCODE_LGUI, 0x5B},
    {SDL_SCANCODE_RGUI, 0x5C},
};

const std::array<uint8_t, SDL_NUM_SCANCODES>& VkTable() {
  static const std::array<uint8_t, SDL_NUM_SCANCODES> table = [] {
    std::array<uint8_t, SDL_NUM_SCANCODES> t{};
    for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = static_cast<uint8_t>(0x41 + i);
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<uint8_t>(0x31 + i);
    t[SDL_SCANCODE_0] = 0x30;
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(0x70 + i);
    for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = static_cast<uint8_t>(0x7C + i);
    for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = static_cast<uint8_t>(0x61 + i);
    for (const VkPair& p : kVkPairs) t[p.scancode] = p.vk;
    return t;
  }();
  return table;
}

// Keypad keys with Num Lock off, as Windows reports them: End, Down, Next, Left, Clear, Right, Home,
// Up, Prior for 1-9, then Insert for 0 and Delete for the point.
constexpr uint8_t kKeypadNavigation[9] = {0x23, 0x28, 0x22, 0x25, 0x0C, 0x27, 0x24, 0x26, 0x21};

uint32_t MouseStateBits(const DesktopInput& st) {
  uint32_t s = st.buttons;
  if (st.mods & KMOD_SHIFT) s |= MouseShift;
  if (st.mods & KMOD_CTRL) s |= MouseCtrl;
  return s;
}

void ToClient(const DesktopInput& st, int wx, int wy, int& cx, int& cy) {
  if (st.viewWidth > 0 && st.viewHeight > 0 && st.clientWidth > 0 && st.clientHeight > 0 &&
      (st.viewWidth != st.clientWidth || st.viewHeight != st.clientHeight || st.viewX || st.viewY)) {
    cx = static_cast<int>((int64_t{wx} - st.viewX) * st.clientWidth / st.viewWidth);
    cy = static_cast<int>((int64_t{wy} - st.viewY) * st.clientHeight / st.viewHeight);
  } else {
    cx = wx;
    cy = wy;
  }
}
}  // namespace

uint32_t DesktopVkFromScancode(SDL_Scancode scancode, uint16_t mods) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  if (!(mods & KMOD_NUM)) {
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
      return kKeypadNavigation[scancode - SDL_SCANCODE_KP_1];
    if (scancode == SDL_SCANCODE_KP_0) return 0x2D;
    if (scancode == SDL_SCANCODE_KP_PERIOD) return 0x2E;
  }
  return VkTable()[scancode];
}

int DesktopEventTranslate(const SDL_Event& e, DesktopInput& st, DesktopMsg out[kDesktopMsgMax]) {
  int n = 0;
  auto put = [&](Msg m, uintptr_t w, intptr_t l) {
    if (n < kDesktopMsgMax) out[n++] = {m, w, l};
  };
  auto size = [&]() -> intptr_t { return MouseParam(st.clientWidth, st.clientHeight); };
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint32_t vk = DesktopVkFromScancode(e.key.keysym.scancode, st.mods);
      if (!vk) break;
      const bool up = e.type == SDL_KEYUP;
      const bool alt = (st.mods & KMOD_ALT) != 0;
      const bool sys = (alt && !(st.mods & KMOD_CTRL)) || vk == 0x79 /* F10 */ || vk == 0x12 /* Alt */;
      const Msg m = up ? (sys ? Msg::SysKeyUp : Msg::KeyUp) : (sys ? Msg::SysKeyDown : Msg::KeyDown);
      put(m, vk, KeyParam(up, e.key.repeat != 0, alt));
      break;
    }
    case SDL_MOUSEMOTION: {
      ToClient(st, e.motion.x, e.motion.y, st.x, st.y);
      put(Msg::SetCursor, 0, 1);
      put(Msg::MouseMove, MouseStateBits(st), MouseParam(st.x, st.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      ToClient(st, e.button.x, e.button.y, st.x, st.y);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const bool dbl = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0;
      uint32_t bit;
      Msg m;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          bit = MouseLeft;
          m = down ? (dbl ? Msg::LButtonDblClk : Msg::LButtonDown) : Msg::LButtonUp;
          break;
        case SDL_BUTTON_RIGHT:
          bit = MouseRight;
          m = down ? (dbl ? Msg::RButtonDblClk : Msg::RButtonDown) : Msg::RButtonUp;
          break;
        case SDL_BUTTON_MIDDLE:
          bit = MouseMiddle;
          m = down ? (dbl ? Msg::MButtonDblClk : Msg::MButtonDown) : Msg::MButtonUp;
          break;
        case SDL_BUTTON_X1:
        case SDL_BUTTON_X2: {
          const uint32_t which = e.button.button == SDL_BUTTON_X1 ? 1 : 2;
          m = down ? (dbl ? Msg::XButtonDblClk : Msg::XButtonDown) : Msg::XButtonUp;
          put(m, (which << 16) | MouseStateBits(st), MouseParam(st.x, st.y));
          return n;
        }
        default:
          return 0;
      }
      if (down)
        st.buttons |= bit;
      else
        st.buttons &= ~bit;
      put(m, MouseStateBits(st), MouseParam(st.x, st.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int dy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      if (dy == 0) break;
      const int delta = std::clamp(dy * 120, -32760, 32760);
      const uint32_t high = static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16;
      put(Msg::MouseWheel, high | MouseStateBits(st), MouseParam(st.x, st.y));
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          put(Msg::Close, 0, 0);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          put(Msg::EraseBackground, 0, 0);
          put(Msg::Paint, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          put(Msg::ActivateApp, 1, 0);
          put(Msg::Activate, 1, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          put(Msg::Activate, 0, 0);
          put(Msg::ActivateApp, 0, 0);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          put(Msg::Size, static_cast<uintptr_t>(SizeKind::Minimised), 0);
          break;
        case SDL_WINDOWEVENT_MAXIMIZED:
          put(Msg::Size, static_cast<uintptr_t>(SizeKind::Maximised), size());
          break;
        case SDL_WINDOWEVENT_RESTORED:
          put(Msg::Size, static_cast<uintptr_t>(SizeKind::Restored), size());
          break;
        case SDL_WINDOWEVENT_ENTER:
          put(Msg::SetCursor, 0, 1);
          break;
        default:
          break;
      }
      break;
    case SDL_DISPLAYEVENT:
      put(Msg::DisplayChange, 0, 0);
      break;
    default:
      break;
  }
  return n;
}

// ---------------------------------------------------------------------------------------------------
// Windows

namespace {
constexpr const char* kBoxFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr uint32_t kBoxFrameMs = 16;

class DesktopWindow;
std::vector<DesktopWindow*> g_windows;                      // alive desktop windows
std::deque<std::pair<DesktopWindow*, DesktopMsg>> g_input;  // translated, not yet delivered
DesktopWindow* g_imguiWindow = nullptr;                     // the window ImGui draws into
ImVector<ImWchar> g_glyphRanges;                            // the font atlas's ranges

struct BoxState {
  BoxSpec spec;
  std::string title, text;  // UTF-8
  int id = 0;
  bool answered = false;
  BoxAnswer answer = BoxAnswer::Ok;
};
std::vector<BoxState*> g_boxes;  // open boxes, innermost last
int g_boxSerial = 0;

class DesktopWindow : public WindowImpl {
 public:
  DesktopWindow(const WindowSpec& spec, WindowProc proc) : WindowImpl(spec, std::move(proc)) {}

  bool Open(const WindowSpec& spec) {
    const int x = spec.x < 0 ? SDL_WINDOWPOS_CENTERED : spec.x;
    const int y = spec.y < 0 ? SDL_WINDOWPOS_CENTERED : spec.y;
    win = SDL_CreateWindow(SjisToUtf8(title_).c_str(), x, y, width_, height_, SDL_WINDOW_HIDDEN);
    if (!win) return Fail("SDL_CreateWindow");
    ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (!ren) return Fail("SDL_CreateRenderer");
    if (!TextureMake()) return Fail("SDL_CreateTexture");
    id = SDL_GetWindowID(win);
    ViewUpdate();
    return true;
  }

  bool BackendShow() override {
    SDL_ShowWindow(win);
    SDL_RaiseWindow(win);
    shadow_.DamageAll();
    needRender = true;
    // A window just shown is all invalid and gets its first paint without waiting for the X server's
    // expose, which can come before the window is known here (and is then lost) or not at all.
    Post(Msg::EraseBackground, 0, 0);
    Post(Msg::Paint, 0, 0);
    return true;
  }
  void BackendTitleApply(const std::string& sjis) override {
    SDL_SetWindowTitle(win, SjisToUtf8(sjis).c_str());
  }
  void BackendResize(int width, int height) override {
    if (!fullScreen_) SDL_SetWindowSize(win, width, height + BarTop());
    TextureMake();
    ViewUpdate();
    needRender = true;
  }
  bool BackendFullScreen(bool on) override {
    if (SDL_SetWindowFullscreen(win, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    shadow_.DamageAll();
    needRender = true;
    return true;
  }
  void BackendDestroy() override;
  void BackendMove(int x, int y) override { SDL_SetWindowPosition(win, x, y); }
  bool BackendPositionGet(int& x, int& y) const override {
    if (!win) return false;
    SDL_GetWindowPosition(win, &x, &y);
    return true;
  }
  // The menu bar's height above the stage in window mode; in full screen it overlays the stage.
  int BarTop() { return !fullScreen_ && MenuBarVisible(this) ? kMenuBarHeight : 0; }

  // The stage's texture, in the renderer's own 32-bit format when it has one: a 24-bit texture would
  // make SDL keep a second, converted copy of every pixel. Else 24-bit, converted by SDL.
  bool TextureMake() {
    if (tex) SDL_DestroyTexture(tex);
    int w, h;
    ClientSizeGet(w, h);
    texNative = false;
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(ren, &info) == 0)
      for (uint32_t i = 0; i < info.num_texture_formats; ++i)
        texNative = texNative || info.texture_formats[i] == SDL_PIXELFORMAT_RGB888;
    tex = SDL_CreateTexture(ren, texNative ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_BGR24,
                            SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!tex && texNative) {
      texNative = false;
      tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, w, h);
    }
    shadow_.DamageAll();
    return tex != nullptr;
  }

  // Where the stage goes in the renderer's output: 1:1 under the menu bar in a window; in full screen
  // scaled to fit, centred and letter-boxed (a whole-number scale when one fits, else the largest).
  void ViewUpdate() {
    int cw, ch, ow = 0, oh = 0;
    ClientSizeGet(cw, ch);
    const int top = BarTop();
    if (!fullScreen_) {
      int ww = 0, wh = 0;
      SDL_GetWindowSize(win, &ww, &wh);
      if (ww != cw || wh != ch + top) SDL_SetWindowSize(win, cw, ch + top);
    }
    SDL_GetRendererOutputSize(ren, &ow, &oh);
    SDL_Rect v{0, top, cw, ch};
    if (fullScreen_ && ow > 0 && oh > 0) {
      const int whole = std::min(ow / cw, oh / ch);
      const double scale =
          whole >= 1 ? whole : std::min(static_cast<double>(ow) / cw, static_cast<double>(oh) / ch);
      v.w = std::max(1, static_cast<int>(cw * scale));
      v.h = std::max(1, static_cast<int>(ch * scale));
      v.x = (ow - v.w) / 2;
      v.y = (oh - v.h) / 2;
    }
    view = v;
    input.viewX = v.x;
    input.viewY = v.y;
    input.viewWidth = v.w;
    input.viewHeight = v.h;
    input.clientWidth = cw;
    input.clientHeight = ch;
  }

  // Uploads the damage, and draws and presents when anything changed (or `force`); reads `readRect`
  // back before presenting when `readOut` is given. Answers false only when a read-back failed.
  bool Render(bool force, const PixelRect* readRect = nullptr, uint8_t* readOut = nullptr,
              size_t readStride = 0);

  SDL_Window* win = nullptr;
  SDL_Renderer* ren = nullptr;
  SDL_Texture* tex = nullptr;
  bool texNative = false;  // tex is 32 bits a pixel (XRGB), filled in place from the 24-bit shadow
  uint32_t id = 0;
  SDL_Rect view{};
  DesktopInput input;
  bool needRender = true;
  uint32_t lastFrame = 0;
  uint64_t menuSerial = 0;  // the menus as last drawn
  uint64_t glyphSerial = 0;  // the menus whose characters the atlas was given
  bool menuOpen = false;    // a menu of the bar was open in the last frame

 private:
  bool Fail(const char* what) {
    const std::string line = std::string("plat: ") + what + " failed: " + SDL_GetError();
    LogLine(line.c_str());
    Release();
    return false;
  }
  void Release() {
    if (tex) SDL_DestroyTexture(tex);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    tex = nullptr;
    ren = nullptr;
    win = nullptr;
  }
};

DesktopWindow* WindowById(uint32_t id) {
  for (DesktopWindow* w : g_windows)
    if (w->id == id) return w;
  return nullptr;
}

// -- ImGui --------------------------------------------------------------------------------------------

void ImguiUnbind() {
  if (!g_imguiWindow) return;
  MenuImguiReset();
  ImGui_ImplSDLRenderer_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  g_imguiWindow = nullptr;
}

// The box font's bytes, mapped once for the life of the process: the atlas reads them at each build, and
// mapped pages belong to the font file instead of being a private copy of it. {nullptr, 0} when the file
// cannot be mapped.
std::pair<void*, size_t> BoxFontMap() {
  static const std::pair<void*, size_t> map = [] {
    std::pair<void*, size_t> m{nullptr, 0};
    const int fd = open(kBoxFont, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return m;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < 0x7FFFFFFF) {
      void* p = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) m = {p, static_cast<size_t>(st.st_size)};
    }
    close(fd);
    return m;
  }();
  return map;
}

// The characters the atlas always has: Latin, punctuation, the kana and the full-width forms. Kanji are
// added as the texts of menus, boxes, dialogs and typed text need them (ImguiGlyphsEnsure), which keeps
// the atlas at a few hundred glyphs instead of thousands.
constexpr ImWchar kBaseGlyphRanges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x3000, 0x30FF, 0x31F0,
                                        0x31FF, 0xFF00, 0xFFEF, 0xFFFD, 0xFFFD, 0};

std::vector<ImWchar> g_extraGlyphs;  // characters added to the base set so far, kept for a new context

// Loads the box font for the base ranges plus the characters added so far.
void ImguiFontsLoad() {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(kBaseGlyphRanges);
  for (ImWchar c : g_extraGlyphs) builder.AddChar(c);
  g_glyphRanges.clear();
  builder.BuildRanges(&g_glyphRanges);
  const auto [fontBytes, fontSize] = BoxFontMap();
  ImFontConfig config;
  config.FontDataOwnedByAtlas = false;  // the mapping stays
  if (!fontBytes || !io.Fonts->AddFontFromMemoryTTF(fontBytes, static_cast<int>(fontSize), 16.0f, &config,
                                                    g_glyphRanges.Data)) {
    LogLine("plat: the IPA Gothic font is missing; boxes use ImGui's own font");
    io.Fonts->AddFontDefault();
  }
}

// Puts the built atlas into the renderer's texture at once and drops what only its build needed: ImGui's
// own copy of the whole font file (some 6 MB) and the atlas pixels in memory. A rebuild adds them anew.
void ImguiAtlasSettle() {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (!atlas.TexID && !ImGui_ImplSDLRenderer_CreateFontsTexture()) return;
  atlas.ClearTexData();
  atlas.ClearInputData();
}

bool ImguiBind(DesktopWindow* w) {
  if (g_imguiWindow == w) return true;
  ImguiUnbind();
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  ImguiFontsLoad();
  if (!ImGui_ImplSDL2_InitForSDLRenderer(w->win) || !ImGui_ImplSDLRenderer_Init(w->ren)) {
    ImGui::DestroyContext();
    LogLine("plat: the box renderer could not start");
    return false;
  }
  ImguiAtlasSettle();
  g_imguiWindow = w;
  return true;
}

// Adds to the font atlas the characters of `utf8` that it lacks (kanji outside the base set).
void ImguiGlyphsEnsure(const std::string& utf8) {
  ImGuiIO& io = ImGui::GetIO();
  if (!io.Fonts->IsBuilt()) io.Fonts->Build();
  ImFont* font = io.Fonts->Fonts.empty() ? nullptr : io.Fonts->Fonts[0];
  if (!font) return;
  bool added = false;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + len > utf8.size()) break;
    uint32_t c = len == 1 ? b : (b & (0x7Fu >> len));
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3Fu);
    i += static_cast<size_t>(len);
    if (c >= 0x20 && c <= 0xFFFF && !font->FindGlyphNoFallback(static_cast<ImWchar>(c)) &&
        std::find(g_extraGlyphs.begin(), g_extraGlyphs.end(), static_cast<ImWchar>(c)) == g_extraGlyphs.end()) {
      g_extraGlyphs.push_back(static_cast<ImWchar>(c));
      added = true;
    }
  }
  if (!added) return;
  ImGui_ImplSDLRenderer_DestroyFontsTexture();
  ImguiFontsLoad();
  io.Fonts->Build();
  ImguiAtlasSettle();
}

// Every text of the window's menu bar and its menus, in UTF-8.
std::string MenuTextsUtf8(Window* window) {
  std::string sjis;
  std::function<void(const Menu*)> walk = [&](const Menu* menu) {
    MenuNodesVisit(menu, [&](const MenuNodeView& n) {
      if (n.text) sjis += *n.text + "\n";
      if (n.sub) walk(n.sub);
    });
  };
  MenuVisit(window, [&](Menu* bar) { walk(bar); });
  return SjisToUtf8(sjis);
}

// -- Boxes --------------------------------------------------------------------------------------------

std::vector<BoxAnswer> BoxButtonsOf(BoxButtons b) {
  switch (b) {
    case BoxButtons::Ok:
      return {BoxAnswer::Ok};
    case BoxButtons::OkCancel:
      return {BoxAnswer::Ok, BoxAnswer::Cancel};
    case BoxButtons::RetryCancel:
      return {BoxAnswer::Retry, BoxAnswer::Cancel};
    case BoxButtons::YesNo:
      return {BoxAnswer::Yes, BoxAnswer::No};
    case BoxButtons::YesNoCancel:
      return {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel};
    case BoxButtons::AbortRetryIgnore:
      return {BoxAnswer::Abort, BoxAnswer::Retry, BoxAnswer::Ignore};
  }
  return {BoxAnswer::Ok};
}

const char* BoxLabel(BoxAnswer a) {
  switch (a) {
    case BoxAnswer::Ok:
      return "OK";
    case BoxAnswer::Cancel:
      return "キャンセル";
    case BoxAnswer::Abort:
      return "中止(A)";
    case BoxAnswer::Retry:
      return "再試行(R)";
    case BoxAnswer::Ignore:
      return "無視(I)";
    case BoxAnswer::Yes:
      return "はい(Y)";
    case BoxAnswer::No:
      return "いいえ(N)";
  }
  return "OK";
}

// The answer a key gives in the innermost box, if any: Enter and Space the default button, Escape
// Cancel (OK in a box that has only OK), and the buttons' letters.
bool BoxKey(BoxState& b, SDL_Scancode sc) {
  const std::vector<BoxAnswer> buttons = BoxButtonsOf(b.spec.buttons);
  auto has = [&](BoxAnswer a) { return std::find(buttons.begin(), buttons.end(), a) != buttons.end(); };
  BoxAnswer a;
  switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_SPACE:
      a = BoxDefaultAnswer(b.spec.buttons, b.spec.defaultButton);
      break;
    case SDL_SCANCODE_ESCAPE:
      if (has(BoxAnswer::Cancel))
        a = BoxAnswer::Cancel;
      else if (b.spec.buttons == BoxButtons::Ok)
        a = BoxAnswer::Ok;
      else
        return false;
      break;
    case SDL_SCANCODE_Y:
      a = BoxAnswer::Yes;
      break;
    case SDL_SCANCODE_N:
      a = BoxAnswer::No;
      break;
    case SDL_SCANCODE_R:
      a = BoxAnswer::Retry;
      break;
    case SDL_SCANCODE_A:
      a = BoxAnswer::Abort;
      break;
    case SDL_SCANCODE_I:
      a = BoxAnswer::Ignore;
      break;
    default:
      return false;
  }
  if (!has(a)) return false;
  b.answer = a;
  b.answered = true;
  return true;
}

void BoxDraw(BoxState& b, bool innermost) {
  const ImGuiIO& io = ImGui::GetIO();
  const float maxW = std::max(240.0f, io.DisplaySize.x - 40.0f);
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(240.0f, 0.0f),
                                      ImVec2(maxW, std::max(80.0f, io.DisplaySize.y - 20.0f)));
  if (innermost) ImGui::SetNextWindowFocus();
  const std::string name = b.title + "###box" + std::to_string(b.id);
  ImGui::Begin(name.c_str(), nullptr,
               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize |
                   ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  if (!innermost) ImGui::BeginDisabled();

  if (b.spec.icon != BoxIcon::None) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImU32 colour = IM_COL32(40, 100, 220, 255);
    const char* mark = "i";
    if (b.spec.icon == BoxIcon::Warning) colour = IM_COL32(230, 170, 0, 255), mark = "!";
    if (b.spec.icon == BoxIcon::Error) colour = IM_COL32(210, 40, 40, 255), mark = "x";
    if (b.spec.icon == BoxIcon::Question) mark = "?";
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddCircleFilled(ImVec2(p.x + 16, p.y + 16), 15.0f, colour);
    const ImVec2 ts = ImGui::CalcTextSize(mark);
    dl->AddText(ImVec2(p.x + 16 - ts.x / 2, p.y + 16 - ts.y / 2), IM_COL32_WHITE, mark);
    ImGui::Dummy(ImVec2(36, 32));
    ImGui::SameLine();
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(520.0f, maxW - 80.0f));
  ImGui::TextUnformatted(b.text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Spacing();

  const std::vector<BoxAnswer> buttons = BoxButtonsOf(b.spec.buttons);
  const BoxAnswer def = BoxDefaultAnswer(b.spec.buttons, b.spec.defaultButton);
  const ImGuiStyle& style = ImGui::GetStyle();
  float total = 0;
  std::vector<float> widths;
  for (BoxAnswer a : buttons) {
    widths.push_back(std::max(88.0f, ImGui::CalcTextSize(BoxLabel(a)).x + style.FramePadding.x * 4));
    total += widths.back();
  }
  total += style.ItemSpacing.x * static_cast<float>(buttons.size() - 1);
  const float avail = ImGui::GetContentRegionAvail().x;
  if (avail > total) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - total) / 2);
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (i) ImGui::SameLine();
    const bool isDefault = buttons[i] == def;
    if (isDefault) ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 2.0f);
    if (ImGui::Button(BoxLabel(buttons[i]), ImVec2(widths[i], 0)) && innermost) {
      b.answer = buttons[i];
      b.answered = true;
    }
    if (isDefault) ImGui::PopStyleVar();
  }
  if (!innermost) ImGui::EndDisabled();
  ImGui::End();
}

bool DesktopWindow::Render(bool force, const PixelRect* readRect, uint8_t* readOut, size_t readStride) {
  bool uploaded = false;
  shadow_.DamageVisit([&](const PixelRect& r, const uint8_t* pixels, size_t stride) {
    const SDL_Rect rect{r.x, r.y, r.width, r.height};
    const uint8_t* from = pixels + static_cast<size_t>(r.y) * stride + static_cast<size_t>(r.x) * 3;
    void* to = nullptr;
    int pitch = 0;
    if (!texNative) {
      SDL_UpdateTexture(tex, &rect, from, static_cast<int>(stride));
    } else if (SDL_LockTexture(tex, &rect, &to, &pitch) == 0) {
      for (int y = 0; y < r.height; ++y)
        Bgr24ToXrgb(from + static_cast<size_t>(y) * stride,
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(to) + static_cast<size_t>(y) * pitch),
                    r.width);
      SDL_UnlockTexture(tex);
    } else {
      // A texture that cannot be locked takes the rectangle converted, a row at a time.
      std::vector<uint32_t> row(static_cast<size_t>(r.width));
      for (int y = 0; y < r.height; ++y) {
        Bgr24ToXrgb(from + static_cast<size_t>(y) * stride, row.data(), r.width);
        const SDL_Rect line{r.x, r.y + y, r.width, 1};
        SDL_UpdateTexture(tex, &line, row.data(), r.width * 4);
      }
    }
    uploaded = true;
  });
  const bool boxes =
      g_imguiWindow == this && (!g_boxes.empty() || !DialogsOpen().empty() || FileDialogActive());
  const bool bar = MenuBarVisible(this) && (g_imguiWindow == this || (!boxes && ImguiBind(this)));
  if (!bar && menuOpen) {
    MenuLoopEnd();
    menuOpen = false;
  }
  const uint32_t now = SDL_GetTicks();
  const bool menusChanged = bar && menuSerial != MenuSerial();
  if (!force && !uploaded && !needRender && !menusChanged &&
      !((boxes || (bar && menuOpen)) && now - lastFrame >= kBoxFrameMs))
    return true;
  menuSerial = MenuSerial();
  if (bar && glyphSerial != menuSerial) {
    ImguiGlyphsEnsure(MenuTextsUtf8(this));
    glyphSerial = menuSerial;
  }
  needRender = false;
  lastFrame = now;
  ViewUpdate();
  SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
  SDL_RenderClear(ren);
  SDL_RenderCopy(ren, tex, nullptr, &view);
  if (boxes || bar) {
    ImGui_ImplSDLRenderer_NewFrame();
    // The atlas is in the renderer's texture now: its pixels in memory (two copies, one of them four
    // bytes a pixel) are not needed until a rebuild, which makes them again.
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    if (atlas.TexID && (atlas.TexPixelsAlpha8 || atlas.TexPixelsRGBA32)) atlas.ClearTexData();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    menuOpen = bar && MenuBarImguiDraw(this);
    DesktopDialogsDraw(!g_boxes.empty());
    FileDialogDraw();
    for (size_t i = 0; i < g_boxes.size(); ++i) BoxDraw(*g_boxes[i], i + 1 == g_boxes.size());
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  }
  bool ok = true;
  if (readOut) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(ren, &ow, &oh);
    // Without a rectangle: the whole output, menu bar and borders included.
    const SDL_Rect r =
        readRect ? SDL_Rect{view.x + readRect->x, view.y + readRect->y, readRect->width, readRect->height}
                 : SDL_Rect{0, 0, ow, oh};
    ok = SDL_RenderReadPixels(ren, &r, SDL_PIXELFORMAT_BGR24, readOut, static_cast<int>(readStride)) == 0;
    if (!ok) {
      const std::string line = std::string("plat: SDL_RenderReadPixels failed: ") + SDL_GetError();
      LogLine(line.c_str());
    }
  }
  SDL_RenderPresent(ren);
  return ok;
}

void DesktopWindow::BackendDestroy() {
  if (g_imguiWindow == this) ImguiUnbind();
  std::erase(g_windows, this);
  std::erase_if(g_input, [this](const auto& item) { return item.first == this; });
  Release();
}

// Input that belongs to the window's menu bar: access keys (Alt with a letter or digit, or any key while
// a menu is open), everything while a menu is open, and the pointer over the bar.
bool MenuInputTake(DesktopWindow* w, const SDL_Event& e) {
  if (!MenuBarGet(w)) return false;
  if (e.type == SDL_KEYDOWN) {
    const SDL_Scancode sc = e.key.keysym.scancode;
    char key = 0;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) key = static_cast<char>('A' + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) key = static_cast<char>('1' + (sc - SDL_SCANCODE_1));
    if (sc == SDL_SCANCODE_0) key = '0';
    if (sc == SDL_SCANCODE_ESCAPE) key = 27;
    if (key && MenuKeyPress(w, key, ((e.key.keysym.mod | SDL_GetModState()) & KMOD_ALT) != 0)) return true;
  }
  if (MenuOpenGet() && w == g_imguiWindow) return true;
  if (!MenuBarVisible(w)) return false;
  int y = -1;
  if (e.type == SDL_MOUSEMOTION) y = e.motion.y;
  if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) y = e.button.y;
  return y >= 0 && y < kMenuBarHeight;
}

BoxAnswer BoxRunMain(const BoxSpec& spec) {
  const BoxAnswer fallback = BoxDefaultAnswer(spec.buttons, spec.defaultButton);
  DesktopWindow* target = g_boxes.empty() ? nullptr : g_imguiWindow;
  if (!target) target = dynamic_cast<DesktopWindow*>(spec.owner);
  if (target && target->Destroyed()) target = nullptr;
  if (!target && !g_windows.empty()) target = g_windows.front();
  Window* temporary = nullptr;
  if (!target) {
    WindowSpec ws;
    ws.titleSjis = spec.titleSjis;
    ws.clientWidth = 560;
    ws.clientHeight = 260;
    temporary = Window::Create(ws, DefaultProc);
    target = dynamic_cast<DesktopWindow*>(temporary);
  }
  if (!target || !ImguiBind(target)) {
    if (temporary) temporary->Destroy();
    return fallback;
  }
  BoxState box;
  box.spec = spec;
  box.title = SjisToUtf8(spec.titleSjis);
  box.text = SjisToUtf8(spec.textSjis);
  box.id = ++g_boxSerial;
  ImguiGlyphsEnsure(box.title + box.text);
  g_boxes.push_back(&box);
  target->needRender = true;
  RunModalLoop([&] { return box.answered || target->Destroyed(); }, 5);
  std::erase(g_boxes, &box);
  if (!target->Destroyed()) target->needRender = true;
  if (temporary) temporary->Destroy();
  return box.answered ? box.answer : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The hooks the common part calls

bool DesktopInit(std::string* why) {
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // The software renderer draws into the window's own surface, not through a GL texture (which would load
  // a GL driver of tens of megabytes only to show one picture).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (why) *why = SDL_GetError();
    return false;
  }
  SDL_StopTextInput();  // raw key events only; boxes take no text
  return true;
}

void DesktopShutdown() {
  ImguiUnbind();
  g_input.clear();
  g_windows.clear();
  g_boxes.clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<WindowImpl> DesktopWindowMake(const WindowSpec& spec, WindowProc proc) {
  auto w = std::make_unique<DesktopWindow>(spec, std::move(proc));
  if (!w->Open(spec)) return nullptr;
  g_windows.push_back(w.get());
  return w;
}

bool DesktopPump() {
  bool any = false;
  CursorAnimateStep();  // an animated cursor's frames follow the clock
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (g_imguiWindow && e.type == SDL_TEXTINPUT) ImguiGlyphsEnsure(e.text.text);
    if (g_imguiWindow) ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_QUIT) {  // a signal: close the first window
      if (!g_windows.empty()) g_input.push_back({g_windows.front(), {Msg::Close, 0, 0}});
      any = true;
      continue;
    }
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) {
      for (DesktopWindow* w : g_windows) {
        w->Shadow().DamageAll();
        w->needRender = true;
      }
      continue;
    }
    DesktopMsg out[kDesktopMsgMax];
    if (e.type == SDL_DISPLAYEVENT) {
      for (DesktopWindow* w : g_windows) g_input.push_back({w, {Msg::DisplayChange, 0, 0}});
      any = true;
      continue;
    }
    uint32_t id = 0;
    bool isInput = false;
    switch (e.type) {
      case SDL_WINDOWEVENT:
        id = e.window.windowID;
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        id = e.key.windowID, isInput = true;
        break;
      case SDL_MOUSEMOTION:
        id = e.motion.windowID, isInput = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        id = e.button.windowID, isInput = true;
        break;
      case SDL_MOUSEWHEEL:
        id = e.wheel.windowID, isInput = true;
        break;
      default:
        continue;
    }
    DesktopWindow* w = WindowById(id);
    if (!w) continue;
    if (e.type == SDL_WINDOWEVENT) {
      const uint8_t we = e.window.event;
      if (we == SDL_WINDOWEVENT_EXPOSED || we == SDL_WINDOWEVENT_SHOWN ||
          we == SDL_WINDOWEVENT_SIZE_CHANGED || we == SDL_WINDOWEVENT_RESTORED) {
        w->Shadow().DamageAll();  // the whole stage is shown again
        w->needRender = true;
      }
      // A box or dialog is up: it must be answered first.
      if ((!g_boxes.empty() || !DialogsOpen().empty()) && we == SDL_WINDOWEVENT_CLOSE) continue;
    }
    if ((!g_boxes.empty() || !DialogsOpen().empty()) && isInput) {
      // A box or dialog is up: input belongs to it, not to the window.
      if (!g_boxes.empty() && e.type == SDL_KEYDOWN && w == g_imguiWindow) BoxKey(*g_boxes.back(), e.key.keysym.scancode);
      w->needRender = true;
      continue;
    }
    if (isInput && MenuInputTake(w, e)) {
      w->needRender = true;
      continue;
    }
    w->input.mods = static_cast<uint16_t>(SDL_GetModState());
    const int n = DesktopEventTranslate(e, w->input, out);
    for (int i = 0; i < n; ++i) g_input.push_back({w, out[i]});
    any = any || n > 0;
  }
  return any;
}

bool DesktopInputDispatch() {
  if (g_input.empty()) return false;
  const auto [w, m] = g_input.front();
  g_input.pop_front();
  if (!w->Destroyed()) w->Call(m.msg, m.wParam, m.lParam);
  return true;
}

void DesktopRender() {
  for (size_t i = 0; i < g_windows.size(); ++i) g_windows[i]->Render(false);
}

bool DesktopScreenRead(WindowImpl* window, const PixelRect& rect, uint8_t* out, size_t stride) {
  auto* w = dynamic_cast<DesktopWindow*>(window);
  if (!w || w->Destroyed() || !out || rect.Empty() || stride < static_cast<size_t>(rect.width) * 3)
    return false;
  int cw, ch;
  w->ClientSizeGet(cw, ch);
  if (rect.x < 0 || rect.y < 0 || rect.x > cw - rect.width || rect.y > ch - rect.height) return false;
  w->ViewUpdate();
  if (w->view.w != cw || w->view.h != ch) return false;  // scaled in full screen: no 1:1 picture to read
  return w->Render(true, &rect, out, stride);
}

bool DesktopOutputRead(Window* window, int& width, int& height, std::vector<uint8_t>& out) {
  auto* w = dynamic_cast<DesktopWindow*>(window);
  if (!w || w->Destroyed()) return false;
  SDL_GetRendererOutputSize(w->ren, &width, &height);
  if (width <= 0 || height <= 0) return false;
  out.assign(static_cast<size_t>(width) * height * 3, 0);
  return w->Render(true, nullptr, out.data(), static_cast<size_t>(width) * 3);
}

uint32_t DesktopWindowSdlId(Window* window) {
  auto* w = dynamic_cast<DesktopWindow*>(window);
  return w ? w->id : 0;
}

int DesktopBoxCount() {
  return static_cast<int>(g_boxes.size());
}

bool DesktopTextFieldActive() {
  return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput;
}

int DesktopFrameCount() {
  return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
}

SDL_Renderer* DesktopImguiFor(Window* owner) {
  DesktopWindow* target = g_imguiWindow;
  if (!target || target->Destroyed()) target = dynamic_cast<DesktopWindow*>(owner);
  if (target && target->Destroyed()) target = nullptr;
  if (!target && !g_windows.empty()) target = g_windows.front();
  if (!target || !ImguiBind(target)) return nullptr;
  return target->ren;
}

void DesktopGlyphsEnsure(const std::string& utf8) {
  if (g_imguiWindow) ImguiGlyphsEnsure(utf8);
}

void DesktopImguiRedraw() {
  if (g_imguiWindow) g_imguiWindow->needRender = true;
}

bool DesktopImguiGone() {
  return !g_imguiWindow || g_imguiWindow->Destroyed();
}

}  // namespace detail

BoxAnswer DesktopBoxShow(const BoxSpec& spec) {
  if (IsMainThread()) return detail::BoxRunMain(spec);
  BoxAnswer answer = BoxDefaultAnswer(spec.buttons, spec.defaultButton);
  detail::MainThreadCall([&] { answer = detail::BoxRunMain(spec); });
  return answer;
}

}  // namespace plat
