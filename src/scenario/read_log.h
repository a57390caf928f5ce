// The read-log: for every scenario file ever run, one bit per instruction that ran successfully, kept in
// "KSXASAV.LOG" in the settings folder; and the skip-mode switches and state that use it.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plat {
class Window;
}

namespace zek {

/// The file's name in the settings folder.
inline constexpr const char* kReadLogFileName = "KSXASAV.LOG";
/// Bit arrays are capped at this many instructions (the rest count as unread and are never marked).
inline constexpr uint32_t kReadLogMaxBits = 1u << 26;

/// Where the read-log lives (the settings folder). Default: the user's configuration folder.
void ReadLogFolderSet(const std::filesystem::path& folder);
/// The header text from the game's configuration (empty: "ZGS LogData. Ver Dummy.").
void ReadLogHeaderTextSet(const std::string& text);
/// The 32-byte header: the header text cut to 31 bytes, zero-padded.
void ReadLogHeaderMake(uint8_t header[32]);

/// Frees any table without writing, makes an empty table of 50 entries and reads the file. 1, or 0 when
/// no table could be made.
int ReadLogOpen();
/// Writes the file when `write` is 1 (answering the write's result; else 1), then frees the table.
int ReadLogClose(int write);
/// Reads the file into an emptied table. 0 when it cannot be read or its header is foreign (the table
/// stays empty); 1 otherwise, keeping the entries before a truncated one.
int ReadLogRead();
/// The same from the file's bytes (an open table is required).
int ReadLogLoadBytes(const uint8_t* data, size_t size);
/// Writes the whole file (crash-safe replace). 1 or 0.
int ReadLogWrite();
/// True while a table exists.
bool ReadLogIsOpen();

/// Selects (or makes) the entry of a file that became current; with `name` nullptr the run left its
/// files and no row is current. A changed instruction count gives a fresh array, a changed file time
/// clears the bits. 1, or 0 when there is no table or no memory.
int ReadLogFileEnter(const char* name, uint32_t timeLow, uint32_t timeHigh, uint32_t count);
/// The current row (-1 when none).
int ReadLogRowGet();
/// Number of entries in use and their size (tests).
int ReadLogEntryCount();
int ReadLogTableSize();

/// Whether instruction `index` of `row` has run: 1 without a table or for a bad row, 0 without bits or
/// past the bit count.
int ReadLogBitGet(int row, int index);
/// Marks instruction `index` of `row` read: 1 when it was set already (or no table / bad row), else 0
/// after setting it (0 also when it cannot be marked).
int ReadLogMark(int row, int index);

/// The read-log mutex (100 ms): guards the table and the skip state. Answers the wait result.
uint32_t ReadLogLock();
/// Releases what ReadLogLock took (nothing after a time-out).
void ReadLogUnlock(uint32_t waitResult);

/// The flags the command callback sets for the instruction about to run: whether it has been read
/// before, and whether the call is a host notification rather than an instruction.
void ReadLogCurrentSet(int read, int notification);
int ReadLogCurrentRead();
int ReadLogCurrentNotification();

/// Skip switches (0 or 1).
int SkipModeGet();
int SkipStopAtUnreadGet();
int SkipReadAdvanceGet();
/// Each stores 0 or 1, recomputes the skip state and answers the previous value.
int SkipModeSet(plat::Window* window, int on);
int SkipStopAtUnreadSet(plat::Window* window, int on);
int SkipReadAdvanceSet(plat::Window* window, int on);
/// 1 when skip mode is on and (stop at unread is off, or the current instruction has been read).
int SkipModeActive();
/// Recomputes halted-at-unread and skipping-read for the current instruction and, when whether skipping
/// is allowed changed, sends menu command 1300 (allowed) or 1301 to `window` (not while quitting). The
/// decision is made under the read-log mutex; the command is sent after it is released.
void SkipStateUpdate(plat::Window* window);
/// The decision of SkipStateUpdate for a caller that holds the read-log mutex: sets the state flags and
/// answers the menu command to send (1300 or 1301), or 0 when the notice did not change.
uint32_t SkipStateDecide();
/// Sends a command that SkipStateDecide answered (nothing for 0, without a window or while quitting).
/// Call it after releasing the read-log mutex.
void SkipNoticeSend(plat::Window* window, uint32_t command);
/// The last skip-allowed notice sent (0 or 1), and setting it without sending (run preparation).
int SkipNoticeGet();
void SkipNoticeSet(int allowed);

/// Frees the table and clears every switch and flag of this module (host start-up and tests).
void ReadLogStateReset();

}  // namespace zek
