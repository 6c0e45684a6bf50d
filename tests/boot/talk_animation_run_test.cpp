// A talk's event-animation code in velmarch moves its speaker: along
// tools/demo/scripts/keys_mouse_play.txt the villager greets the leader; afterwards his object-set
// row is given an event animation (the demo's rows have none) and a window of his types "#7A",
// which starts the entry's body motion on him.
#include <string>

#include "boot/root_record.h"
#include "boot_fixture.h"
#include "chara/char_mgr.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/talk_window.h"
#include "table/object_set.h"

namespace talk_animation_run_test {
namespace {

const std::string kPlay = std::string(VELMARCH_SOURCE_DIR) + "/tools/demo/scripts/keys_mouse_play.txt";

struct Drive {
  CCharMgr* speaker = nullptr;
  int32_t motion = -1;     // the entry's body motion
  int32_t before = -1;     // the speaker's motion as the window opened
  bool played = false;     // the speaker took the entry's motion after the window opened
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
  if (!scene) return;
  Drive& d = D();
  if (!d.speaker && scene->talkWindows[2].active)
    d.speaker = dynamic_cast<CCharMgr*>(static_cast<SceneObject*>(scene->talkWindows[2].speaker));
  if (frame == 120 && d.speaker) {
    ObjectSetTable* table = game->objectSets.get();
    const int32_t row = d.speaker->m_objSetIndex;
    const ObjectSetRow* r = ObjectSetRowAt(table, row);
    if (!r || r->motionSetCount < 2 || !CreateEvAniSet(table, row, 1)) return;
    d.before = d.speaker->m_anim[0].currentMotion;
    d.motion = (d.before + 1 + r->motionSetCount) % r->motionSetCount;
    r->evAni[0] = SEvAniSet{7, {d.motion, -1, -1, -1, -1}};
    TalkWindowSetSpeakerText(&scene->talkWindows[3], d.speaker, "#7AWell met.", nullptr, nullptr);
  } else if (frame > 120 && d.motion >= 0 && d.speaker->m_anim[0].currentMotion == d.motion) {
    d.played = true;
  }
}

class TalkAnimationRun : public BootRun {};

TEST_F(TalkAnimationRun, TheEventAnimationCodeStartsTheSpeakersMotion) {
  UseSmallPicture();
  StateOnly();
  D() = Drive{};
  SetBootFrameHook(OnFrame);
  int result = -1;
  const std::string out = CaptureStdout([&] {
    result = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "170", "--input-script", kPlay});
  });
  SetBootFrameHook(nullptr);
  ASSERT_EQ(result, 0) << out;
  ASSERT_NE(D().speaker, nullptr) << "the villager's greeting named no speaker";
  ASSERT_GE(D().motion, 0) << "the villager's row has fewer than two motions";
  EXPECT_NE(D().motion, D().before);
  EXPECT_TRUE(D().played);
}

}  // namespace
}  // namespace talk_animation_run_test
