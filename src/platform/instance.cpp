// Single instance on this system: an advisory lock on a file in the user's runtime folder, and a local
// (AF_UNIX) socket on which the first copy answers a second copy's request to raise its window.
#include "platform/instance.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/thread.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

constexpr char kRequest[] = "RAISE\n";
constexpr char kAnswer[] = "OK\n";

// A folder only this user may use: a real folder (no link) owned by us that others cannot write to.
bool PrivateFolder(const fs::path& dir) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 022) == 0;
}

bool SocketAddress(const fs::path& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() + 1 > sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Reads exactly `n` bytes within `timeoutMs` of real time.
bool ReadWithin(int fd, char* out, size_t n, int timeoutMs) {
  size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0) return false;
    const ssize_t k = ::read(fd, out + got, n - got);
    if (k <= 0) return false;
    got += static_cast<size_t>(k);
  }
  return true;
}

bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Restores a minimised window and brings it to the front (main thread).
void WindowRaise(Window* window) {
  if (BackendGet() != Backend::Desktop) return;
  const uint32_t id = detail::DesktopWindowSdlId(window);
  SDL_Window* w = id ? SDL_GetWindowFromID(id) : nullptr;
  if (!w) return;
  if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
  SDL_RaiseWindow(w);
}

class FileInstanceLock : public InstanceLock {
 public:
  FileInstanceLock(int lockFd, int listenFd, fs::path socketPath)
      : lockFd_(lockFd), listenFd_(listenFd), socketPath_(std::move(socketPath)) {
    if (listenFd_ >= 0 && ::pipe2(wake_, O_CLOEXEC) == 0) {
      thread_ = std::thread([this] { Listen(); });
    } else if (listenFd_ >= 0) {
      LogLine("plat: the instance socket cannot be served (no pipe)");
    }
  }
  ~FileInstanceLock() override {
    if (thread_.joinable()) {
      const char stop = 1;
      (void)!::write(wake_[1], &stop, 1);
      // The listener may be handing a raise to the main thread: serve it while waiting.
      if (IsMainThread()) RunModalLoop([this] { return ended_.load(); }, 1);
      thread_.join();
    }
    for (int fd : wake_)
      if (fd >= 0) ::close(fd);
    if (listenFd_ >= 0) {
      ::close(listenFd_);
      ::unlink(socketPath_.c_str());
    }
    ::close(lockFd_);  // releases the lock; the file stays, so that no copy locks a vanished name
  }
  void WindowSet(Window* window) override { window_.store(window); }
  uint32_t RaiseCount() const override { return raises_.load(); }

 private:
  void Listen() {
    for (;;) {
      pollfd p[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (p[1].revents) break;
      if (!(p[0].revents & POLLIN)) continue;
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      Serve(fd);
      ::close(fd);
    }
    ended_ = true;
    detail::LoopWake();
  }

  void Serve(int fd) {
    // Only a copy run by the same user may ask.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) return;
    char req[sizeof kRequest - 1];
    if (!ReadWithin(fd, req, sizeof req, 1000) || std::memcmp(req, kRequest, sizeof req) != 0) return;
    // Counted before the answer, so that a copy which has its answer also sees the request counted.
    ++raises_;
    WriteAll(fd, kAnswer, sizeof kAnswer - 1);
    if (Window* w = window_.load()) {
      auto* impl = static_cast<detail::WindowImpl*>(w);
      detail::MainThreadCall([w] { WindowRaise(w); }, impl);
    }
  }

  int lockFd_;
  int listenFd_;
  fs::path socketPath_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> ended_{false};
  std::atomic<Window*> window_{nullptr};
  std::atomic<uint32_t> raises_{0};
};

}  // namespace

fs::path InstanceFolder() {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (run && *run && fs::is_directory(run, ec)) return fs::path(run);
  const fs::path dir = fs::path("/tmp") / ("kest-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return PrivateFolder(dir) ? dir : fs::path();
}

std::string InstanceFileName(std::string_view name) {
  std::string out = "kest-";
  for (char c : name.substr(0, 64)) {
    const bool keep =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += keep ? c : '_';
  }
  return out;
}

std::unique_ptr<InstanceLock> InstanceLockTake(std::string_view instanceName, std::string* why) {
  const fs::path dir = InstanceFolder();
  if (dir.empty()) {
    if (why) *why = "no private runtime folder";
    return nullptr;
  }
  const std::string base = InstanceFileName(instanceName);
  const fs::path lockPath = dir / (base + ".lock");
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (why) *why = "the lock file cannot be opened: " + std::string(std::strerror(errno));
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (why) *why = "another copy holds the lock";
    ::close(fd);
    return nullptr;
  }
  // We hold the lock, so a socket file left there belongs to a copy that is gone.
  const fs::path sockPath = dir / (base + ".sock");
  int lfd = -1;
  sockaddr_un addr{};
  if (SocketAddress(sockPath, &addr)) {
    ::unlink(sockPath.c_str());
    lfd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lfd >= 0 &&
        (::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lfd, 4) != 0)) {
      ::close(lfd);
      lfd = -1;
    }
  }
  if (lfd < 0) LogLine("plat: the instance socket cannot be made; a second copy will not raise this one");
  return std::make_unique<FileInstanceLock>(fd, lfd, sockPath);
}

bool InstanceActivateOther(std::string_view instanceName, uint32_t timeoutMs) {
  const fs::path dir = InstanceFolder();
  if (dir.empty()) return false;
  sockaddr_un addr{};
  if (!SocketAddress(dir / (InstanceFileName(instanceName) + ".sock"), &addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      WriteAll(fd, kRequest, sizeof kRequest - 1)) {
    char ans[sizeof kAnswer - 1];
    answered = ReadWithin(fd, ans, sizeof ans, static_cast<int>(timeoutMs)) &&
               std::memcmp(ans, kAnswer, sizeof ans) == 0;
  }
  ::close(fd);
  return answered;
}

}  // namespace plat
