// ".CUR" and ".ANI" parsing, the table of made cursors and slots, and showing them (SDL on the desktop).
#include "platform/cursor.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace plat {

namespace {

// Returns false so a parser can report and leave in one statement. A null `why` means the caller
// doesn't want the text.
bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

// One DIB picture of an icon directory entry: BITMAPINFOHEADER, palette, colour rows, AND-mask rows
// (both bottom-up, rows padded to 4 bytes; the header's height counts both).
bool DibDecode(std::span<const uint8_t> data, CursorFrame* f, std::string* why) {
  ByteReader r(data);
  const uint32_t headerSize = r.U32();
  const int32_t width = r.I32();
  const int32_t doubleHeight = r.I32();
  r.U16();  // planes
  const uint16_t bits = r.U16();
  const uint32_t compression = r.U32();
  r.Skip(12);  // image size, resolution
  uint32_t colours = r.U32();
  if (!r.Ok()) return Fail(why, "picture header: " + r.Error());
  if (headerSize < 40 || headerSize > data.size()) return Fail(why, "picture header size");
  if (compression != 0) return Fail(why, "compressed picture");
  // The stored height covers the colour rows and the mask rows, so a 32-pixel picture says 64. A
  // negative height (rows stored top-down) stays negative here and is refused below, before any
  // size is computed from it.
  const int32_t height = doubleHeight / 2;
  if (width <= 0 || height <= 0 || width > kCursorSideMax || height > kCursorSideMax)
    return Fail(why, "picture size");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return Fail(why, "bits per pixel");
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    // Zero means a full palette, and a larger count is cut to what the pixel depth can index: 256
    // entries at 8 bits. A smaller count is kept, and pixels that index past it come out black.
    if (colours == 0 || colours > most) colours = most;
    if (!r.Seek(headerSize)) return Fail(why, "palette offset");
    for (uint32_t i = 0; i < colours; ++i) {
      const uint32_t bgrx = r.U32("palette");
      // The fourth byte is dropped so that it cannot mix with the alpha that is put into the top 8
      // bits later.
      palette.push_back(bgrx & 0xFFFFFF);
    }
  } else {
    r.Seek(headerSize);
  }
  if (!r.Ok()) return Fail(why, r.Error());
  // Rounds a row's bits up to whole 32-bit words. A 33-pixel row takes 8 bytes at 1 bit (64 / 32 *
  // 4) and 100 bytes at 24 bits (792 bits, 25 words).
  const size_t xorStride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  const size_t andStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
  const std::span<const uint8_t> xorRows = r.View(xorStride * static_cast<size_t>(height), "colour rows");
  // Some writers leave out the mask of a 32-bit picture: then the alpha decides alone.
  std::span<const uint8_t> andRows;
  if (r.Remaining() >= andStride * static_cast<size_t>(height))
    andRows = r.View(andStride * static_cast<size_t>(height));
  else if (bits != 32)
    return Fail(why, "mask rows past the data");
  if (!r.Ok()) return Fail(why, r.Error());

  f->width = width;
  f->height = height;
  f->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  // A 32-bit picture whose alpha bytes are all zero carries no usable alpha and would be
  // invisible, so it is treated as opaque and cut out by the mask. One non-zero alpha byte
  // switches the whole picture to its own alpha, and the mask is then ignored.
  bool anyAlpha = false;
  if (bits == 32)
    for (size_t i = 3; i < xorRows.size(); i += 4) anyAlpha = anyAlpha || xorRows[i] != 0;
  for (int32_t y = 0; y < height; ++y) {
    // Rows are stored bottom-up, so output row 0 reads the last stored row; the mask row is
    // flipped the same way.
    const uint8_t* row = xorRows.data() + static_cast<size_t>(height - 1 - y) * xorStride;
    const uint8_t* mask =
        andRows.empty() ? nullptr : andRows.data() + static_cast<size_t>(height - 1 - y) * andStride;
    for (int32_t x = 0; x < width; ++x) {
      uint32_t rgb = 0, alpha = 255;
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const size_t bitPos = static_cast<size_t>(x) * bits;
          // The leftmost pixel sits in the highest bits of a byte. At 4 bits, x = 2 gives bitPos
          // 8, so byte 1 shifted by 4 (high half); x = 3 gives bitPos 12, so byte 1 shifted by 0
          // (low half).
          const uint32_t v = (row[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
          rgb = v < palette.size() ? palette[v] : 0;
          break;
        }
        case 24: {
          const uint8_t* p = row + static_cast<size_t>(x) * 3;
          rgb = p[0] | p[1] << 8 | p[2] << 16;
          break;
        }
        default: {
          const uint8_t* p = row + static_cast<size_t>(x) * 4;
          rgb = p[0] | p[1] << 8 | p[2] << 16;
          if (anyAlpha) alpha = p[3];
          break;
        }
      }
      if (!anyAlpha && mask && ((mask[x / 8] >> (7 - x % 8)) & 1)) alpha = 0;
      // Packed as alpha, red, green, blue from the top byte down, the layout SdlCursorMake hands
      // to SDL as ARGB8888.
      f->pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          alpha << 24 | rgb;
    }
  }
  return true;
}

