#include <cstring>

#include "chara/map_query.h"
#include "field/field_map.h"
#include "model/node.h"
#include "model/node_anim.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "player/camera_internal.h"
#include "player/player_area.h"

using namespace camdetail;

namespace {

bool DefaultRay(GameScene* scene, const Vec4* start, const Vec4* move, uint32_t mask, Vec4* hitPos, Vec4* hitNormal,
                float* tilt) {
  if (!scene) return false;
  Vec4 pos{}, normal{};
  CNode* mesh = nullptr;
  if (MapRayTest(scene, nullptr, start, move, &pos, &normal, mask, &mesh) == 0) return false;
  if (hitPos) *hitPos = pos;
  if (hitNormal) *hitNormal = normal;
  if (tilt) *tilt = mesh ? SurfaceTiltPercent(mesh->m_name) : -1.0f;
  return true;
}

bool DefaultSphere(GameScene* scene, const Vec4* centre, float radius, uint32_t mask, Vec4* hitPos) {
  if (!scene) return false;
  Vec4 pos{}, normal{};
  if (MapSphereTest(scene, nullptr, centre, radius, &pos, mask, &normal) == 0) return false;
  if (hitPos) *hitPos = pos;
  return true;
}

void DefaultInput(GameScene* scene, CameraInputState* out) {
  (void)scene;
  *out = CameraInputState{};
  if (const PadBindings* b = GetGamePadBindings()) {
    out->rightX = GetRightStickX(*b);
    out->rightY = GetRightStickY(*b);
    out->leftX = GetLeftStickX(*b);
    out->leftY = GetLeftStickY(*b);
    for (int32_t i = 0; i < 4; ++i) out->actions[i] = IsPadHeld(*b, 8 + i, 0) != 0;
  }
  if (const MouseInput* m = GetMouseInput()) {
    const int32_t dx = m->current.x - m->previous.x;
    const int32_t dy = m->current.y - m->previous.y;
    if (m->pointerMode == 0 && (dx != 0 || dy != 0)) {
      out->mouseMoved = true;
      out->mouseDx = static_cast<float>(dx);
      out->mouseDy = static_cast<float>(dy);
    }
  }
}

bool DefaultNodePosition(CNode* node, Vec4* out) {
  if (!node) return false;
  MatrixGetTranslation(&node->m_worldmatrix, out);
  return true;
}

// An event camera's rail is the node's position track: its keys hold the points as they stand.
const CKeyTrack* PositionTrack(const CNode* node) {
  return node && node->m_animat && node->m_animat->tracks[kTrackPos].count > 0 ? &node->m_animat->tracks[kTrackPos]
                                                                             : nullptr;
}

int32_t DefaultTrackKeys(CNode* node) {
  const CKeyTrack* track = PositionTrack(node);
  return track ? track->count : 0;
}

bool DefaultTrackKey(CNode* node, int32_t i, float* frame, Vec4* position) {
  const CKeyTrack* track = PositionTrack(node);
  if (!track || i < 0 || i >= track->count) return false;
  *frame = static_cast<float>(track->keys[i].frame);
  *position = track->keys[i].value;
  return true;
}

bool DefaultTrackAt(CNode* node, float time, Vec4* position) {
  const CKeyTrack* track = PositionTrack(node);
  if (!track) return false;
  track->SampleChannel(time, position, false, false, nullptr);
  return true;
}

CNode* DefaultFindMapNode(GameScene* scene, const char* name, bool prefix) {
  if (!scene || !scene->fieldMap || !SceneFieldMap(scene)->mainModel || !name || !*name) return nullptr;
  int32_t counter = 0;
  CNode* root = SceneFieldMap(scene)->mainModel;
  return prefix ? root->FindNodePrefix(name, &counter) : root->FindNode(name, &counter);
}

CameraHooks Defaults() {
  CameraHooks h;
  h.rayTest = DefaultRay;
  h.sphereTest = DefaultSphere;
  h.readInput = DefaultInput;
  h.nodePosition = DefaultNodePosition;
  h.findMapNode = DefaultFindMapNode;
  h.trackKeys = DefaultTrackKeys;
  h.trackKey = DefaultTrackKey;
  h.trackAt = DefaultTrackAt;
  return h;
}

}  // namespace

CameraHooks CameraHookDefaults() { return Defaults(); }

float SurfaceTiltPercent(const char* meshName) {
  if (!meshName) return -1.0f;
  // The number that follows the first slope tag ("SK_60" is 60 %); the name is bounded by the
  // node's name field, so a missing terminator cannot run past it.
  const size_t n = ::strnlen(meshName, kNodeNameBytes);
  for (size_t i = 0; i + 3 <= n; ++i) {
    if (meshName[i] != 'S' || meshName[i + 1] != 'K' || meshName[i + 2] != '_') continue;
    float percent = 0.0f;
    size_t j = i + 3;
    if (j >= n || meshName[j] < '0' || meshName[j] > '9') return -1.0f;
    for (; j < n && meshName[j] >= '0' && meshName[j] <= '9' && percent < 1000.0f; ++j)
      percent = percent * 10.0f + static_cast<float>(meshName[j] - '0');
    return percent;
  }
  return -1.0f;
}
CameraHooks& GetCameraHooks() { return GetPlayerArea().cameraHooks; }
void ResetCameraHooks() { GetPlayerArea().cameraHooks = Defaults(); }

namespace camdetail {

bool Ray(SceneCamera* cam, const Vec4& start, const Vec4& move, uint32_t mask, Vec4* hit, Vec4* normal, float* tilt) {
  const CameraHooks& h = GetCameraHooks();
  if (!h.rayTest) return false;
  Vec4 p{}, n{};
  float t = -1.0f;
  if (!h.rayTest(cam->scene, &start, &move, mask, &p, &n, &t)) return false;
  if (hit) *hit = p;
  if (normal) *normal = n;
  if (tilt) *tilt = t;
  return true;
}

bool Sphere(SceneCamera* cam, const Vec4& centre, float radius, uint32_t mask, Vec4* hit) {
  const CameraHooks& h = GetCameraHooks();
  if (!h.sphereTest) return false;
  Vec4 p{};
  if (!h.sphereTest(cam->scene, &centre, radius, mask, &p)) return false;
  if (hit) *hit = p;
  return true;
}

}  // namespace camdetail
