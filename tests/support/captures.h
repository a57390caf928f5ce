// The headless boxes and dialogs with no scripted answers, and what a test reads back from the boxes and
// the transcript: box texts and the run lines.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/msgbox.h"
#include "platform/transcript.h"
#include "platform/window.h"

namespace testsup {

/// The headless back end with no scripted dialog or box answers and an empty box log.
inline void HeadlessDialogsFresh() {
  plat::BackendInit(true);
  plat::DialogScriptsClear();
  plat::BoxScriptClear();
  plat::BoxLogTake();
}

/// The texts of the boxes shown since the last call (Shift-JIS).
inline std::vector<std::string> BoxTexts() {
  std::vector<std::string> out;
  for (const plat::BoxRecord& b : plat::BoxLogTake()) out.push_back(b.textSjis);
  return out;
}

/// The first lines of the boxes shown since the last call.
inline std::vector<std::string> BoxFirstLines() {
  std::vector<std::string> out;
  for (const plat::BoxRecord& b : plat::BoxLogTake())
    out.push_back(b.textSjis.substr(0, b.textSjis.find('\n')));
  return out;
}

/// The transcript's "run ..." lines since the last take (the other lines are dropped).
inline std::vector<std::string> TranscriptRunLines() {
  std::vector<std::string> out;
  for (std::string& l : plat::TranscriptTake())
    if (l.rfind("run ", 0) == 0) out.push_back(l);
  return out;
}

}  // namespace testsup