// Builds the one-frame, one-step image of a still cursor.
void StillImage(CursorFrame frame, CursorImage* out) {
  out->frames.clear();
  out->frames.push_back(std::move(frame));
  // With a single step, CursorAnimateStep never advances this image, so the 0 ms delay is not
  // used.
  out->steps.assign(1, 0);
  out->stepMs.assign(1, 0);
}

// Reads the whole directory, picks one entry and decodes only that one. `out` is written only on
// success. A bad entry anywhere in the directory fails the file, even if it would not have been
// picked.
bool IconDirParse(std::span<const uint8_t> bytes, CursorFrame* out, std::string* why) {
  ByteReader r(bytes);
  const uint16_t reserved = r.U16();
  const uint16_t type = r.U16();
  const uint16_t count = r.U16();
  if (!r.Ok() || reserved != 0 || (type != 1 && type != 2)) return Fail(why, "not a cursor or icon file");
  if (count == 0) return Fail(why, "no pictures");
  // The largest picture; the deepest among equals.
  int best = -1;
  uint64_t bestKey = 0;
  struct Entry {
    int32_t hotX, hotY;
    uint32_t size, offset;
  };
  std::vector<Entry> entries;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t w = r.U8(), h = r.U8();
    r.Skip(2);
    const uint16_t a = r.U16(), b = r.U16();
    const uint32_t size = r.U32(), offset = r.U32();
    if (!r.Ok()) return Fail(why, "picture directory: " + r.Error());
    if (!RangeFits(offset, size, bytes.size()) || size < 40) return Fail(why, "picture outside the file");
    // A stored side of 0 stands for 256, since a byte cannot hold that number.
    const uint32_t side = (w ? w : 256u) * (h ? h : 256u);
    // The area sits above the low 16 bits, so depth only breaks ties: 32x32 at 8 bits (1024 << 16
    // | 8) loses to 32x32 at 32 bits, and both lose to 48x48 at any depth. In a cursor file the
    // same field is the hot spot's y, so it is left out and the first of equals wins.
    const uint64_t key = static_cast<uint64_t>(side) << 16 | (type == 1 ? b : 0);
    entries.push_back({type == 2 ? a : 0, type == 2 ? b : 0, size, offset});
    if (best < 0 || key > bestKey) {
      best = static_cast<int>(i);
      bestKey = key;
    }
  }
  const Entry& e = entries[static_cast<size_t>(best)];
  const std::span<const uint8_t> data = bytes.subspan(e.offset, e.size);
  if (data.size() >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
    return Fail(why, "PNG pictures are not supported");
  CursorFrame f;
  if (!DibDecode(data, &f, why)) return false;
  // The hot spot is limited to the decoded size, which can differ from the directory's. DibDecode
  // has ensured both sides are at least 1, so the clamp range is valid.
  f.hotX = std::clamp(e.hotX, 0, f.width - 1);
  f.hotY = std::clamp(e.hotY, 0, f.height - 1);
  *out = std::move(f);
  return true;
}

// ---- The table ----

struct Made {
  CursorImage image;
  // Empty until the cursor is first shown, then one entry per frame, null until that frame is
  // needed. The handles are owned here and leave only through Table::doomed.
  std::vector<SDL_Cursor*> sdl;  // per frame, made on the main thread when first shown
};

