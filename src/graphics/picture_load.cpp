// Picture loading by name into bitmap slots and caller records (see picture_load.h).
#include "graphics/picture_load.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/archive.h"
#include "base/errors.h"
#include "base/extract.h"
#include "base/file_lock.h"
#include "graphics/anchors.h"
#include "graphics/image_container.h"
#include "platform/text.h"

namespace zek {
namespace {

// Numbers the boxes carry to tell the failing place.
constexpr int kPlaceRead = 1311;
constexpr int kPlaceMaskRead = 1312;
constexpr int kPlacePacked = 1313;
constexpr int kPlaceMissing = 1314;
constexpr int kPlaceMemory = 1315;

// The default place for loads that name no pack set. `set` is a plain pointer that nothing here
// frees; an empty `loose` means no loose folder is searched.
struct Source {
  ArcSet* set = nullptr;
  std::string loose;
};
Source& SourceGet() {
  static Source s;
  return s;
}

// Holds the file-access lock around one read.
class ReadLock {
 public:
  // The value from WaveFileLock is kept because WaveFileUnlock needs it back. Copying is deleted
  // so that one lock is never released twice.
  ReadLock() : result_(WaveFileLock()) {}
  ~ReadLock() { WaveFileUnlock(result_); }
  ReadLock(const ReadLock&) = delete;
  ReadLock& operator=(const ReadLock&) = delete;

