#include "player/leader_start.h"

#include <cstring>

#include "chara/char_move.h"
#include "chara/map_query.h"
#include "field/area_change.h"
#include "field/field_area.h"
#include "field/field_queries.h"
#include "game/field_control.h"
#include "game/save_image.h"
#include "player/camera_internal.h"
#include "player/player_area.h"

using namespace camdetail;

namespace {

constexpr const char* kStepName = "PlaceLeaderAtStart";
constexpr float kDropDepth = 1.5f;

const LeaderStartHooks& Hooks() { return GetPlayerArea().leaderStart; }

void PlaceParty(GameScene* scene) {
  if (void (*place)(GameScene*) = GetSaveImageHooks().placePartyAroundLeader) place(scene);
}

// The field tick's named steps of the leader's placement, its safe ground and its falls.
void FieldStep(GameScene* scene, const char* name, float) {
  if (!name) return;
  if (std::strcmp(name, kStepName) == 0) PlaceLeaderAtStart(scene);
  else if (std::strcmp(name, "RecordSafePosition") == 0) RecordSafePosition(scene);
  else if (std::strcmp(name, "FallRecovery") == 0) FallRecovery(scene);
  else if (std::strcmp(name, "FallFadeStep") == 0) FallFadeStep(scene);
}

}  // namespace

void CameraFollowCharacter(SceneCamera* cam, CCharMgr* character) {
  if (cam->eventMode != 5) {
    cam->followedChr = character;
    HeightPoint(character, &cam->leaderPoint);
    cam->followedPoint = &cam->leaderPoint;
  }
  if (character != cam->play.followed) cam->play.snapBlend = 10.0f;
  cam->play.followed = character;
}

void PlaceLeaderAtStart(GameScene* scene) {
  if (!scene || !scene->fieldControl.warpTarget) return;
  SceneCamera* cam = SceneCameraOf(scene);
  CCharMgr* leader = Leader(cam);
  if (!leader) return;
  const float* point = scene->fieldControl.warpTarget->point;
  const float angle = point[3];
  Vec4 at = V(point[0], point[1], point[2]);
  const Vec4 down = V(0.0f, 0.0f, -kDropDepth);
  Vec4 hit{}, normal{};
  float tilt = 0.0f;
  // The surfaces the ground step lands the leader on.
  const uint32_t mask = MoveCollisionMask(leader) & ~kMapAttrCM;
  const CameraHooks& h = GetCameraHooks();
  if (h.rayTest && h.rayTest(scene, &at, &down, mask, &hit, &normal, &tilt)) at = V(hit.x, hit.y, hit.z);
  leader->SetPosV(&at);
  leader->m_yaw = leader->m_yawGoal = angle + kTwoPi;

  PlaceParty(scene);
  if (Hooks().setChrStopFlag) Hooks().setChrStopFlag(scene, kLeaderStartStopFlags);

  CameraFollowCharacter(cam, leader);
  CameraReset(cam, 0);
  CameraSnapToIdeal(cam, 1);
  CameraSetHeading(cam, -(angle + kPi));
  CameraSaveState(cam);
  CameraRecenter(cam);
}

void LeaderStartInstall() {
  GetFieldArea().areaChange.placeLeaderAtStart = PlaceLeaderAtStart;
  GetFieldControlHooks().step = FieldStep;
}
