#include "boot/wire_music.h"

#include "boot/boot_area.h"
#include "boot/root_record.h"
#include "field/field_map.h"
#include "fieldobj/state_driven.h"
#include "game/bgm_player.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_services.h"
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

GameScene* MusicScene() {
  GameContext* game = MusicGameContext();
  return game ? game->scene : nullptr;
}

// The named game states are the state-driven machines' state list.
bool StateActive(const char* name) {
  const StateDrivenSystem* system = GetStateDriven();
  if (!system || !name) return false;
  const int32_t index = FindStateIndex(&system->states, name);
  return index >= 0 && system->states.records[index].on != 0;
}

const char* CurrentMapName() {
  const GameScene* scene = MusicScene();
  const FieldScene* field = scene ? SceneField(scene) : nullptr;
  return field ? field->map.mapName : "";
}

// A chatter line plays while both of the chatter's hold counters run.
bool ChatterPlaying() {
  const GameScene* scene = MusicScene();
  return scene && scene->voiceChatter.active > 0 && scene->voiceChatter.duck > 0;
}

// The options' voice language byte: 1 reads voice lines from "voice/", any other value from
// "voice_en/".
constexpr int32_t kVoiceLanguageOption = 108;

int32_t VoiceLanguage() {
  const GameContext* game = MusicGameContext();
  return game ? game->gameOptions[kVoiceLanguageOption] : 0;
}

// A sound started by file plays while the engine reports its id.
int32_t FilePlaying(int32_t soundId, const char*) { return GetSoundArea().rootEngine.IsPlaying(soundId); }

int32_t SceneDuckMode() {
  const GameScene* scene = MusicScene();
  return scene ? scene->musicDuck : 0;
}

// The scene's mood factors, 1 to 9, that the music rows' modulations read.
float SceneMusicParameter(int32_t kind) {
  const GameScene* scene = MusicScene();
  return scene && kind >= 1 && kind <= kMoodFactors ? SceneServices(scene).moods[kind - 1] : 0.0f;
}

}  // namespace

void BindGameMusic(RootRecord* root) {
  GameContext* game = root ? root->game : nullptr;
  if (!game) return;
  BgmWorld& world = GetBootArea().musicWorld;
  world.hasScene = [] { return MusicGameContext() && MusicGameContext()->scene; };
  world.gameFlag = [](int32_t n) { return MusicGameContext() ? GetFlag(MusicGameContext(), n) : 0; };
  world.mapName = CurrentMapName;
  world.stateActive = StateActive;
  world.chatterPlaying = ChatterPlaying;
  world.duckMode = SceneDuckMode;
  world.musicParameter = SceneMusicParameter;
  world.balanceValue = [](int32_t row, int32_t column) { return GetBalanceValue(row, column); };
  world.fileOpens = OpensForReading;
  world.dataRoot = GetPathState()->rootFolder;
  BindBgmEngine(game->bgmPlayer.get(), &root->sound, &GetSoundArea().musicChannelGroup, &world);
}

void BindGameSound() {
  SoundArea& area = GetSoundArea();
  area.frontEndHooks.voiceLanguage = VoiceLanguage;
  area.frontEndHooks.chatterPlaying = ChatterPlaying;
  area.filePlaying = FilePlaying;
}
