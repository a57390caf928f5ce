// Message window creation, pages and redraw: making a window's layer, text picture and objects, showing,
// hiding and linking windows, moving them, clearing pages, the text area and cursor, and screen redraws.
#pragma once
#include <cstdint>

#include "graphics/display_list.h"

namespace plat {
class Window;
}

namespace zek {

struct FontRec;
struct MessageWindowRec;

/// Creation options.
inline constexpr uint32_t kMsgCreateVertical = 0x8;
inline constexpr uint32_t kMsgCreateNoBuffer = 0x20;
inline constexpr uint32_t kMsgCreateNoShade = 0x4000;
/// backdropColour for no backdrop.
inline constexpr int32_t kMsgNoBackdrop = static_cast<int32_t>(0x80000000u);
/// Bit of the rectangle flags: the rectangle is in text coordinates of vertical writing.
inline constexpr uint32_t kMsgRectVertical = 0x100;

/// Creates (handle 0: in a new slot) or re-creates a window. Colours are 0x00BBGGRR; backdropColour < 0
/// means no backdrop. The handle, or 0 (the slot then freed).
uint32_t MessageWindowCreate(plat::Window* hwnd, uint32_t options, uint32_t handle, int32_t tag,
                             uint32_t textColour, uint32_t backColour, int32_t x, int32_t y, int32_t width,
                             int32_t height, FontRec* font, int32_t backdropColour);
/// Sets the ruby font. The handle, or 0 when the slot is not created.
uint32_t MessageWindowRubyFontSet(plat::Window* hwnd, uint32_t handle, FontRec* font);
/// The shown word of a valid created window (0: the default window), else 0.
int MessageWindowIsShown(uint32_t handle);
/// Shows the window and its linked children; the screen rectangle touched is united into *rect.
/// 1, or 0 for handle 0 or a window that cannot be locked.
int MessageWindowShowRect(plat::Window* hwnd, uint32_t handle, DispRect* rect);
/// Hides the window and its linked children. 1 when the window was shown, else 0.
int MessageWindowHideRect(plat::Window* hwnd, uint32_t handle, DispRect* rect);
/// Shows (0: the default window) and redraws.
int MessageWindowShow(plat::Window* hwnd, uint32_t handle);
/// Hides (0: the default window) and redraws.
int MessageWindowHide(plat::Window* hwnd, uint32_t handle);
/// Links child under parent (0 unlinks) and shows or hides it to match. Answers parent.
uint32_t MessageWindowLink(plat::Window* hwnd, uint32_t parent, uint32_t child);
/// The union of the window's layer, its linked children and its sprites. 1/0.
int MessageWindowRectGet(uint32_t handle, DispRect* rect);
/// Redraws the layer's rectangle (rect null) or `rect` in text coordinates (vertical with bit 8 of flags).
void MessageWindowRedraw(plat::Window* hwnd, uint32_t handle, uint32_t flags, const DispRect* rect);
/// Refills the text picture and zeroes the masks. 1 (rect: the screen rectangle when shown), or 0.
int MessageWindowClear(plat::Window* hwnd, MessageWindowRec* rec, DispRect* rect);
/// Clears the page and discards its records (event 4 first). 1/0.
int MessagePageClear(plat::Window* hwnd, uint32_t handle, DispRect* rect);
/// Page clear, then the cursor and last cell go to the text area's top-left. 1/0.
int MessagePageClearRect(plat::Window* hwnd, uint32_t handle, DispRect* rect);
/// MessagePageClearRect and a redraw of the screen rectangle.
int MessagePageClearDraw(plat::Window* hwnd, uint32_t handle);
/// Moves the window to (x, y); *rect gets the old and new rectangles when shown. 1/0.
int MessageWindowMoveRect(plat::Window* hwnd, uint32_t handle, int32_t x, int32_t y, DispRect* rect);
/// Moves the window and redraws. 1/0.
int MessageWindowMove(plat::Window* hwnd, uint32_t handle, int32_t x, int32_t y);
/// The whole area (text coordinates for vertical with bit 8 of flags). 1/0.
int MessageTextAreaMaxGet(plat::Window* hwnd, uint32_t handle, uint32_t flags, DispRect* rect);
/// The current text area. 1/0.
int MessageTextAreaGet(plat::Window* hwnd, uint32_t handle, uint32_t flags, DispRect* rect);
/// Sets the text area (null: the whole area); clipped, widened to one cell. 1, or 0 when empty.
int MessageTextAreaSet(plat::Window* hwnd, uint32_t handle, uint32_t flags, const DispRect* rect);
/// Draws the next unit of a message (up to a full page) at the cursor, clearing a full page first.
const char* MessageTextStep(plat::Window* hwnd, uint32_t handle, const char* text, int realOutput,
                            int32_t* units);
/// Draws a text once at (x, y) inside rect (null: whole area), keeping area and cursor. Bytes drawn.
int32_t MessageTextOut(plat::Window* hwnd, uint32_t handle, uint32_t flags, int32_t x, int32_t y,
                       int32_t charPitch, int32_t linePitch, const DispRect* rect, int updatePerChar,
                       const char* text);
/// Installs the show, hide, redraw, page clear, clear and sprite release operations of the table, the
/// text renderer, and the sprite slots' layer look-up.
void MessageWindowPagesInstall();

}  // namespace zek
