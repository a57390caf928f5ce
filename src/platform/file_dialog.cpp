// The file-open dialog: the listing, the headless script and the desktop ImGui list.
#include "platform/file_dialog.h"

#include <imgui.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/dialog_internal.h"
#include "platform/text.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// Lets one file be picked from a folder tree, by the player or by a script. On the desktop,
// FileDialogRun goes to the main thread, where DesktopRun fills an Open, publishes it through
// g_open and loops until FileDialogDraw, called inside the window's frame, marks it done.
// Otherwise it takes the next answer from Script, whose mutex guards the queue and the log. Both
// ways rely on FileDialogList for what may be chosen. g_open has no lock and must be used on the
// main thread only.
struct Script {
  std::mutex m;
  std::deque<std::optional<fs::path>> answers;
  std::vector<FileDialogSpec> log;
};
// The static is built on the first call, which C++ makes safe even when several threads arrive at
// once.
Script& S() {
  static Script s;
  return s;
}

// Both sides include the dot: ".EX2" matches "a.ex2", while "EX2" matches nothing.
bool ExtensionIs(const fs::path& p, const std::string& ext) {
  const std::string e = p.extension().string();
  if (e.size() != ext.size()) return false;
  for (size_t i = 0; i < e.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(e[i])) != std::tolower(static_cast<unsigned char>(ext[i])))
      return false;
  return true;
}

// The desktop dialog open on the main thread.
struct Open {
  // This points at the caller's spec, which stays alive because the caller waits for the dialog.
  const FileDialogSpec* spec = nullptr;
  std::vector<fs::path> files;
  std::vector<std::string> labels;  // UTF-8
  // An index into both files and labels, which share one order; -1 means no row is selected.
  int selected = -1;
  bool done = false;
  // Set together with done on acceptance. Done alone means cancelled.
  bool chosen = false;
};
Open* g_open = nullptr;

FileDialogResult DesktopRun(const FileDialogSpec& spec, fs::path* chosen) {
  if (!detail::DesktopImguiFor(spec.owner)) return FileDialogResult::Unavailable;
  Open o;
  o.spec = &spec;
  o.files = FileDialogList(spec.folder, spec.extension);
  std::string texts = SjisToUtf8(spec.titleSjis) + SjisToUtf8(spec.filterSjis);
  const std::string suggested = SjisToUtf8(spec.suggestedSjis);
  for (size_t i = 0; i < o.files.size(); ++i) {
    o.labels.push_back(o.files[i].generic_string());
    texts += o.labels.back();
    // Only the stem is compared, without folder or extension: "MAP1.DAT" selects "sub/MAP1.EX2".
    // The first match in sorted order wins.
    if (!suggested.empty() && o.selected < 0 &&
        o.files[i].stem().string() == fs::path(suggested).stem().string())
      o.selected = static_cast<int>(i);
  }
  detail::DesktopGlyphsEnsure(texts);
  g_open = &o;
  detail::DesktopImguiRedraw();
  RunModalLoop([&] { return o.done || detail::DesktopImguiGone(); }, 5);
  // `o` lives on this stack frame, so the pointer must be cleared before returning or the next
  // frame would draw a dead object.
  g_open = nullptr;
  detail::DesktopImguiRedraw();
  // A row may be selected when the player cancels, so the selection alone does not count as a
  // choice.
  if (!o.chosen || o.selected < 0) return FileDialogResult::Cancelled;
  *chosen = spec.folder / o.files[static_cast<size_t>(o.selected)];
  return FileDialogResult::Chosen;
}

}  // namespace

// Errors are not reported: a missing folder gives an empty list, and a failure on the way ends the
// walk with what was found so far.
std::vector<fs::path> FileDialogList(const fs::path& folder, const std::string& extension) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->is_symlink(ec)) {  // links could lead out of the tree
      if (it->is_directory(ec)) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && ExtensionIs(it->path(), extension))
      out.push_back(fs::relative(it->path(), folder, ec));
  }
  // Directory order is unspecified; sorting makes the list, and the row preselected from it,
  // repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

