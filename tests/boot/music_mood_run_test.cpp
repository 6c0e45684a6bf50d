// The music follows the scene's mood: the whole program headless on the demo data with
// tools/demo/scripts/keys_mouse_play.txt (walk, jump, dash, the fight to the monster's death). The
// demo's battle row raises the field piece's second track by the leader's speed (the mood factor
// SPD1, balance row BGM_AV_FACTOR_SPD1); the frame hook reads the factor the scene computed and
// the volume the music last asked of that track's stream.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_services.h"
#include "sound/sound_area.h"
#include "sound/sound_engine.h"

namespace music_mood_run_test {
namespace {

const std::string kPlay = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/keys_mouse_play.txt";
constexpr int32_t kFrames = 1300;

struct Sample {
  int32_t frame;
  float speed;        // the scene's SPD1 factor
  float trackVolume;  // the volume last asked of the second track's stream, -1 while it is idle
};
std::vector<Sample>& Samples() {
  static std::vector<Sample> samples;
  return samples;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameScene* scene = root && root->game ? root->game->scene : nullptr;
  CSound* sound = root ? &root->sound : nullptr;
  if (!scene || !sound) return;
  // The field piece's second track is stream channel 1 of the music's current bank.
  const int32_t channel = 1 + 8 * GetSoundArea().musicChannelGroup;
  const CSoundStream& s = sound->streams[channel];
  Samples().push_back({frame, SceneServices(scene).moods[0], s.kind != kStreamNone ? s.fadeTarget : -1.0f});
}

class MusicMoodRun : public BootRun {};

TEST_F(MusicMoodRun, TheBattleTrackRisesWithTheLeadersSpeed) {
  PlayTheLogo();
  StateOnly();
  Samples().clear();
  SetBootFrameHook(OnFrame);
  int result = -1;
  const std::string out = CaptureStdout([&] {
    result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                           "--input-script", kPlay});
  });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(result, 0) << out;
  // While the battle row plays (the calm row asks 0 of the track): the asked volume moves with
  // the speed factor, from the row's 100 up to 160 at the speed the balance row names whole (0.15).
  std::vector<Sample> battle;
  for (const Sample& s : Samples())
    if (s.trackVolume > 0.5f) battle.push_back(s);
  ASSERT_GE(battle.size(), 200u) << "the battle row played for " << battle.size() << " frames";
  float low = 10.0f, high = 0.0f;
  for (const Sample& s : battle) low = std::min(low, s.trackVolume), high = std::max(high, s.trackVolume);
  EXPECT_GE(low, 0.99f);
  EXPECT_GT(high, 1.2f) << "the track never rose over the row's volume";
  EXPECT_LE(high, 1.61f);
  // The faster half of the battle's frames hears the track louder than the slower half.
  std::vector<Sample> bySpeed = battle;
  std::sort(bySpeed.begin(), bySpeed.end(), [](const Sample& a, const Sample& b) { return a.speed < b.speed; });
  double slow = 0.0, fast = 0.0;
  const size_t half = bySpeed.size() / 2;
  for (size_t i = 0; i < half; ++i) slow += bySpeed[i].trackVolume, fast += bySpeed[bySpeed.size() - 1 - i].trackVolume;
  EXPECT_GT(fast / half, slow / half + 0.05) << "slow " << slow / half << ", fast " << fast / half;
}

// The enemy and villager factors count the live characters: the frame hook recounts as the
// scene's mood step does (the count words kept as they were) along the same play.
struct Count {
  int32_t frame;
  int32_t enemies;
  int32_t npcs;
};
std::vector<Count>& Counts() {
  static std::vector<Count> counts;
  return counts;
}

void OnCountFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameScene* scene = root && root->game ? root->game->scene : nullptr;
  if (!scene || !root->game->objects->leader || !GetSceneServiceHooks().countChrs) return;
  const int32_t kept[2] = {scene->chrCountWords[0], scene->chrCountWords[1]};
  int32_t enemies = 0, npcs = 0;
  GetSceneServiceHooks().countChrs(scene, &enemies, &npcs);
  scene->chrCountWords[0] = kept[0];
  scene->chrCountWords[1] = kept[1];
  Counts().push_back({frame, enemies, npcs});
}

TEST_F(MusicMoodRun, TheRecountSeesTheVillagerNearAndTheMonsterInBattle) {
  PlayTheLogo();
  StateOnly();
  Counts().clear();
  SetBootFrameHook(OnCountFrame);
  int result = -1;
  const std::string out = CaptureStdout([&] {
    result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", std::to_string(kFrames),
                           "--input-script", kPlay});
  });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(result, 0) << out;
  ASSERT_FALSE(Counts().empty());
  // The play stays within reach of the villager; the monster counts while it lives.
  std::string seen;
  int32_t fighting = 0, villager = 0, later = 0;
  for (const Count& c : Counts()) {
    if (c.frame % 100 == 0)
      seen += std::to_string(c.frame) + ":" + std::to_string(c.enemies) + "/" + std::to_string(c.npcs) + " ";
    if (c.frame < 50) continue;
    ++later;
    fighting += c.enemies > 0 ? 1 : 0;
    villager += c.npcs == 1 ? 1 : 0;
  }
  EXPECT_EQ(villager, later) << seen;
  EXPECT_GT(fighting, 0) << seen;
  // Once the monster has died nothing is in battle.
  EXPECT_EQ(Counts().back().enemies, 0) << seen;
}

}  // namespace
}  // namespace music_mood_run_test
