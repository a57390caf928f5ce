// FFmpeg loaded on demand, part by part, with counted leases (see av_library.h).
#include "platform/av_library.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread.h"

namespace plat {

namespace {

// One library: its file name (the major version these sources were built against, so the ABI matches
// the headers) and its handle while loaded.
struct AvLib {
  const char* name;
  void* handle = nullptr;
};

AvLib g_util{"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)};
AvLib g_codec{"libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)};
AvLib g_resample{"libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR)};
AvLib g_format{"libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
AvLib g_scale{"libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)};

using Steady = std::chrono::steady_clock;

// Loading the decoding part takes tens of milliseconds (it pulls in some hundred libraries), so a part
// whose last lease goes stays loaded for a while: sounds played one after another reuse it. A reaper
// thread unloads it once it has gone unused that long. The state is never destroyed, so the reaper may
// outlive the program's static objects.
constexpr std::chrono::milliseconds kLingerDefault{5000};

std::mutex& g_mutex = *new std::mutex;  // guards everything below and every load and unload
int g_count[3] = {};                    // leases per part: decode, format, scale
bool g_loaded[3] = {};
Steady::time_point g_idleSince[3];  // when a loaded part's last lease went
std::chrono::milliseconds g_linger = kLingerDefault;
bool g_reaperRunning = false;
std::filesystem::path g_folder;
std::string g_error;
bool g_logged = false;
bool g_riffCopied = false;
std::vector<std::pair<uint16_t, AVCodecID>> g_riff;  // by tag

int PartIndex(uint32_t part) {
  return part == kAvDecode ? 0 : part == kAvFormat ? 1 : 2;
}

// The mapped files of the process (paths from /proc/self/maps).
std::set<std::string> MappedFiles() {
  std::set<std::string> files;
  std::ifstream in("/proc/self/maps");
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find('/');
    if (at != std::string::npos) files.insert(line.substr(at));
  }
  return files;
}

std::set<std::string> g_ffmpegFiles;  // the files that loading FFmpeg mapped (its libraries and theirs)

// Some of the libraries FFmpeg pulls in keep memory for their lifetime through their own globals; once
// unloaded, a leak checker can no longer see those references and reports the memory as leaked. Builds
// with the address or thread sanitizer therefore keep the files mapped after the last close (the
// bookkeeping, and every test of it, stay the same).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKeepMapped = RTLD_NODELETE;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr int kKeepMapped = RTLD_NODELETE;
#else
constexpr int kKeepMapped = 0;
#endif
#else
constexpr int kKeepMapped = 0;
#endif

bool LibOpen(AvLib& lib, std::string& why) {
  const std::string path = g_folder.empty() ? std::string(lib.name) : (g_folder / lib.name).string();
  lib.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
  if (!lib.handle) {
    const char* e = ::dlerror();
    why = e ? e : path + ": cannot be loaded";
    return false;
  }
  return true;
}

void LibClose(AvLib& lib) {
  if (lib.handle) ::dlclose(lib.handle);
  lib.handle = nullptr;
}

// Looks `name` up in `lib` into `fn`; false (with `why`) when the library lacks it.
template <typename Fn>
bool EntryFind(const AvLib& lib, const char* name, Fn& fn, std::string& why) {
  fn = reinterpret_cast<Fn>(::dlsym(lib.handle, name));
  if (fn) return true;
  if (why.empty()) why = std::string(lib.name) + ": no entry point " + name;
  return false;
}

void UtilClear() {
#define PLAT_AV_CLEAR(name) av::name = nullptr;
  PLAT_AV_UTIL_FUNCS(PLAT_AV_CLEAR)
  PLAT_AV_CODEC_FUNCS(PLAT_AV_CLEAR)
  PLAT_AV_RESAMPLE_FUNCS(PLAT_AV_CLEAR)
}
void FormatClear() {
  PLAT_AV_FORMAT_FUNCS(PLAT_AV_CLEAR)
}
void ScaleClear() {
  PLAT_AV_SCALE_FUNCS(PLAT_AV_CLEAR)
#undef PLAT_AV_CLEAR
}

void PartUnload(uint32_t part) {
  if (part == kAvDecode) {
    UtilClear();
    LibClose(g_resample);
    LibClose(g_codec);
    LibClose(g_util);
  } else if (part == kAvFormat) {
    FormatClear();
    LibClose(g_format);
  } else {
    ScaleClear();
    LibClose(g_scale);
  }
}

// Copies libavformat's RIFF audio tag table (every 16-bit tag it maps), so that later lookups need no
// libavformat; the first match wins, as in libavformat's own lookup.
void RiffCopy() {
  const AVCodecTag* const tables[] = {av::avformat_get_riff_audio_tags(), nullptr};
  g_riff.clear();
  for (uint32_t tag = 0; tag <= 0xFFFF; ++tag) {
    const AVCodecID id = av::av_codec_get_id(tables, tag);
    if (id != AV_CODEC_ID_NONE) g_riff.emplace_back(static_cast<uint16_t>(tag), id);
  }
  g_riffCopied = true;
}

bool PartLoad(uint32_t part, std::string& why) {
  bool ok = true;
  if (part == kAvDecode) {
    ok = LibOpen(g_util, why) && LibOpen(g_codec, why) && LibOpen(g_resample, why);
#define PLAT_AV_FIND(lib) [&](auto& fn, const char* name) { ok = EntryFind(lib, name, fn, why) && ok; }
    if (ok) {
      auto util = PLAT_AV_FIND(g_util);
      auto codec = PLAT_AV_FIND(g_codec);
      auto resample = PLAT_AV_FIND(g_resample);
#define PLAT_AV_UTIL(name) util(av::name, #name);
#define PLAT_AV_CODEC(name) codec(av::name, #name);
#define PLAT_AV_RESAMPLE(name) resample(av::name, #name);
      PLAT_AV_UTIL_FUNCS(PLAT_AV_UTIL)
      PLAT_AV_CODEC_FUNCS(PLAT_AV_CODEC)
      PLAT_AV_RESAMPLE_FUNCS(PLAT_AV_RESAMPLE)
    }
  } else if (part == kAvFormat) {
    ok = LibOpen(g_format, why);
    if (ok) {
      auto format = PLAT_AV_FIND(g_format);
#define PLAT_AV_FORMAT(name) format(av::name, #name);
      PLAT_AV_FORMAT_FUNCS(PLAT_AV_FORMAT)
      if (ok && !g_riffCopied) RiffCopy();
    }
  } else {
    ok = LibOpen(g_scale, why);
    if (ok) {
      auto scale = PLAT_AV_FIND(g_scale);
#define PLAT_AV_SCALE(name) scale(av::name, #name);
      PLAT_AV_SCALE_FUNCS(PLAT_AV_SCALE)
    }
  }
  if (!ok) PartUnload(part);
  return ok;
}

// Unloads every part that has been unused for the linger time (scaling and containers before the
// decoding part they depend on); true when a loaded, unused part is left for later. The mutex is held.
bool IdleUnload(Steady::time_point now) {
  bool left = false;
  for (const uint32_t part : {kAvScale, kAvFormat, kAvDecode}) {
    const int i = PartIndex(part);
    if (!g_loaded[i] || g_count[i] != 0) continue;
    const bool dependents =
        part == kAvDecode && (g_loaded[PartIndex(kAvFormat)] || g_loaded[PartIndex(kAvScale)]);
    if (!dependents && now - g_idleSince[i] >= g_linger) {
      PartUnload(part);
      g_loaded[i] = false;
    } else {
      left = true;
    }
  }
  return left;
}

void Reaper() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lk(g_mutex);
    if (!IdleUnload(Steady::now())) {
      g_reaperRunning = false;
      return;
    }
  }
}

// Drops one lease of each part in `parts`; what is no longer held is unloaded now or, with a linger
// time, by the reaper. The mutex is held.
void PartsRelease(uint32_t parts) {
  const Steady::time_point now = Steady::now();
  for (const uint32_t part : {kAvScale, kAvFormat, kAvDecode}) {
    if (!(parts & part)) continue;
    if (--g_count[PartIndex(part)] == 0) g_idleSince[PartIndex(part)] = now;
  }
  if (IdleUnload(now) && !g_reaperRunning) {
    g_reaperRunning = true;
    std::thread(Reaper).detach();
  }
}

}  // namespace

namespace {
void PagesReleaseLocked();
}  // namespace

AvLease::AvLease(uint32_t parts) {
  parts |= kAvDecode;
  std::lock_guard lk(g_mutex);
  uint32_t held = 0;
  std::string why;
  std::set<std::string> before;  // read when a part is loaded
  bool loading = false;
  for (const uint32_t part : {kAvDecode, kAvFormat, kAvScale}) {
    if (!(parts & part)) continue;
    if (!g_loaded[PartIndex(part)] && !loading) {
      before = MappedFiles();
      loading = true;
    }
    if (!g_loaded[PartIndex(part)] && !PartLoad(part, why)) {
      PartsRelease(held);
      g_error = why;
      if (!g_logged) {
        g_logged = true;
        LogLine(("FFmpeg cannot be loaded, so movies and compressed sounds are skipped: " + why).c_str());
      }
      return;
    }
    g_loaded[PartIndex(part)] = true;
    ++g_count[PartIndex(part)];
    held |= part;
  }
  parts_ = held;
  if (loading)
    for (std::string f : MappedFiles())
      if (!before.count(f)) g_ffmpegFiles.insert(std::move(f));
  // What the loader read (symbol and relocation tables, constructors) is not needed again.
  if (loading) PagesReleaseLocked();
}

AvLease::~AvLease() {
  if (!parts_) return;
  std::lock_guard lk(g_mutex);
  PartsRelease(parts_);
}

std::string AvLoadError() {
  std::lock_guard lk(g_mutex);
  return g_error;
}

uint32_t AvPartsLoaded() {
  std::lock_guard lk(g_mutex);
  uint32_t parts = 0;
  if (g_loaded[0]) parts |= kAvDecode;
  if (g_loaded[1]) parts |= kAvFormat;
  if (g_loaded[2]) parts |= kAvScale;
  return parts;
}

void AvLingerSet(std::chrono::milliseconds linger) {
  std::lock_guard lk(g_mutex);
  g_linger = linger < std::chrono::milliseconds::zero() ? kLingerDefault : linger;
  IdleUnload(Steady::now());
}

AVCodecID AvRiffAudioCodec(uint16_t tag) {
  {
    std::unique_lock lk(g_mutex);
    if (!g_riffCopied) {
      lk.unlock();
      AvLease copy(kAvFormat);  // its load copies the table
    }
  }
  std::lock_guard lk(g_mutex);
  const auto at =
      std::lower_bound(g_riff.begin(), g_riff.end(), tag,
                       [](const std::pair<uint16_t, AVCodecID>& e, uint16_t t) { return e.first < t; });
  return at != g_riff.end() && at->first == tag ? at->second : AV_CODEC_ID_NONE;
}

namespace {

// AvPagesRelease with the mutex held.
void PagesReleaseLocked() {
  if (g_ffmpegFiles.empty()) return;
  // Only mappings that cannot be written and hold no private copy of a page: their pages are the
  // file's, and dropping them changes nothing but what is resident.
  std::ifstream in("/proc/self/smaps");
  std::string line;
  uintptr_t from = 0, to = 0;
  bool candidate = false;
  long rss = 0;
  std::vector<std::pair<uintptr_t, uintptr_t>> drop;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const char c = line[0];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
      char perms[5] = {};
      candidate = std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " %4s", &from, &to, perms) == 3 &&
                  perms[1] == '-' && perms[3] == 'p';
      const size_t at = line.find('/');
      candidate = candidate && at != std::string::npos && g_ffmpegFiles.count(line.substr(at));
      rss = 0;
    } else if (candidate && line.rfind("Rss:", 0) == 0) {
      rss = std::strtol(line.c_str() + 4, nullptr, 10);
    } else if (candidate && line.rfind("Anonymous:", 0) == 0) {
      if (rss > 0 && std::strtol(line.c_str() + 10, nullptr, 10) == 0) drop.emplace_back(from, to);
      candidate = false;
    }
  }
  for (const auto& [a, b] : drop) ::madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

}  // namespace

void AvPagesRelease() {
  std::lock_guard lk(g_mutex);
  PagesReleaseLocked();
}

void AvLibraryFolderSet(const std::filesystem::path& folder) {
  std::lock_guard lk(g_mutex);
  g_folder = folder;
}

}  // namespace plat
