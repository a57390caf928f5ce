// Picture loading by name: a ".BMP" with its "M.BMP" mask picture or a packed ".FZM" container, found as a
// loose file in the graphics folder or in the packs, into bitmap slots or caller records, with retry boxes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/mask.h"

namespace plat {
class Window;
}

namespace zek {

struct ArcSet;

/// Loader flags.
enum PictureLoadFlags : uint32_t {
  kPictureSilent = 1,       ///< a missing file gives 0 without a box
  kPictureQuitBox = 2,      ///< (slot loads) a missing file shows the box whose Cancel quits
  kPictureExistence = 4,    ///< (caller-record loaders) only test that a file exists
  kPictureNoSolidMask = 8,  ///< no invented solid mask when the picture has none
};

/// Where pictures are found: the graphics pack set (may be null) and the loose graphics folder (a host
/// folder; empty for packs only). Set by start-up; a load given no set uses this one.
void PictureSourceSet(ArcSet* set, std::string_view looseFolder);

/// Frees the slot's picture and mask, remembers `name` in the slot and loads the picture (with its mask
/// when withMask is 1) from `set` (null: the installed source). 1 loaded, 0 failed.
int BitmapSlotLoad(plat::Window* window, uint32_t flags, EngineHandle bitmap, const char* name, int withMask,
                   ArcSet* set);
/// The same from a packed-file container of `size` bytes in memory; a failure offers Retry. 1 or 0.
int BitmapSlotLoadPacked(plat::Window* window, uint32_t flags, EngineHandle bitmap, const uint8_t* data,
                         size_t size, int withMask);
/// BitmapSlotAlloc then BitmapSlotLoad; a reuse handle whose slot has a picture gets one more reference and
/// nothing is loaded. On failure the slot is released. The handle, or 0.
EngineHandle BitmapSlotCreate(plat::Window* window, uint32_t flags, EngineHandle reuse, int32_t kind,
                              const char* name, int withMask);
/// The same with BitmapSlotLoadPacked.
EngineHandle BitmapSlotCreatePacked(plat::Window* window, uint32_t flags, EngineHandle reuse, int32_t kind,
                                    const uint8_t* data, size_t size, int withMask);
/// A new picture filled with colour 0 (with a zero mask when withMask is 1). The handle, or 0.
EngineHandle BitmapSlotCreateBlank(plat::Window* window, EngineHandle reuse, int32_t kind, int withMask,
                                   int depth, const PaletteEntry* palette, int coloursUsed, int32_t width,
                                   int32_t height);
/// Loads a named slot again (with a mask when it has one); a picture made in memory becomes a blank one of
/// the same geometry and palette, its mask a solid one. On failure the slot keeps what it had. 1 or 0.
int BitmapSlotReload(plat::Window* window, uint32_t flags, EngineHandle bitmap);
/// Loads `name` (".BMP", else ".FZM" without its alpha plane) into a caller's record, freed on failure.
/// 1 or 0.
int BitmapFileRead(plat::Window* window, uint32_t flags, BitmapImage* picture, const char* name,
                   int32_t* width, int32_t* height);
/// The same with the mask into `mask` (may be null). Both records are zeroed first. Bit 0 picture loaded,
/// bit 1 mask loaded; what is not part of the result is freed.
int BitmapFileReadMask(plat::Window* window, uint32_t flags, BitmapImage* picture, MaskData* mask,
                       const char* name, int32_t* width, int32_t* height);

/// Installs the loader, the blank-picture maker and the anchor placement into the slot tables.
void PictureLoadInstall();

}  // namespace zek
