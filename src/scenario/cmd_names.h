// Resource names made from scenario name codes ("BG%04d" and the rest), and the handle tests for body
// and background sprites.
#pragma once
#include <cstdint>
#include <string>

namespace plat {
class Window;
}

namespace zek {

/// The kinds of name code, each with its own name format.
enum class NameKind { BG, Body, Bitmap, Sprt, Bgm, Voice, SE };

/// Sets a kind's name format: a prefix, one "%d" with an optional 0 flag and width (as "BG%04d"), and
/// "%%" for a percent sign. An empty format makes codes data-block offsets of a string. A format of any
/// other shape is refused (answers false; the old one stays).
bool NameFormatSet(NameKind kind, const std::string& format);
/// Puts the game's formats back: "BG%04d", "ST%04d", "SP%04d", "SP%04d", "BGM%04d", "VO%05d", "SE%04d".
void NameFormatsReset();

/// The name for a code: -1 gives an empty name for BG, BGM, voice and SE and "NameCodeErr" for the
/// others; below -1 "NameCodeErr"; 0 or more the formatted name (or, with an empty format, the string at
/// that data-block offset, at most 511 bytes; an offset outside the block shows ScenarioErrorBox and gives
/// "NameCodeErr"). Each call gives its own string, so callers may keep several.
std::string BGNameMake(plat::Window* window, int32_t code);
std::string BodyNameMake(plat::Window* window, int32_t code);
std::string BitmapNameMake(plat::Window* window, int32_t code);
std::string SprtNameMake(plat::Window* window, int32_t code);
std::string BgmNameMake(plat::Window* window, int32_t code);
std::string VoiceNameMake(plat::Window* window, int32_t code);
std::string SENameMake(plat::Window* window, int32_t code);

/// What the sprite slots know of a handle: 1 when it is a live sprite handle, with its sprite kind and
/// group. Installed by the sprite slots; without it no handle passes.
using SprtHandleQueryFn = int (*)(uint32_t handle, int* kind, int* group);
void SprtHandleQueryHookSet(SprtHandleQueryFn fn);

/// 1 when `handle` is a live sprite handle (kind 2, index 0-255) of sprite kind 4 (body) and, when
/// `group` is not 0, of that group.
int SprtHandleIsBody(uint32_t handle, int group);
/// 1 when `handle` is a live sprite handle of sprite kind 1 (background picture).
int SprtHandleIsBG(uint32_t handle);

}  // namespace zek