// All state shared by the functions below, guarded by `m`. Ids and images may change on other
// threads, but SDL cursors are made, set and freed only in ShowLocked; other code just queues them
// in `doomed` or clears `applied`, and the next CursorAnimateStep does the SDL work. Id 0 means no
// cursor, for which the default one is shown. `step` indexes the image's step list, not its
// frames.
struct Table {
  std::mutex m;
  std::map<CursorId, Made> live;
  std::vector<SDL_Cursor*> doomed;  // SDL cursors to free on the main thread
  CursorId next = 1;
  CursorId slots[kCursorSlotCount] = {};
  CursorId shown = 0;
  uint32_t step = 0;
  uint32_t stepStart = 0;
  bool applied = false;  // the desktop shows `shown`'s current frame
};
Table& T() {
  static Table t;
  return t;
}

bool Desktop() {
  return BackendGet() == Backend::Desktop;
}

SDL_Cursor* SdlCursorMake(const CursorFrame& f) {
  // The surface borrows the frame's pixels without copying them, so they must stay alive until it
  // is freed. The pitch is 4 bytes per pixel with no row padding.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(f.pixels.data()), f.width,
                                                      f.height, 32, f.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_Cursor* c = SDL_CreateColorCursor(s, f.hotX, f.hotY);
  SDL_FreeSurface(s);
  return c;
}

// Main thread, table locked: frees doomed SDL cursors and shows `shown`'s current frame.
void ShowLocked(Table& t) {
  if (!Desktop()) return;
  SDL_Cursor* c = nullptr;
  auto it = t.live.find(t.shown);
  if (it != t.live.end()) {
    Made& m = it->second;
    if (m.sdl.empty()) m.sdl.assign(m.image.frames.size(), nullptr);
    // Safe to index because CursorCreate refuses an empty step list and steps that name a missing
    // frame.
    const uint32_t frame = m.image.steps[t.step % m.image.steps.size()];
    if (!m.sdl[frame]) m.sdl[frame] = SdlCursorMake(m.image.frames[frame]);
    c = m.sdl[frame];
  }
  // The new cursor is set before the doomed ones are freed, so SDL is not left showing a freed
  // one. If making the cursor failed, the default is shown and the empty entry is tried again at
  // the next call.
  SDL_SetCursor(c ? c : SDL_GetDefaultCursor());
  for (SDL_Cursor* d : t.doomed) SDL_FreeCursor(d);
  t.doomed.clear();
  t.applied = true;
}

}  // namespace

bool CursorFileParse(std::span<const uint8_t> bytes, CursorImage* out, std::string* why) {
  CursorFrame f;
  if (!IconDirParse(bytes, &f, why)) return false;
  StillImage(std::move(f), out);
  return true;
}

