// The read-log table and file, and the skip-mode switches and state derived from it.
#include "scenario/read_log.h"

#include <atomic>
#include <cstring>

#include "base/engine_state.h"
#include "base/input.h"
#include "base/sjis_text.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/window.h"

namespace zek {

namespace {

// Keeps one bit array per named file, loads and saves these arrays, and derives skip decisions
// from the read flag and three switches. ReadLogOpen creates the table and loads the stored log,
// ReadLogFileEnter selects or adds the row for a file, ReadLogMark sets bits in a row, and
// ReadLogClose can write the table back before dropping it. Separately, SkipStateUpdate combines
// the switches with the read flag, updates the input flags and sends a command to the window when
// the skip permission changes. Both halves share one state object and its mutex.
constexpr uint32_t kWaitMs = 100;
constexpr size_t kInitialEntries = 50;
constexpr size_t kGrowEntries = 10;
constexpr uint32_t kCmdSkipAllowed = 1300;
constexpr uint32_t kCmdSkipForbidden = 1301;

struct ReadLogEntry {
  char name[256] = {};
  uint32_t timeLow = 0;
  uint32_t timeHigh = 0;
  uint32_t count = 0;
  bool used = false;          // has a bit array
  std::vector<uint8_t> bits;  // (count + 7) / 8 bytes
};

struct ReadLogState {
  plat::Mutex mutex;
  bool open = false;
  std::vector<ReadLogEntry> table;
  // Index into the table, -1 when no file is selected. An index stays valid when the table grows,
  // whereas a pointer to an entry would not.
  int row = -1;
  std::filesystem::path folder;
  bool folderSet = false;
  std::string headerText;
  // Skip switches and state.
  int skipMode = 0;
  int stopAtUnread = 0;
  int readAdvance = 0;
  // The permission last reported to the window; SkipStateDecide compares against it so that an
  // unchanged state sends nothing.
  int lastNotice = 0;
  std::atomic<int> currentRead{0};
  std::atomic<int> notification{0};
};

ReadLogState& S() {
  static ReadLogState s;
  return s;
}

// An explicitly set folder wins even when it is empty, which then gives a path relative to the
// working directory.
std::filesystem::path FilePath() {
  ReadLogState& s = S();
  return (s.folderSet ? s.folder : plat::UserConfigFolder()) / kReadLogFileName;
}

// Rounds up to whole bytes: 20 bits give 27 / 8 = 3 bytes, 0 bits give 0.
size_t BitBytes(uint32_t count) {
  return (static_cast<size_t>(count) + 7) / 8;
}

// Compares two Shift-JIS names, folding ASCII case of single-byte characters only (trail bytes of
// double-byte characters are compared as they are).
bool NameEqualNoCase(const char* a, const char* b) {
  for (;;) {
    const unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    // At the end of either name the two are equal only if both ended here, so a prefix does not
    // match.
    if (ca == 0 || cb == 0) return ca == cb;
    // A trail byte can have the value of an ASCII letter: folding it would make the different
    // characters 83 41 and 83 61 equal. A lead byte directly before the NUL is treated as a single
    // byte so that the step of 2 can't jump over the end.
    if (plat::SjisIsLead(*a) && a[1] != '\0') {
      if (ca != cb || a[1] != b[1]) return false;
      a += 2;
      b += 2;
      continue;
    }
    auto fold = [](unsigned char c) {
      return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
    };
    if (fold(ca) != fold(cb)) return false;
    ++a;
    ++b;
  }
}

// A free entry, growing the table by 10 when all are used. Caller holds the mutex.
ReadLogEntry* FreeEntry() {
  ReadLogState& s = S();
  for (auto& e : s.table)
    if (!e.used) return &e;
  s.table.resize(s.table.size() + kGrowEntries);
  // The first of the new entries: growing from 50 to 60 returns index 50. Growth moves the
  // entries, so pointers taken earlier are invalid afterwards.
  return &s.table[s.table.size() - kGrowEntries];
}

void TableClear() {
  ReadLogState& s = S();
  s.table.clear();
  s.table.resize(kInitialEntries);
  s.row = -1;
}

}  // namespace

void ReadLogFolderSet(const std::filesystem::path& folder) {
  plat::MutexHold hold(S().mutex, kWaitMs);
  S().folder = folder;
  S().folderSet = true;
}

void ReadLogHeaderTextSet(const std::string& text) {
  plat::MutexHold hold(S().mutex, kWaitMs);
  S().headerText = text;
}

// The header doubles as the signature that ReadLogLoadBytes compares, so changing the text makes
// files written with the old one fail to load. At most 31 bytes are copied, leaving the last byte
// zero.
void ReadLogHeaderMake(uint8_t header[32]) {
  std::memset(header, 0, 32);
  const std::string& text = S().headerText.empty() ? std::string("ZGS LogData. Ver Dummy.") : S().headerText;
  std::memcpy(header, text.data(), std::min<size_t>(31, text.size()));
}

int ReadLogOpen() {
  ReadLogState& s = S();
  {
    plat::MutexHold hold(s.mutex, kWaitMs);
    if (!hold.Held()) return 0;
    TableClear();
    // Must be set before ReadLogRead, because ReadLogLoadBytes refuses to work on a closed log. A
    // missing or rejected file still counts as a successful open, with an empty table.
    s.open = true;
  }
  ReadLogRead();
  return 1;
}

int ReadLogClose(int write) {
  ReadLogState& s = S();
  int result = 1;
  // Writing comes first, while the table still exists. A failed write gives the result 0, but the
  // log is closed all the same; any value other than 1 discards the marks made since the last
  // write.
  if (write == 1 && s.open) result = ReadLogWrite();
  plat::MutexHold hold(s.mutex, kWaitMs);
  if (!hold.Held()) return 0;
  s.table.clear();
  s.open = false;
  s.row = -1;
  return result;
}

bool ReadLogIsOpen() {
  return S().open;
}

int ReadLogRead() {
  std::vector<uint8_t> file;
  if (!plat::FileReadAll(FilePath(), file)) return 0;
  return ReadLogLoadBytes(file.data(), file.size());
}

int ReadLogLoadBytes(const uint8_t* data, size_t size) {
  ReadLogState& s = S();
  plat::MutexHold hold(s.mutex, kWaitMs);
  if (!hold.Held() || !s.open) return 0;
  // Cleared before the header is checked, so a rejected file leaves an empty table, not the
  // previous contents.
  TableClear();
  uint8_t header[32];
  ReadLogHeaderMake(header);
  if (size < 32 || std::memcmp(data, header, 32) != 0) return 0;

  plat::ByteReader r(data, size);
  r.Skip(32);
  size_t n = 0;
  // The fixed part of a record is 16 bytes: three 32-bit values, the name length and 3 padding
  // bytes. Records read before a break are kept and the result is still 1.
  while (r.Remaining() >= 16) {
    const uint32_t timeLow = r.U32();
    const uint32_t timeHigh = r.U32();
    const uint32_t count = r.U32();
    const uint8_t len = r.U8();
    r.Skip(3);
    if (len == 0) break;
    // The name (L + 1 bytes, its NUL forced) and the bits must lie within the file; a count beyond the
    // cap is a damaged record.
    if (count > kReadLogMaxBits || !r.Need(static_cast<size_t>(len) + 1 + BitBytes(count))) break;
    if (n == s.table.size()) s.table.resize(s.table.size() + kGrowEntries);
    ReadLogEntry& e = s.table[n];
    r.Bytes(e.name, static_cast<size_t>(len) + 1);
    e.name[len] = '\0';
    e.timeLow = timeLow;
    e.timeHigh = timeHigh;
    e.count = count;
    e.bits.resize(BitBytes(count));
    r.Bytes(e.bits.data(), e.bits.size());
    e.used = true;
    ++n;
  }
  return 1;
}

int ReadLogWrite() {
  ReadLogState& s = S();
  std::vector<uint8_t> out;
  {
    plat::MutexHold hold(s.mutex, kWaitMs);
    if (!hold.Held() || !s.open) return 0;
    plat::ByteWriter w(out);
    uint8_t header[32];
    ReadLogHeaderMake(header);
    w.Bytes(header, 32);
    for (const ReadLogEntry& e : s.table) {
      if (!e.used) continue;
      const size_t len = std::min<size_t>(255, std::strlen(e.name));
      if (len == 0) continue;  // a name length of 0 would end the list
      w.U32(e.timeLow);
      w.U32(e.timeHigh);
      w.U32(e.count);
      w.U8(static_cast<uint8_t>(len));
      w.Zeros(3);
      w.Bytes(e.name, len);
      w.U8(0);
      w.Bytes(e.bits.data(), e.bits.size());
    }
    // A zero record ends the list: the reader finds name length 0 and stops. With a 5-byte name
    // and 20 bits, a record before it takes 16 + 6 + 3 = 25 bytes.
    w.Zeros(16);
  }
  // The bytes are already collected, so the mutex is not held during the disk access.
  return plat::FileWriteAtomic(FilePath(), out) ? 1 : 0;
}

// Selects the row for a file. The bits are kept only if both the time stamp and the count match
// the stored ones; otherwise they restart at zero, since old indices may no longer fit the changed
// file. A null name just deselects and succeeds.
int ReadLogFileEnter(const char* name, uint32_t timeLow, uint32_t timeHigh, uint32_t count) {
  ReadLogState& s = S();
  plat::MutexHold hold(s.mutex, kWaitMs);
  s.row = -1;
  // The table is only changed under the mutex: a time-out fails the selection (no row current).
  if (!hold.Held() || !s.open) return 0;
  if (!name) return 1;
  char cut[256];
  StrCopyBounded(cut, name, sizeof cut);
  if (count > kReadLogMaxBits) count = kReadLogMaxBits;

  // Used entries lie together at the front, because entries are filled in order and never freed
  // singly, so the first unused one ends the search.
  for (size_t i = 0; i < s.table.size() && s.table[i].used; ++i) {
    ReadLogEntry& e = s.table[i];
    if (!NameEqualNoCase(e.name, cut)) continue;
    s.row = static_cast<int>(i);
    if (e.count != count) {
      e.bits.assign(BitBytes(count), 0);
      e.count = count;
      e.timeLow = timeLow;
      e.timeHigh = timeHigh;
    } else if (e.timeLow != timeLow || e.timeHigh != timeHigh) {
      std::fill(e.bits.begin(), e.bits.end(), 0);
      e.timeLow = timeLow;
      e.timeHigh = timeHigh;
    }
    return 1;
  }
  ReadLogEntry* e = FreeEntry();
  std::memcpy(e->name, cut, sizeof cut);
  e->timeLow = timeLow;
  e->timeHigh = timeHigh;
  e->count = count;
  e->bits.assign(BitBytes(count), 0);
  e->used = true;
  s.row = static_cast<int>(e - s.table.data());
  return 1;
}

int ReadLogRowGet() {
  return S().row;
}

int ReadLogEntryCount() {
  int n = 0;
  for (const auto& e : S().table) n += e.used ? 1 : 0;
  return n;
}

int ReadLogTableSize() {
  return static_cast<int>(S().table.size());
}

// Without a valid row or an open log the answer is 1 (read); an index outside the row gives 0.
// Takes no mutex itself: callers that need a stable table hold it through ReadLogLock.
int ReadLogBitGet(int row, int index) {
  ReadLogState& s = S();
  if (!s.open || row < 0 || static_cast<size_t>(row) >= s.table.size()) return 1;
  const ReadLogEntry& e = s.table[row];
  if (!e.used || index < 0 || static_cast<uint32_t>(index) >= e.count) return 0;
  return (e.bits[static_cast<size_t>(index) / 8] >> (index % 8)) & 1;
}

// Returns the bit's state before the call, so 0 for a valid index means it was marked just now.
// Index 10 lies in byte 1 under mask 4.
int ReadLogMark(int row, int index) {
  ReadLogState& s = S();
  if (!s.open || row < 0 || static_cast<size_t>(row) >= s.table.size()) return 1;
  ReadLogEntry& e = s.table[row];
  if (!e.used || index < 0 || static_cast<uint32_t>(index) >= e.count) return 0;
  uint8_t& byte = e.bits[static_cast<size_t>(index) / 8];
  const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
  if (byte & bit) return 1;
  byte |= bit;
  return 0;
}

uint32_t ReadLogLock() {
  return S().mutex.Wait(kWaitMs);
}
// Takes the value that ReadLogLock returned, so that a wait that timed out does not release a
// mutex the caller never got.
void ReadLogUnlock(uint32_t waitResult) {
  if (waitResult == plat::kWaitDone) S().mutex.Release();
}

// Only stores the values; the input flags and the window learn of a change at the next
// SkipStateUpdate.
void ReadLogCurrentSet(int read, int notification) {
  S().currentRead = read ? 1 : 0;
  S().notification = notification ? 1 : 0;
}
int ReadLogCurrentRead() {
  return S().currentRead.load();
}
int ReadLogCurrentNotification() {
  return S().notification.load();
}

int SkipModeGet() {
  return S().skipMode;
}
int SkipStopAtUnreadGet() {
  return S().stopAtUnread;
}
int SkipReadAdvanceGet() {
  return S().readAdvance;
}

namespace {
// Sets one switch, chosen by member pointer, and returns its old value. The mutex is dropped
// before SkipStateUpdate, which takes it itself.
int SwitchSet(plat::Window* window, int ReadLogState::*field, int on) {
  int old;
  {
    plat::MutexHold hold(S().mutex, kWaitMs);
    old = S().*field;
    S().*field = on ? 1 : 0;
  }
  SkipStateUpdate(window);
  return old;
}
}  // namespace

int SkipModeSet(plat::Window* window, int on) {
  return SwitchSet(window, &ReadLogState::skipMode, on);
}
int SkipStopAtUnreadSet(plat::Window* window, int on) {
  return SwitchSet(window, &ReadLogState::stopAtUnread, on);
}
int SkipReadAdvanceSet(plat::Window* window, int on) {
  return SwitchSet(window, &ReadLogState::readAdvance, on);
}

int SkipModeActive() {
  ReadLogState& s = S();
  return (s.skipMode && (!s.stopAtUnread || s.currentRead.load())) ? 1 : 0;
}

// Refreshes both input flags on every call, but returns a command only when the permission
// changed. With skip mode and stop-at-unread on, read 0 gives halted and allowed 0; when read
// becomes 1, allowed turns 1 and 1300 is returned once. Caller holds the mutex.
uint32_t SkipStateDecide() {
  ReadLogState& s = S();
  InputFlags& f = Input();
  const int read = s.currentRead.load();
  int allowed = 0;
  bool halted = false, skipping = false;
  if (s.skipMode) {
    if (read)
      skipping = s.readAdvance != 0;
    else
      halted = s.stopAtUnread != 0;
    allowed = s.stopAtUnread ? read : 1;
  }
  f.haltedAtUnread = halted;
  f.skippingRead = skipping;
  if (allowed == s.lastNotice) return 0;
  s.lastNotice = allowed;
  return allowed ? kCmdSkipAllowed : kCmdSkipForbidden;
}

void SkipNoticeSend(plat::Window* window, uint32_t command) {
  if (command != 0 && window && !Engine().quit.load()) window->Send(plat::Msg::Command, command, 0);
}

void SkipStateUpdate(plat::Window* window) {
  uint32_t command = 0;
  {
    plat::MutexHold hold(S().mutex, kWaitMs);
    // On a time-out both flags are cleared and lastNotice stays as it was, so a later update can
    // still report the change.
    if (!hold.Held()) {
      Input().haltedAtUnread = false;
      Input().skippingRead = false;
      return;
    }
    command = SkipStateDecide();
  }
  // Sent after the mutex is released: the window thread takes it too.
  SkipNoticeSend(window, command);
}

int SkipNoticeGet() {
  return S().lastNotice;
}
// Changes the remembered value without sending anything; the next SkipStateDecide compares against
// it.
void SkipNoticeSet(int allowed) {
  plat::MutexHold hold(S().mutex, kWaitMs);
  S().lastNotice = allowed ? 1 : 0;
}

void ReadLogStateReset() {
  ReadLogState& s = S();
  plat::MutexHold hold(s.mutex, kWaitMs);
  s.table.clear();
  s.open = false;
  s.row = -1;
  s.skipMode = 0;
  s.stopAtUnread = 0;
  s.readAdvance = 0;
  s.lastNotice = 0;
  s.currentRead = 0;
  s.notification = 0;
  s.headerText.clear();
  s.folderSet = false;
  s.folder.clear();
}

}  // namespace zek
