// A window on the headless back end for tests that paint into a window's shadow buffer.
#pragma once

#include <gtest/gtest.h>

#include "platform/window.h"

namespace testsup {

/// Starts the headless back end and makes a window with a w × h client area in *out (call through
/// ASSERT_NO_FATAL_FAILURE; plat::BackendShutdown ends both).
inline void HeadlessWindowCreate(int w, int h, plat::Window** out) {
  *out = nullptr;
  ASSERT_EQ(plat::BackendInit(true), plat::Backend::Headless);
  plat::WindowSpec spec;
  spec.clientWidth = w;
  spec.clientHeight = h;
  *out = plat::Window::Create(spec, plat::DefaultProc);
  ASSERT_NE(*out, nullptr);
}

}  // namespace testsup
