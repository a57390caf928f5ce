// The game's dialogs: the message font face with a live sample (1000), the key assignment (1030) and
// the player's name (1120, asked for by command 78 from the scene thread).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/scn_machine.h"

namespace plat {
class Window;
class Dialog;
class GlyphFont;
}  // namespace plat

namespace kest {

inline constexpr int32_t kDlgFont = 1000;
inline constexpr int32_t kDlgKeys = 1030;
inline constexpr int32_t kDlgName = 1120;
/// Stored size of the player name (escaped for message text).
inline constexpr size_t kPlayerNameSize = 72;

/// The dialog procedures.
intptr_t FontDialogProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);
intptr_t KeyDialogProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);
intptr_t NameDialogProc(plat::Window* dialog, uint32_t msg, uintptr_t wParam, intptr_t lParam);
/// Adds the three templates (once is enough; again is harmless).
void GameDialogTemplatesAdd();
/// Installs the font and key dialogs and the overlay toggle as the game window's hooks
/// (debug_overlay.cpp).
void GameDialogsInstall();

/// Menu 1792: takes the font mutex only to copy the face (and clear the pending one), runs the dialog
/// without it (the scene thread waits on that mutex), and takes it again to store the choice.
intptr_t FontDialogRun(plat::Window* window);
/// Menu 1798.
intptr_t KeyDialogRun(plat::Window* window);
/// Sends 0x1402 to the main window so that it runs dialog 1120; its result.
intptr_t NameDialogRequest(plat::Window* window);

/// The faces the font combo lists: Japanese faces first, each once.
std::vector<std::string> FontFaceList(bool all);
/// Fills combo `combo` with the faces, selects `face` (else "ＭＳ ゴシック", else the first) and reads the
/// selection back into `face`. 1 when the combo's text changed.
int FontComboFill(plat::Dialog& dialog, int combo, std::string& face);

/// The player name, escaped (at most 71 bytes).
const std::string& PlayerNameGet();
void PlayerNameSet(std::string_view escaped);

/// Draws glyph `code` of `font` with its pen at (x, y) (the top of the cell) in 0x00RRGGBB colour into a
/// BGR24 picture, blending by the glyph's grey levels and clipping to the picture.
void GlyphDraw(plat::GlyphFont& font, uint32_t code, uint8_t* pixels, size_t stride, int width, int height,
               int x, int y, uint32_t rgb);

/// Command 78 `CmdPlayerNameInput` (optional s default name).
int CmdPlayerNameInput(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                       int32_t* result);

}  // namespace kest
