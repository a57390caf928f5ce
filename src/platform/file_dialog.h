// The file-open dialog: the files of one folder tree with a given extension, listed in the window (an
// ImGui list on the desktop; scripted answers headless). Callable from any thread; the caller waits.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat {

class Window;

struct FileDialogSpec {
  Window* owner = nullptr;
  std::string titleSjis;         // the caption
  std::string filterSjis;        // the filter's description, shown above the list
  std::filesystem::path folder;  // the tree listed; nothing outside it can be chosen
  std::string extension;         // only files with it (any case), e.g. ".EX2"
  std::string suggestedSjis;     // the name offered first (relative to `folder`; may be empty)
};

enum class FileDialogResult {
  Chosen,       // a file was chosen
  Cancelled,    // the player closed the dialog without one
  Unavailable,  // no dialog can be shown (headless without a scripted answer)
};

/// Runs the dialog; on Chosen `chosen` is an existing file inside the folder tree.
FileDialogResult FileDialogRun(const FileDialogSpec& spec, std::filesystem::path* chosen);

/// The files the dialog lists: regular files under `folder` (any depth) with `extension`, as paths
/// relative to the folder, sorted.
std::vector<std::filesystem::path> FileDialogList(const std::filesystem::path& folder,
                                                  const std::string& extension);

/// Headless: the next dialog answers with this file (relative to the dialog's folder; must be listed) or,
/// with nullopt, is cancelled. Answers are taken in order. Any thread.
void FileDialogScriptPush(std::optional<std::filesystem::path> answer);
void FileDialogScriptClear();
/// Headless: the dialogs run so far (their titles and suggestions, in order); taking them clears the log.
std::vector<FileDialogSpec> FileDialogLogTake();

namespace detail {
/// Desktop: whether a dialog is open, and its drawing inside the window's ImGui frame (main thread).
bool FileDialogActive();
void FileDialogDraw();
}  // namespace detail

}  // namespace plat
