// A small stage for the slot-table tests: a 24-bit surface with a recording target, the 32-anchor root
// list, a fake picture loader over named solid pictures, a fake message window and a per-pixel model.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "support/pixel_tables.h"
#include "support/surface_recorder.h"

namespace zek::slottest {

// A presentation target keeping a client-sized BGR picture.
using RecordTarget = testsup::SurfaceRecorder;

// A named test picture: a solid 24-bit colour (0x00RRGGBB), its origin and an optional mask value.
struct TestPicture {
  int32_t w, h;
  uint32_t colour;
  int32_t originX = 0, originY = 0;
  int maskValue = -1;  // -1: the picture has no mask file
};

inline std::map<std::string, TestPicture>& Pictures() {
  static std::map<std::string, TestPicture> p;
  return p;
}
inline int& LoadCalls() {
  static int n = 0;
  return n;
}

inline int FakeLoad(plat::Window*, uint32_t, EngineHandle bitmap, const char* name, int withMask) {
  ++LoadCalls();
  BitmapSlot* slot = BitmapSlotGet(bitmap);
  auto it = Pictures().find(name ? name : "");
  if (!slot || it == Pictures().end()) return 0;
  const TestPicture& p = it->second;
  BitmapImage image;
  if (BitmapCreate(kBitmapFill | p.colour, 24, p.w, p.h, nullptr, 0, &image) != 1) return 0;
  image.originX = p.originX;
  image.originY = p.originY;
  MaskData mask;
  const bool hasMask = withMask == 1 && p.maskValue >= 0 &&
                       MaskCreate(&mask, p.w, p.h, static_cast<uint8_t>(p.maskValue)) == 1;
  BitmapSlotPictureSet(slot, &image, hasMask ? &mask : nullptr);
  snprintf(slot->fileName, sizeof slot->fileName, "%s", name);
  return 1;
}

inline EngineHandle FakeBlank(plat::Window* window, EngineHandle reuse, int32_t kind, int withMask, int depth,
                              const PaletteEntry* palette, int coloursUsed, int32_t w, int32_t h) {
  const EngineHandle b = BitmapSlotAlloc(window, reuse, kind);
  BitmapImage image;
  MaskData mask;
  if (!b || BitmapCreate(0, depth, w, h, palette, coloursUsed, &image) != 1)
    return b ? BitmapSlotRelease(b), 0 : 0;
  const bool m = withMask == 1 && MaskCreate(&mask, w, h, 0) == 1;
  BitmapSlotPictureSet(BitmapSlotGet(b), &image, m ? &mask : nullptr);
  return b;
}

struct AnchorCall {
  int32_t code = 0, w = 0, h = 0;
};
inline AnchorCall& LastAnchor() {
  static AnchorCall a;
  return a;
}
// Places every picture at (code, 2 * code) so that tests can see the call.
inline int FakeAnchor(int32_t* x, int32_t* y, int32_t code, int32_t w, int32_t h) {
  LastAnchor() = AnchorCall{code, w, h};
  *x = code;
  *y = 2 * code;
  return 1;
}

// A message window: a 16-anchor group linked into the root list.
struct FakeWindow {
  uint32_t handle = 0x40020003u;
  bool created = true;
  DispObj layer;
  DispObj anchors[16];
};
inline FakeWindow*& TheWindow() {
  static FakeWindow* w = nullptr;
  return w;
}
inline DispObj* FakeWindowLayer(uint32_t handle) {
  FakeWindow* w = TheWindow();
  return w && w->created && w->handle == handle ? &w->layer : nullptr;
}

inline int& DirtyCount() {
  static int n = 0;
  return n;
}
inline void DirtySet() {
  ++DirtyCount();
}

struct ShowCall {
  EngineHandle handle;
  int show;
  int32_t time;
};
inline std::vector<ShowCall>& ShowCalls() {
  static std::vector<ShowCall> v;
  return v;
}
inline int FakeShow(EngineHandle handle, int show, int32_t time) {
  ShowCalls().push_back(ShowCall{handle, show, time});
  SprtSlot* s = SprtSlotGet(handle);
  if (!s) return 0;
  const SlotStage& st = SlotStageGet();
  // A fade ends with the target state drawn; -1 and -2 draw nothing.
  return DispObjShow(time >= 0 ? 1 : 0, &s->obj, show, st.surface, st.rootList);
}

// The stage: W x H black surface, root list, fake loader and window.
class SlotStageTest : public ::testing::Test {
 protected:
  static constexpr int W = 16, H = 12;

  void SetUp() override {
    testsup::PixelTablesInit();
    EngineStateReset();
    plat::BoxLogTake();
    blocksBefore = plat::MemBlockCount();
    ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, W, H, nullptr, 0, &surface));
    surface.target = &target;
    DispAnchorInit(root, kRootAnchorCount);
    DispGroupInit(&window.layer, 0, 16, window.anchors);
    DispObjInsertBefore(0, nullptr, root, &root[20], &window.layer);
    TheWindow() = &window;
    SlotStageSet(SlotStage{&surface, root, DirtySet});
    SlotPictureOpsSet(SlotPictureOps{FakeLoad, FakeBlank, FakeAnchor});
    SprtWindowLayerFnSet(FakeWindowLayer);
    SprtShowFnSet(nullptr);
    BitmapSlotTableClear();
    SprtSlotTableClear();
    Pictures().clear();
    LoadCalls() = 0;
    DirtyCount() = 0;
    ShowCalls().clear();
  }

  void TearDown() override {
    SprtShowFnSet(nullptr);
    for (int i = 0; i < kSprtSlotCount; ++i)
      if (SprtSlotAt(i)->kind != kSlotFree) SprtSlotRelease(nullptr, SprtSlotAt(i)->handle, 0, -2);
    BitmapSlotTableClear();
    SprtSlotTableClear();
    EXPECT_EQ(plat::MemBlockCount(), blocksBefore);  // every picture and mask was freed
    SlotStageSet(SlotStage{});
    SlotPictureOpsSet(SlotPictureOps{});
    SprtWindowLayerFnSet(nullptr);
    TheWindow() = nullptr;
    SurfaceDestroy(&surface);
    EngineStateReset();
  }

  // The surface pixel (x, y) as 0x00RRGGBB.
  uint32_t Px(int x, int y) const { return testsup::SurfaceRgb(surface, x, y); }
  uint32_t Shown(int x, int y) const { return target.Rgb(x, y); }

  size_t blocksBefore = 0;
  ScreenSurface surface;
  RecordTarget target{W, H};
  DispObj root[kRootAnchorCount];
  FakeWindow window;
};

// The per-pixel model: solid rectangles drawn bottom to top through a uniform mask value (255: opaque).
struct ModelLayer {
  DispRect rect;
  uint32_t colour;  // 0x00RRGGBB
  int alpha = 255;
};
inline uint32_t ModelPixel(const std::vector<ModelLayer>& layers, int x, int y) {
  int c[3] = {0, 0, 0};  // blue, green, red
  for (const ModelLayer& l : layers) {
    if (x < l.rect.left || x >= l.rect.right || y < l.rect.top || y >= l.rect.bottom || l.alpha == 0)
      continue;
    for (int k = 0; k < 3; ++k) {
      const int s = (l.colour >> (8 * k)) & 0xFF;
      c[k] = l.alpha == 255 ? s : l.alpha * s / 255 + (255 - l.alpha) * c[k] / 255;
    }
  }
  return uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[0]);
}

}  // namespace zek::slottest
