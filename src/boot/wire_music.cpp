#include "boot/wire_music.h"

#include "boot/boot_area.h"
#include "boot/root_record.h"
#include "game/bgm_player.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/file.h"
#include "libmisc/paths.h"
#include "sound/sound_area.h"
#include "table/balance.h"

namespace {

GameContext* MusicGameContext() {
  RootRecord* root = GetBootArea().root.load();
  return root ? root->game : nullptr;
}

bool OpensForReading(const char* path) {
  FileRecord record{};
  if (FileOpen(&record, path, "rb") <= 0) return false;
  FileClose(&record);
  return true;
}

}  // namespace

void BindGameMusic(RootRecord* root) {
  GameContext* game = root ? root->game : nullptr;
  if (!game) return;
  // The named game states, the scene's music parameters and the chatter lines come with the
  // game-state flags: until then no state is active and no parameter moves.
  BgmWorld& world = GetBootArea().musicWorld;
  world.hasScene = [] { return MusicGameContext() && MusicGameContext()->scene; };
  world.gameFlag = [](int32_t n) { return MusicGameContext() ? GetFlag(MusicGameContext(), n) : 0; };
  world.balanceValue = [](int32_t row, int32_t column) { return GetBalanceValue(row, column); };
  world.fileOpens = OpensForReading;
  world.dataRoot = GetPathState()->rootFolder;
  BindBgmEngine(game->bgmPlayer.get(), &root->sound, &GetSoundArea().musicChannelGroup, &world);
}
