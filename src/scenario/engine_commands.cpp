// Every command family of the engine, installed together and named together.
#include "scenario/engine_commands.h"

#include "scenario/array_commands.h"
#include "scenario/background_commands.h"
#include "scenario/bitmap_commands.h"
#include "scenario/body_commands.h"
#include "scenario/choice_commands.h"
#include "scenario/data_commands.h"
#include "scenario/message_commands.h"
#include "scenario/scenario_host.h"
#include "scenario/scn_codes.h"
#include "scenario/screen_commands.h"
#include "scenario/sound_commands.h"
#include "scenario/sprite_commands.h"
#include "scenario/system_commands.h"

namespace zek {

// Fills the engine's command table one family at a time and then gives the host the hook that
// resets the body commands' state. The install calls here and the list of name tables below cover
// the same families, so a new family has to be added in both places: with the install call alone,
// its codes would run but the assembler would not know their names.
void EngineCommandsInstall() {
  ArrayCommandsInstall();
  MessageCommandsInstall();
  ChoiceCommandsInstall();
  SystemCommandsInstall();
  DataCommandsInstall();
  SpriteCommandsInstall();
  ScreenCommandsInstall();
  BackgroundCommandsInstall();
  BodyCommandsInstall();
  BitmapCommandsInstall();
  SoundCommandsInstall();
  CommandStateResetHookSet(BodyCommandStateReset);
}

// The core instructions lead the list; they have a table here but no install call above.
std::vector<std::span<const ScnCodeInfo>> EngineCommandCodeTables() {
  return {ScnCoreCodeTable(),       ArrayCommandCodeTable(),  MessageCommandCodeTable(),
          ChoiceCommandCodeTable(), SystemCommandCodeTable(), DataCommandCodeTable(),
          SpriteCommandCodeTable(), ScreenCommandCodeTable(), BackgroundCommandCodeTable(),
          BodyCommandCodeTable(),   BitmapCommandCodeTable(), SoundCommandCodeTable()};
}

}  // namespace zek