 private:
  uint32_t result_;
};

struct Found {
  std::string path;
  uint32_t offset = 0;
  uint32_t size = 0;  // the member's bytes: every read stays inside them
};

// A set given by the caller replaces the installed one, but the installed loose folder is passed
// in either case. The two values `tl` and `th` are required by the call and dropped here.
bool Find(const std::string& file, ArcSet* set, Found* out) {
  uint32_t tl = 0, th = 0;
  const Source& src = SourceGet();
  return ArcFileFind(&out->path, &out->offset, &out->size, &tl, &th, file, set ? set : src.set,
                     src.loose.empty() ? nullptr : src.loose.c_str()) != 0;
}

// A failed read or conversion: the retry box. True for Retry.
bool ReadFailBox(plat::Window* window, const std::string& file, const Found& f, int place, uint32_t code) {
  return ErrorBoxFile(window, ErrorText(kErrFileRead), file, f.path, place, static_cast<int>(code), 0) != 0;
}

// kFailed means the user has already seen the box and declined, so the caller shows no second one.
// kRetry asks the caller to start the whole load again.
enum class Step { kDone, kFailed, kRetry };

// Reads the mask picture into `mask`. A grey-ramp 8-bit picture is shared as the mask; any other is turned
// into a luminance mask.
Step MaskRead(plat::Window* window, const std::string& file, const Found& f, MaskData* mask) {
  BitmapImage temp;
  int ok;
  {
    // The inner block ends the lock before any box opens, so the file lock is not held while the
    // user decides.
    ReadLock lock;
    ok = BitmapBmpLoad(&temp, f.path, f.offset, f.size);
  }
  if (!ok) return ReadFailBox(window, file, f, kPlaceMaskRead, BitmapError()) ? Step::kRetry : Step::kFailed;
  // Sharing comes first because it needs no second plane. When it answers 0 the mask is untouched,
  // and the luminance conversion can still fill it.
  if (MaskFromGrey(mask, &temp)) {
    temp = BitmapImage{};  // the mask owns the block now
    return Step::kDone;
  }
  // The luminance plane has a block of its own, so `temp` is freed whether or not the conversion
  // worked.
  const int made = MaskFromDib(mask, &temp);
  BitmapFree(&temp);
  if (made) return Step::kDone;
  // A mask picture of another depth cannot be used: report it as a bad file.
  return ReadFailBox(window, file, f, kPlaceMaskRead, kErrUnsupported) ? Step::kRetry : Step::kFailed;
}

// Whether the container at f has an alpha plane with data. The caller holds the file-access lock.
bool PackedHasAlpha(const Found& f) {
  FpxReader reader;
  // A container that cannot be opened counts as having no alpha. The caller still runs the load
  // afterwards, and that load reports the error.
  if (ExtractOpen(f.path, nullptr, f.offset, &reader, f.size) != kErrNone) return false;
  uint32_t unpacked = 0;
  const int has = ExtractEntryInfo(&reader, kFpxAlpha, nullptr, nullptr, &unpacked, nullptr);
  ExtractClose(&reader);
  return has && unpacked > 0;
}

// Selects the behaviour for the two kinds of caller: kRecord obeys kPictureExistence and names the
// bare picture in the missing-file box, while kSlot ignores that flag and lets kPictureQuitBox
// choose the box.
enum class Boxes { kSlot, kRecord };

// The shared loader. `mask` null: no mask wanted; `packedMask` false: a ".FZM" gives no alpha plane.
// On success the records hold the picture and (when loaded) the mask; on failure both are empty.
int PictureRead(plat::Window* window, uint32_t flags, const char* name, BitmapImage* picture, MaskData* mask,
                bool packedMask, ArcSet* set, Boxes boxes) {
  const std::string base = name ? name : "";
  // For the name "bg" these are "bg.BMP", "bgM.BMP" and "bg.FZM".
  const std::string bmpName = base + ".BMP", maskName = base + "M.BMP", fzmName = base + ".FZM";
  // Each pass is one complete attempt. Retry comes back here and searches again, so a file put in
  // place while the box was open can be found.
  for (;;) {
    // Drops what an earlier pass loaded, such as a good picture whose mask picture then failed.
    // The first pass frees too, so callers must hand in zeroed or valid records.
    BitmapFree(picture);
    if (mask) MaskFree(mask);
    Found f;
    if (Find(bmpName, set, &f)) {
      // The test stops at the first file found: the file is not opened, both records stay empty,
      // and a mask picture is not looked for.
      if (boxes == Boxes::kRecord && (flags & kPictureExistence)) return 1;
      int ok;
      {
        ReadLock lock;
        ok = BitmapBmpLoad(picture, f.path, f.offset, f.size);
      }
      if (!ok) {
        if (ReadFailBox(window, bmpName, f, kPlaceRead, BitmapError())) continue;
        return 0;
      }
      if (!mask) return 1;
      Found fm;
      if (Find(maskName, set, &fm)) {
        const Step s = MaskRead(window, maskName, fm, mask);
        // The picture is read again along with its mask, since the top of the loop frees it.
        if (s == Step::kRetry) continue;
        if (s == Step::kFailed) {
          BitmapFree(picture);
          return 0;
        }
        return 1;
      }
      // The mask record is still zeroed here, and callers take `memory` 0 as "no mask".
      if (flags & kPictureNoSolidMask) return 1;
      // Every byte is 255, so the whole picture counts as opaque. Running out of memory here ends
      // the load without a retry.
      if (MaskCreate(mask, picture->width, picture->height, 255)) return 1;
      BitmapFree(picture);
      ErrorBox(window, AppTitle(), 3, kPlaceMemory, ErrorText(kErrNoMemory));
      return 0;
    }
    // Reached only when the search for the ".BMP" found nothing, so a ".BMP" wins over a ".FZM"
    // wherever each of them lies.
    if (Find(fzmName, set, &f)) {
      if (boxes == Boxes::kRecord && (flags & kPictureExistence)) return 1;
      MaskData* m = mask && packedMask ? mask : nullptr;
      const bool solid = !(flags & kPictureNoSolidMask);
      int ok;
      {
        // The look for an alpha plane reads the file too: under the same lock as the load.
        ReadLock lock;
        // Only needed with kPictureNoSolidMask: if the alpha entry is absent or unpacks to 0
        // bytes, the load gets a null mask and the caller's record stays empty.
        if (m && !solid && !PackedHasAlpha(f)) m = nullptr;
        ok = ExtractImageLoad(picture, m, solid ? 1 : 0, f.path, f.offset, nullptr, f.size);
      }
      if (ok) return 1;
      if (ErrorBoxFile(window, plat::Sjis("圧縮ファイルの読み込みでエラーが起こりました。"), fzmName, f.path,
                       kPlacePacked, ExtractStage, static_cast<int>(ExtractCode)))
        continue;
      return 0;
    }
    // Silences only the missing file; the read failures above show their boxes whatever this flag
    // says.
    if (flags & kPictureSilent) return 0;
    if (boxes == Boxes::kRecord && (flags & kPictureExistence)) return 0;
    int retry;
    if (boxes == Boxes::kRecord)
      retry = ErrorBoxWarn(window, ErrorText(kErrFileNotFound), base, "GRAPHIC", kPlaceMissing,
                           static_cast<int>(ArcError), 0);
    else if (flags & kPictureQuitBox)
      retry = ErrorBoxFile(window, ErrorText(kErrFileNotFound), bmpName, "GRAPHIC", kPlaceMissing,
                           static_cast<int>(ArcError), 0);
    else
      retry = ErrorBoxWarn(window, ErrorText(kErrFileNotFound), bmpName, "GRAPHIC", kPlaceMissing,
                           static_cast<int>(ArcError), 0);
    // Any other answer falls through to the next pass of the loop.
    if (!retry) return 0;
  }
}

int SlotLoadHook(plat::Window* window, uint32_t flags, EngineHandle bitmap, const char* name, int withMask) {
  return BitmapSlotLoad(window, flags, bitmap, name, withMask, nullptr);
}

}  // namespace

// The folder name is copied, so the view may end after the call. The set is kept by pointer and
// must live as long as loads may use it.
void PictureSourceSet(ArcSet* set, std::string_view looseFolder) {
  SourceGet().set = set;
  SourceGet().loose.assign(looseFolder);
}

int BitmapSlotLoad(plat::Window* window, uint32_t flags, EngineHandle bitmap, const char* name, int withMask,
                   ArcSet* set) {
  BitmapSlot* slot = BitmapSlotGet(bitmap);
  if (!slot) return 0;
  // The name may be the slot's own buffer (a reload): copy it before the slot forgets it.
  const std::string asked = name ? name : "";
  // The old picture goes before the new one is read, so a failed load leaves the slot with the new
  // name but without the old picture.
  BitmapSlotPictureFree(slot);
  snprintf(slot->fileName, sizeof slot->fileName, "%s", asked.c_str());
  BitmapImage picture;
  MaskData mask;
  if (!PictureRead(window, flags & ~kPictureExistence, asked.c_str(), &picture,
                   withMask == 1 ? &mask : nullptr, true, set, Boxes::kSlot))
    return 0;
  // The slot takes over both records; nothing here frees them afterwards.
  BitmapSlotPictureSet(slot, &picture, mask.memory ? &mask : nullptr);
  return 1;
}

int BitmapSlotLoadPacked(plat::Window* window, uint32_t flags, EngineHandle bitmap, const uint8_t* data,
                         size_t size, int withMask) {
  BitmapSlot* slot = BitmapSlotGet(bitmap);
  if (!slot) return 0;
  BitmapSlotPictureFree(slot);
  // An empty name marks a picture that has no file, which sends BitmapSlotReload down its
  // blank-picture path.
  slot->fileName[0] = 0;
  for (;;) {
    BitmapImage picture;
    MaskData mask;
    const int solid = (flags & kPictureNoSolidMask) ? 0 : 1;
    // Null data is treated as a failed load and leads to the same box.
    if (data &&
        ExtractImageLoadMem(&picture, withMask == 1 ? &mask : nullptr, solid, data, size, 0, nullptr)) {
      // With flag 8 an alpha plane that carries no data means no mask.
      FpxMemReader reader;
      uint32_t alphaBytes = 0;
      // Here the check follows the load, unlike in PictureRead, and takes away a mask already
      // made. The conditions run in order: the container must open, then have an alpha entry, then
      // that entry must hold more than 0 bytes.
      if (!solid && mask.memory &&
          (ExtractMemOpen(data, size, 0, &reader) != kErrNone ||
           !ExtractMemEntryInfo(&reader, kFpxAlpha, nullptr, nullptr, &alphaBytes, nullptr) ||
           alphaBytes == 0))
        MaskFree(&mask);
      ExtractMemClear(&reader);
      BitmapSlotPictureSet(slot, &picture, mask.memory ? &mask : nullptr);
      return 1;
    }
    if (!ErrorBoxWarn(window, plat::Sjis("圧縮データの展開でエラーが起こりました。"), "", "", kPlacePacked,
                      ExtractStage, static_cast<int>(ExtractCode)))
      return 0;
  }
}

EngineHandle BitmapSlotCreate(plat::Window* window, uint32_t flags, EngineHandle reuse, int32_t kind,
                              const char* name, int withMask) {
  const EngineHandle h = BitmapSlotAlloc(window, reuse, kind);
  BitmapSlot* slot = BitmapSlotGet(h);
  if (!slot) return 0;
  // The slot came back already filled, so the name, flags and withMask of this call have no
  // effect.
  if (slot->picture) return h;
  if (!BitmapSlotLoad(window, flags, h, name, withMask, nullptr)) {
    // Gives back what BitmapSlotAlloc handed out, so a failed load does not keep the slot in use.
    BitmapSlotRelease(h);
    return 0;
  }
  return h;
}

EngineHandle BitmapSlotCreatePacked(plat::Window* window, uint32_t flags, EngineHandle reuse, int32_t kind,
                                    const uint8_t* data, size_t size, int withMask) {
  const EngineHandle h = BitmapSlotAlloc(window, reuse, kind);
  BitmapSlot* slot = BitmapSlotGet(h);
  if (!slot) return 0;
  if (slot->picture) return h;
  if (!BitmapSlotLoadPacked(window, flags, h, data, size, withMask)) {
    BitmapSlotRelease(h);
    return 0;
  }
  return h;
}

// Unlike the two makers above, this one does not stop at a slot that already has a picture: it
// builds a new one and sets it.
EngineHandle BitmapSlotCreateBlank(plat::Window* window, EngineHandle reuse, int32_t kind, int withMask,
                                   int depth, const PaletteEntry* palette, int coloursUsed, int32_t width,
                                   int32_t height) {
  const EngineHandle h = BitmapSlotAlloc(window, reuse, kind);
  BitmapSlot* slot = BitmapSlotGet(h);
  if (!slot) return 0;
  BitmapImage picture;
  MaskData mask;
  // The mask is tried only once the picture exists. If MaskCreate fails it has zeroed its own
  // record, so only the picture needs freeing.
  if (BitmapCreate(0, depth, width, height, palette, coloursUsed, &picture) != 1 ||
      (withMask == 1 && MaskCreate(&mask, width, height, 0) != 1)) {
    BitmapFree(&picture);
    BitmapSlotRelease(h);
    return 0;
  }
  BitmapSlotPictureSet(slot, &picture, withMask == 1 ? &mask : nullptr);
  slot->fileName[0] = 0;
  return h;
}

int BitmapSlotReload(plat::Window* window, uint32_t flags, EngineHandle bitmap) {
  BitmapSlot* slot = BitmapSlotGet(bitmap);
  if (!slot) return 0;
  if (slot->fileName[0]) {
    const std::string name = slot->fileName;
    // `slot->mask` is read while the arguments are formed, before BitmapSlotLoad frees the old
    // picture and mask.
    return BitmapSlotLoad(window, flags, bitmap, name.c_str(), slot->mask ? 1 : 0, nullptr);
  }
  if (!slot->picture) return 0;
  // Refers to the slot's own picture, so it must not be used once BitmapSlotPictureSet has
  // replaced that picture. The new one is built beside it, and a failure leaves the slot
  // unchanged.
  const BitmapImage& old = *slot->picture;
  BitmapImage picture;
  MaskData mask;
  if (BitmapCreate(0, old.header.bitCount, old.width, old.height, old.palette, old.coloursUsed, &picture) !=
      1)
    return 0;
  // BitmapCreate is not given the origin, so it is carried over by hand.
  picture.originX = old.originX;
  picture.originY = old.originY;
  if (slot->mask && MaskCreate(&mask, old.width, old.height, 255) != 1) {
    BitmapFree(&picture);
    return 0;
  }
  BitmapSlotPictureSet(slot, &picture, mask.memory ? &mask : nullptr);
  return 1;
}

// The record is overwritten without being freed, so a caller must first free any picture it still
// holds. `width` and `height` may be null.
int BitmapFileRead(plat::Window* window, uint32_t flags, BitmapImage* picture, const char* name,
                   int32_t* width, int32_t* height) {
  if (!picture) return 0;
  *picture = BitmapImage{};
  if (!PictureRead(window, flags, name, picture, nullptr, false, nullptr, Boxes::kRecord)) return 0;
  if (width) *width = picture->width;
  if (height) *height = picture->height;
  return 1;
}

int BitmapFileReadMask(plat::Window* window, uint32_t flags, BitmapImage* picture, MaskData* mask,
                       const char* name, int32_t* width, int32_t* height) {
  if (!picture) return 0;
  *picture = BitmapImage{};
  if (mask) *mask = MaskData{};
  if (!PictureRead(window, flags, name, picture, mask, true, nullptr, Boxes::kRecord)) return 0;
  if (width) *width = picture->width;
  if (height) *height = picture->height;
  // Gives 1 for a picture alone and 3 for a picture with a mask. An existence test that finds a
  // file gives 1, with both records empty.
  return 1 | (mask && mask->memory ? 2 : 0);
}

void PictureLoadInstall() {
  SlotPictureOps ops;
  // Goes through SlotLoadHook because BitmapSlotLoad takes one more parameter, the pack set; the
  // hook passes null for it, so these loads use the installed source.
  ops.load = SlotLoadHook;
  ops.createBlank = BitmapSlotCreateBlank;
  ops.anchorPos = AnchorPosGet;
  SlotPictureOpsSet(ops);
}

}  // namespace zek