FileDialogResult FileDialogRun(const FileDialogSpec& spec, fs::path* chosen) {
  if (BackendGet() == Backend::Desktop) {
    FileDialogResult r = FileDialogResult::Unavailable;
    // The lambda below writes the local `r` by reference, so the hand-over has to finish before
    // this function returns.
    if (IsMainThread())
      r = DesktopRun(spec, chosen);
    else
      detail::MainThreadCall([&] { r = DesktopRun(spec, chosen); });
    return r;
  }
  std::optional<fs::path> answer;
  {
    Script& s = S();
    std::lock_guard lk(s.m);
    // The request is logged before an answer is looked for, so a dialog without a scripted answer
    // shows up too.
    s.log.push_back(spec);
    if (s.answers.empty()) return FileDialogResult::Unavailable;
    answer = s.answers.front();
    s.answers.pop_front();
  }
  if (!answer) return FileDialogResult::Cancelled;
  // Only a listed file can be chosen: nothing outside the tree, nothing of another kind.
  const std::vector<fs::path> files = FileDialogList(spec.folder, spec.extension);
  // Normalising turns "./sub/a.ex2" into "sub/a.ex2", the form the list uses; a path starting with
  // ".." matches no entry.
  if (std::find(files.begin(), files.end(), answer->lexically_normal()) == files.end())
    return FileDialogResult::Cancelled;
  *chosen = spec.folder / answer->lexically_normal();
  return FileDialogResult::Chosen;
}

void FileDialogScriptPush(std::optional<fs::path> answer) {
  Script& s = S();
  std::lock_guard lk(s.m);
  s.answers.push_back(std::move(answer));
}

void FileDialogScriptClear() {
  Script& s = S();
  std::lock_guard lk(s.m);
  s.answers.clear();
}

std::vector<FileDialogSpec> FileDialogLogTake() {
  Script& s = S();
  std::lock_guard lk(s.m);
  std::vector<FileDialogSpec> out;
  out.swap(s.log);
  return out;
}

namespace detail {

bool FileDialogActive() {
  return g_open != nullptr;
}

void FileDialogDraw() {
  Open* o = g_open;
  if (!o) return;
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  // The window keeps 40 pixels free on a small display: a width of 400 gives 360, not 520.
  ImGui::SetNextWindowSize(
      ImVec2(std::min(520.0f, io.DisplaySize.x - 40), std::min(380.0f, io.DisplaySize.y - 40)),
      ImGuiCond_Appearing);
  const std::string title = SjisToUtf8(o->spec->titleSjis) + "##filedialog";
  bool open = true;
  if (ImGui::Begin(title.c_str(), &open, ImGuiWindowFlags_NoCollapse)) {
    ImGui::TextUnformatted(SjisToUtf8(o->spec->filterSjis).c_str());
    if (ImGui::BeginListBox("##files", ImVec2(-1, -ImGui::GetFrameHeightWithSpacing() - 4))) {
      for (size_t i = 0; i < o->labels.size(); ++i) {
        const bool sel = o->selected == static_cast<int>(i);
        if (ImGui::Selectable(o->labels[i].c_str(), sel, ImGuiSelectableFlags_AllowDoubleClick)) {
          o->selected = static_cast<int>(i);
          if (ImGui::IsMouseDoubleClicked(0)) o->chosen = o->done = true;
        }
      }
      ImGui::EndListBox();
    }
    // With no row selected OK cannot be pressed, so `chosen` is never set without a valid index.
    ImGui::BeginDisabled(o->selected < 0);
    if (ImGui::Button("OK", ImVec2(88, 0))) o->chosen = o->done = true;
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(88, 0))) o->done = true;
  }
  // ImGui wants End after every Begin, even when Begin returned false.
  ImGui::End();
  if (!open) o->done = true;
}

}  // namespace detail

}  // namespace plat
