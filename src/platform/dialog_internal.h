// What the dialog service's common part and its desktop part share with the desktop window code.
// Only src/platform includes it.
#pragma once
#include <string>
#include <vector>

#include "platform/dialog.h"

struct SDL_Renderer;

namespace plat::detail {

/// The dialogs now running, innermost last (main thread).
const std::vector<Dialog*>& DialogsOpen();
/// Runs a dialog's modal loop on the desktop until it ends or its window goes (dialog_desktop.cpp).
void DesktopDialogRun(Dialog& dialog);
/// Draws the open dialogs inside the ImGui frame of the window ImGui is bound to; `disabled` while a
/// message box is over them (dialog_desktop.cpp).
void DesktopDialogsDraw(bool disabled);
/// Runs what the player did in the frames drawn so far (the dialog's loop, outside any frame).
void DesktopDialogActionsRun();

// From window_desktop.cpp:
/// Binds ImGui to the desktop window `owner` (or the first window); its renderer, or null.
SDL_Renderer* DesktopImguiFor(Window* owner);
/// Adds the characters of a UTF-8 text that ImGui's font lacks.
void DesktopGlyphsEnsure(const std::string& utf8);
/// The ImGui window draws again on the next loop turn.
void DesktopImguiRedraw();
/// True while ImGui's window is destroyed or unbound.
bool DesktopImguiGone();

}  // namespace plat::detail
