// Pictures from the packed-file container: the header, palette and pixel entries become an image
// record, the alpha entry a mask.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/extract.h"
#include "graphics/bitmap.h"
#include "graphics/mask.h"

namespace zek {

/// Loads a picture (header, palette, pixels) into `image` and its alpha plane into `mask` (each may be
/// null). Without an alpha entry, `opaque` 1 makes an all-255 mask; otherwise the mask is zeroed. The
/// header's 16 bytes go to `headerOut` when given. 1, or 0 with ExtractStage/ExtractCode and the records
/// left empty. `memberSize` bounds the container (an archive member's size: nothing after it is read).
int ExtractImageLoad(BitmapImage* image, MaskData* mask, int opaque, const plat::fs::path& path,
                     uint64_t offset, uint8_t* headerOut, uint64_t memberSize = UINT64_MAX);
/// The same from a buffer.
int ExtractImageLoadMem(BitmapImage* image, MaskData* mask, int opaque, const uint8_t* buffer, size_t length,
                        size_t offset, uint8_t* headerOut);

}  // namespace zek
