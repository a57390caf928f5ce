// Single instance: a lock file in the user's runtime folder decides which copy of the program runs, and
// a local socket beside it through which a second copy asks the first to raise and restore its window.
// The file names are derived from the instance name the game chose.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class Window;

/// The folder the lock file and socket live in: $XDG_RUNTIME_DIR when it is set and is a folder, else a
/// private folder /tmp/kest-UID (made with mode 0700; refused when another user owns it or others may
/// write to it). Empty when there is none.
std::filesystem::path InstanceFolder();
/// The base name of the lock file and socket for an instance name: "kest-" and the name with every
/// character outside [A-Za-z0-9_-] turned into '_', cut to 64 characters.
std::string InstanceFileName(std::string_view instanceName);

/// The first copy's hold on the instance name: the locked file and the socket it listens on. Dropping
/// it stops listening and releases the lock.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  /// The window to raise when a second copy asks (null: none yet; the request is still answered).
  virtual void WindowSet(Window* window) = 0;
  /// Requests served so far (tests).
  virtual uint32_t RaiseCount() const = 0;
};

/// Takes the lock of `instanceName` at once (no wait) and starts listening for second copies. Null
/// when another copy holds it (or the runtime folder cannot be used: then `*why` says so).
std::unique_ptr<InstanceLock> InstanceLockTake(std::string_view instanceName, std::string* why = nullptr);

/// Asks the copy that holds `instanceName` to raise its window; true when one answered (waits at most
/// `timeoutMs` of real time for the answer).
bool InstanceActivateOther(std::string_view instanceName, uint32_t timeoutMs = 2000);

}  // namespace plat