// Walks the RIFF chunks, collecting header, rates, step order and frames in whatever order they
// come, and cross-checks them only after the loop. `out` is untouched on failure.
bool AnimatedCursorParse(std::span<const uint8_t> bytes, CursorImage* out, std::string* why) {
  ByteReader r(bytes);
  uint8_t tag[4];
  r.Bytes(tag, 4);
  const uint32_t riffSize = r.U32();
  uint8_t form[4];
  r.Bytes(form, 4);
  if (!r.Ok() || std::memcmp(tag, "RIFF", 4) != 0 || std::memcmp(form, "ACON", 4) != 0)
    return Fail(why, "not an animated cursor");
  // The RIFF size does not count the 8 bytes of tag and size before it: a size of 100 ends at
  // offset 108. Data after that is ignored, and a size larger than the input is cut to the input.
  const size_t end = std::min<size_t>(bytes.size(), static_cast<size_t>(riffSize) + 8);
  bool haveHeader = false;
  uint32_t frameCount = 0, stepCount = 0, rate = 0, attributes = 0;
  std::vector<uint32_t> rates, seq;
  std::vector<CursorFrame> frames;
  while (r.Offset() + 8 <= end) {
    const size_t at = r.Offset();
    char id[4];
    r.Bytes(id, 4);
    const uint32_t size = r.U32();
    if (!RangeFits(r.Offset(), size, end)) return Fail(why, "chunk past the data at " + std::to_string(at));
    // A separate reader limited to this chunk keeps its reads out of the next one; `r` itself
    // moves on only by the skip at the end of the loop.
    ByteReader c(bytes.data() + r.Offset(), size);
    if (std::memcmp(id, "anih", 4) == 0) {
      if (size < 36) return Fail(why, "short header chunk");
      c.U32();
      frameCount = c.U32();
      stepCount = c.U32();
      c.Skip(16);
      rate = c.U32();
      attributes = c.U32();
      haveHeader = true;
      if (frameCount == 0 || frameCount > kCursorFramesMax) return Fail(why, "frame count");
      if (stepCount == 0) stepCount = frameCount;
      if (stepCount > kCursorFramesMax) return Fail(why, "step count");
      if (!(attributes & 1)) return Fail(why, "raw-bitmap frames are not supported");
    } else if (std::memcmp(id, "rate", 4) == 0 || std::memcmp(id, "seq ", 4) == 0) {
      std::vector<uint32_t>& v = id[0] == 'r' ? rates : seq;
      v.clear();
      // Reads whole 32-bit values only, so a 10-byte chunk gives two. A repeated chunk replaces
      // the earlier list.
      for (uint32_t i = 0; i + 4 <= size && v.size() < kCursorFramesMax; i += 4) v.push_back(c.U32());
    } else if (std::memcmp(id, "LIST", 4) == 0 && size >= 4) {
      char kind[4];
      c.Bytes(kind, 4);
      if (std::memcmp(kind, "fram", 4) == 0) {
        while (c.Remaining() >= 8) {
          char sub[4];
          c.Bytes(sub, 4);
          const uint32_t subSize = c.U32();
          if (!RangeFits(c.Offset(), subSize, c.Size()))
            return Fail(why, "frame chunk past the data at " + std::to_string(r.Offset() + c.Offset()));
          if (std::memcmp(sub, "icon", 4) == 0) {
            if (frames.size() >= kCursorFramesMax) return Fail(why, "too many frames");
            CursorFrame f;
            std::string inner;
            if (!IconDirParse({c.Data() + c.Offset(), subSize}, &f, &inner))
              return Fail(why, "frame " + std::to_string(frames.size()) + ": " + inner);
            frames.push_back(std::move(f));
          }
          // Chunks are padded to an even length, so a 7-byte chunk takes 8 bytes.
          c.Skip(subSize + (subSize & 1));
          if (!c.Ok()) break;  // the pad byte of the last chunk may be missing
        }
      }
    }
    r.Skip(size);
    if (size & 1 && r.Remaining() > 0) r.Skip(1);
    if (!r.Ok()) break;
  }
  if (!haveHeader) return Fail(why, "no header chunk");
  if (frames.size() != frameCount) return Fail(why, "frame count does not match the frames");
  if (!(attributes & 2) || seq.empty()) {
    seq.clear();
    // Without a flagged step list the frames play in file order, starting over as needed: 3 frames
    // and 5 steps give 0, 1, 2, 0, 1.
    for (uint32_t i = 0; i < stepCount; ++i) seq.push_back(i % frameCount);
  }
  if (seq.size() < stepCount) return Fail(why, "short step list");
  seq.resize(stepCount);
  for (uint32_t s : seq)
    if (s >= frameCount) return Fail(why, "a step names frame " + std::to_string(s) + " outside the file");
  if (!rates.empty() && rates.size() < stepCount) return Fail(why, "short rate list");
  out->frames = std::move(frames);
  out->steps = std::move(seq);
  out->stepMs.clear();
  for (uint32_t i = 0; i < stepCount; ++i) {
    const uint64_t jiffies = rates.empty() ? rate : rates[i];
    // Delays are stored in 1/60 s: 10 becomes 166 ms. The product is 64-bit, so a huge value
    // cannot wrap before it is capped at one minute.
    out->stepMs.push_back(static_cast<uint32_t>(std::min<uint64_t>(jiffies * 1000 / 60, 60000)));
  }
  return true;
}

bool CursorParse(std::span<const uint8_t> bytes, CursorImage* out, std::string* why) {
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
    return AnimatedCursorParse(bytes, out, why);
  return CursorFileParse(bytes, out, why);
}

// Takes the image over and returns its id, or 0 if the image breaks the rules the display code
// relies on: at least one frame and one step, one delay per step, and steps that name existing
// frames.
CursorId CursorCreate(CursorImage image) {
  if (image.frames.empty() || image.steps.empty() || image.stepMs.size() != image.steps.size()) return 0;
  for (uint32_t s : image.steps)
    if (s >= image.frames.size()) return 0;
  Table& t = T();
  std::lock_guard lk(t.m);
  const CursorId id = t.next++;
  // Skips 0 when the counter wraps, because 0 means no cursor.
  if (t.next == 0) t.next = 1;
  t.live[id].image = std::move(image);
  return id;
}

