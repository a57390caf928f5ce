// A fake window for tests: runs no procedure and records every message posted or sent to it, with its
// parameters, so a test can check what the engine asked of the window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window.h"

namespace kesttools {

/// One message as the fake window received it.
struct FakeWindowMsg {
  plat::Msg msg;
  uintptr_t wParam;
  intptr_t lParam;
  bool operator==(const FakeWindowMsg&) const = default;
};

/// A plat::Window without a back end. Post records the message and answers true; Send records it, then
/// answers what `onSend` answers (0 without one). Title, client size and full screen are kept in fields;
/// Destroy only marks the window destroyed. Not locked: use it from one thread at a time.
class FakeWindow : public plat::Window {
 public:
  /// Called by Send after the message is recorded; its answer is Send's answer.
  using SendHook = std::function<intptr_t(plat::Msg msg, uintptr_t wParam, intptr_t lParam)>;

  FakeWindow() = default;
  /// A window whose client area is `width` x `height`.
  FakeWindow(int width, int height) : clientWidth(width), clientHeight(height) {}

  std::vector<FakeWindowMsg> posted;  // every Post, in order
  std::vector<FakeWindowMsg> sent;    // every Send, in order
  SendHook onSend;
  std::string title;
  int clientWidth = 0, clientHeight = 0;
  bool fullScreen = false;
  bool destroyed = false;

  /// The codes of the posted messages, in order.
  std::vector<uint32_t> PostedCodes() const {
    std::vector<uint32_t> out;
    for (const FakeWindowMsg& m : posted) out.push_back(static_cast<uint32_t>(m.msg));
    return out;
  }
  /// The menu ids (wParam) of the Msg::Command messages sent, in order.
  std::vector<uint32_t> SentCommands() const {
    std::vector<uint32_t> out;
    for (const FakeWindowMsg& m : sent)
      if (m.msg == plat::Msg::Command) out.push_back(static_cast<uint32_t>(m.wParam));
    return out;
  }

  bool Post(plat::Msg msg, uintptr_t wParam, intptr_t lParam) override {
    posted.push_back({msg, wParam, lParam});
    return true;
  }
  intptr_t Send(plat::Msg msg, uintptr_t wParam, intptr_t lParam) override {
    sent.push_back({msg, wParam, lParam});
    return onSend ? onSend(msg, wParam, lParam) : 0;
  }
  void ProcSet(plat::WindowProc) override {}
  void TitleSet(std::string_view sjis) override { title = sjis; }
  std::string TitleGet() const override { return title; }
  void ClientSizeSet(int width, int height) override { clientWidth = width, clientHeight = height; }
  void ClientSizeGet(int& width, int& height) const override { width = clientWidth, height = clientHeight; }
  bool FullScreenSet(bool on) override {
    fullScreen = on;
    return true;
  }
  void Destroy() override { destroyed = true; }
  bool Destroyed() const override { return destroyed; }
};

}  // namespace kesttools
