#include "fieldobj/gimmick_common.h"

#include <cmath>

#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "game/game_scene.h"
#include "party/party_voice.h"
#include "player/camera.h"
#include "table/object_set.h"

const char* MainMotionName(CCharMgr* c) {
  const AnimationEntry* e = GetMainMotionEntry(c, 0);
  return e ? e->name : "";
}

uint32_t ObjGroundMask(const CCharMgr* c) {
  return (c->m_flags & 0x1040u) || (c->m_flags3 & (1u << 23)) ? 1u : 11u;
}

bool GroundBelow(CCharMgr* c, uint32_t mask, float* height) {
  GameScene* scene = CurrentScene();
  const Vec4 start{c->m_pos.x, c->m_pos.y, c->m_pos.z + 0.5f, 0.0f};
  Vec4 move{0.0f, 0.0f, -10000.0f, 0.0f};
  bool found = false;
  // Each new test ends just above the last hit; the bound keeps a query that reports the same
  // point again from looping.
  for (int32_t i = 0; i < 64; ++i) {
    Vec4 hit{}, normal{};
    if (!MapRayTest(scene, c, &start, &move, &hit, &normal, mask, nullptr)) break;
    found = true;
    *height = hit.z;
    move.z = hit.z + 0.01f - start.z;
    if (!(move.z < 0.0f)) break;
  }
  return found;
}

bool SameTextNoCase(const char* a, const char* b) {
  if (!a || !b) return false;
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (!x) return true;
  }
}

bool GimmickVoice(GameScene* scene, int32_t member, int32_t situation) {
  if (auto voice = GetCharaArea().statusHooks.voice) return voice(scene, member, situation);
  return PartyVoicePlay(scene, member, situation);
}

bool ObjInViewCone(GameScene* scene, const Vec4& p) {
  if (!scene) return false;
  const SceneCamera* cam = &scene->sceneCamera;
  const Vec4 eye = *CameraEyePoint(cam);
  Vec4 dir{};
  CameraViewDirection(cam, &dir);
  const Vec4 to{p.x - eye.x, p.y - eye.y, p.z - eye.z, 0.0f};
  const float a = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  const float b = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
  if (!(a > 0.0f) || !(b > 0.0f)) return true;  // at the eye
  const float c = std::fmax(-1.0f, std::fmin(1.0f, (dir.x * to.x + dir.y * to.y + dir.z * to.z) / (a * b)));
  return std::acos(c) < 0.66667f * CameraEffectiveFOV(cam);
}