// Can be called off the main thread: the SDL handles are only queued for freeing. Slots that held
// the id become empty, and an unknown id does nothing.
void CursorDestroy(CursorId id) {
  Table& t = T();
  std::lock_guard lk(t.m);
  auto it = t.live.find(id);
  if (it == t.live.end()) return;
  for (SDL_Cursor* c : it->second.sdl)
    if (c) t.doomed.push_back(c);
  t.live.erase(it);
  for (CursorId& s : t.slots)
    if (s == id) s = 0;
  if (t.shown == id) {
    t.shown = 0;
    t.step = 0;
    // SDL may still point at a doomed cursor: show the arrow before it is freed.
    if (IsMainThread())
      ShowLocked(t);
    else
      t.applied = false;
  }
}

bool CursorIsLive(CursorId id) {
  Table& t = T();
  std::lock_guard lk(t.m);
  return t.live.count(id) != 0;
}

// Returns the slot's previous id, or 0 if it was empty or out of range. An id that is not live
// empties the slot. The display does not change until CursorSlotApply.
CursorId CursorSlotSet(int slot, CursorId id) {
  if (slot < 0 || slot >= kCursorSlotCount) return 0;
  Table& t = T();
  std::lock_guard lk(t.m);
  const CursorId old = t.slots[slot];
  t.slots[slot] = t.live.count(id) ? id : 0;
  return old;
}

CursorId CursorSlotGet(int slot) {
  if (slot < 0 || slot >= kCursorSlotCount) return 0;
  Table& t = T();
  std::lock_guard lk(t.m);
  return t.slots[slot];
}

void CursorSlotApply(int slot) {
  Table& t = T();
  std::lock_guard lk(t.m);
  const CursorId id = (slot >= 0 && slot < kCursorSlotCount) ? t.slots[slot] : 0;
  // Applying the cursor already shown keeps its animation where it is instead of restarting it.
  if (id != t.shown) {
    t.shown = id;
    t.step = 0;
    t.stepStart = Clock::Tick();
  }
  ShowLocked(t);
}

// Meant to be called repeatedly on the main thread. It also carries out what other threads left
// behind, even when the shown cursor is not animated.
void CursorAnimateStep() {
  Table& t = T();
  std::lock_guard lk(t.m);
  bool change = !t.applied || !t.doomed.empty();
  auto it = t.live.find(t.shown);
  if (it != t.live.end() && it->second.image.steps.size() > 1) {
    const CursorImage& im = it->second.image;
    const uint32_t now = Clock::Tick();
    // Catch up on the steps that passed; a step of 0 ms waits one call.
    for (int guard = 0; guard < 64; ++guard) {
      const uint32_t ms = std::max<uint32_t>(im.stepMs[t.step % im.steps.size()], 1);
      // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFFB to 5 is
      // 10 ms.
      if (now - t.stepStart < ms) break;
      // Adding the delay rather than taking `now` keeps the remainder, so the pace does not drift.
      // With 100 ms steps and 250 ms passed, two steps are taken and 50 ms count toward the third.
      t.stepStart += ms;
      t.step = (t.step + 1) % static_cast<uint32_t>(im.steps.size());
      change = true;
    }
    // After a long pause the 64 rounds may not catch up; the remaining backlog is dropped instead
    // of being replayed over the next calls.
    if (now - t.stepStart > 60000) t.stepStart = now;
  }
  if (change) ShowLocked(t);
}

CursorId CursorShownGet() {
  Table& t = T();
  std::lock_guard lk(t.m);
  return t.shown;
}

uint32_t CursorShownStepGet() {
  Table& t = T();
  std::lock_guard lk(t.m);
  return t.step;
}

// Empties the table but leaves `next` alone, so ids from before are not handed out again until the
// counter wraps. Off the main thread the SDL handles wait in `doomed` for the next ShowLocked.
void CursorsReset() {
  Table& t = T();
  std::lock_guard lk(t.m);
  for (auto& [id, m] : t.live)
    for (SDL_Cursor* c : m.sdl)
      if (c) t.doomed.push_back(c);
  t.live.clear();
  for (CursorId& s : t.slots) s = 0;
  t.shown = 0;
  t.step = 0;
  if (IsMainThread() && Desktop()) ShowLocked(t);
}

}  // namespace plat
