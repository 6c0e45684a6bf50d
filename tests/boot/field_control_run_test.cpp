// The player's field tick in velmarch, along tools/demo/scripts/keys_mouse_play.txt: the move
// input it reads is the leader's as the keys steer it, and auto-heal mode keeps a member away
// from the field at its full HP, free of conditions.
#include <cmath>
#include <string>
#include <vector>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "game/field_control.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "party/party_members.h"

namespace field_control_run_test {
namespace {

const std::string kPlay = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/keys_mouse_play.txt";

struct Drive {
  std::vector<float> idle, walking;  // |x| + |y| of the move input before the walk and during it
  int32_t away = -1;                 // the member without a character that auto-heal treats
  float awayHp = -1.0f, awayMaxHp = -1.0f;
  int32_t awayCondition = -1;
};
Drive& D() {
  static Drive d;
  return d;
}

void OnFrame(int32_t frame) {
  bootfix::StepPixels(frame);
  RootRecord* root = GetRootRecord();
  GameContext* game = root ? root->game : nullptr;
  GameScene* scene = game ? game->scene : nullptr;
  if (!scene || !game->objects->leader) return;
  if (auto input = GetFieldControlHooks().moveInput) {
    float x = 0.0f, y = 0.0f;
    input(&x, &y);
    // The play talks first (frames 37-41) and walks with S held from frame 50 to 100.
    if (frame >= 20 && frame < 36) D().idle.push_back(std::fabs(x) + std::fabs(y));
    if (frame >= 60 && frame < 100) D().walking.push_back(std::fabs(x) + std::fabs(y));
  }
  if (frame == 120) {
    for (int32_t slot = 0; slot < 20 && D().away < 0; ++slot)
      if (!PartySlotChr(game, slot)) D().away = slot;
    if (D().away < 0) return;
    LevelStatus& stored = scene->save.levelStatus[D().away];
    if (stored.maxHp < 10.0f) stored.maxHp = 100.0f;
    stored.hp = 1.0f;
    scene->save.members[D().away].conditionWords[0] = 3;
    game->gameFlags[509] = 1;
  } else if (frame == 130 && D().away >= 0) {
    D().awayHp = scene->save.levelStatus[D().away].hp;
    D().awayMaxHp = GetPartyStatusValue(scene, D().away, 1);
    D().awayCondition = scene->save.members[D().away].conditionWords[0];
    game->gameFlags[509] = 0;
  }
}

class FieldControlRun : public BootRun {};

TEST_F(FieldControlRun, TheMoveInputIsTheLeadersAndAutoHealTreatsMembersAway) {
  UseSmallPicture();
  StateOnly();
  D() = Drive{};
  SetBootFrameHook(OnFrame);
  int result = -1;
  const std::string out = CaptureStdout([&] {
    result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "140", "--input-script", kPlay});
  });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(result, 0) << out;
  ASSERT_FALSE(D().idle.empty());
  ASSERT_FALSE(D().walking.empty());
  for (float v : D().idle) EXPECT_LE(v, 0.001f);
  int32_t moving = 0;
  for (float v : D().walking) moving += v > 0.001f ? 1 : 0;
  EXPECT_GT(moving, static_cast<int32_t>(D().walking.size()) / 2);
  ASSERT_GE(D().away, 0) << "every party slot holds a character";
  EXPECT_GT(D().awayMaxHp, 1.0f);
  EXPECT_EQ(D().awayHp, D().awayMaxHp);
  EXPECT_EQ(D().awayCondition, 0);
}

}  // namespace
}  // namespace field_control_run_test
