#include "camp/camp_equip_3dchar.h"

#include <algorithm>
#include <cmath>

#include "chara/char_mgr.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "menu9/menu9_focus.h"
#include "menu9/menu9_system.h"
#include "menu9/menu_flags.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "platform/click_regions.h"
#include "platform/input.h"

namespace {

constexpr int32_t kEquipViewListGroup = 14;
constexpr float kViewRotation = -0.13089974f, kViewHeight = 0.05f, kViewZoom = 0.46785715f;
constexpr float kClockWrap = 1048576.0f, kClockDrop = 524288.0f;

// The frame a layer shows: the blended-in frame while it blends.
float ViewLayerFrame(const AnimSlot& slot) { return slot.blendLeft != 0.0f ? slot.blendFrame : slot.outputFrame; }

bool ViewMoving(const Menu9TweenChannel& c) { return c.speed >= 0.0f && c.phase < 1.0f; }

SceneObject* ViewMemberObject(int32_t member) {
  GameContext* c = Menu9Game();
  return c && member >= 0 && member <= 19 ? PartySlotChr(c, member) : nullptr;
}

CCharMgr* ViewMemberChr(int32_t member) { return dynamic_cast<CCharMgr*>(ViewMemberObject(member)); }

}  // namespace

CMenu9CampEquip3DCharObj::CMenu9CampEquip3DCharObj() {
  classId = kCampClassEquip3D;
  SetName("CampEquip3DCharObj");
  blinkCountdown = blinkInterval * 0.2f + static_cast<float>(hal::CrtRand() % 135);
  ResetView(0.0f);
  Menu9UpdateModelView(&camera, 0.0f);
}

CMenu9CampEquip3DCharObj::~CMenu9CampEquip3DCharObj() { RestoreCharacter(); }

void CMenu9CampEquip3DCharObj::ResetView(float duration) {
  Menu9TweenSet(&rotation, kViewRotation, 3, false, duration);
  Menu9TweenSet(&heightTrack, kViewHeight, 3, false, duration);
  Menu9TweenSet(&zoom, kViewZoom, 3, false, duration);
}

void CMenu9CampEquip3DCharObj::WriteTracks() {
  if (!character) return;
  AnimSlot* layers = character->m_anim;
  layers[0].outputFrame = layers[1].outputFrame = animation.current;
  layers[2].outputFrame = layers[4].outputFrame = eyeTrack.current;
  layers[3].outputFrame = mouthTrack.current;
}

void CMenu9CampEquip3DCharObj::Pose(int32_t times) {
  if (!model) return;
  for (int32_t i = 0; i < times; ++i) {
    // The field's pose of this frame marks the nodes final; without the reset they keep it.
    model->ResetColor();
    model->Animate(animation.current, 0);
    model->CalcMatrix(&modelMatrix, &camera.view);
    CNode::ResetCollision(model);
  }
}

void CMenu9CampEquip3DCharObj::SetMember(int32_t m) {
  RestoreCharacter();
  member = m;
  character = ViewMemberChr(m);
  model = character ? character->m_model : nullptr;
  if (!character) return;
  for (int32_t k = 0; k < 10; ++k) savedFrames[k] = ViewLayerFrame(character->m_anim[k]);
  savedClock = character->m_globalTime;
  savedWorld = character->m_world;
  character->m_world = IdentityMatrix;
  for (int32_t k = 0; k < 3 && k < character->m_partSet.count; ++k)
    if (CNode* part = character->m_partSet.entries[k].node) part->ClearFlags(0x20);
  character->m_partSet.current = -1;
  Menu9PlayModelMotion(&animation, character, "MOT_EQWAIT", true);
  Menu9PlayModelMotion(&eyeTrack, character, "E_WAIT", true);
  Menu9PlayModelMotion(&mouthTrack, character, "M_WAIT", true);
  if (!model) return;
  WriteTracks();
  Pose(2);
}

void CMenu9CampEquip3DCharObj::RestoreCharacter() {
  CCharMgr* chr = character;
  character = nullptr;
  model = nullptr;
  // A character the party no longer holds (a scene change let it go) is never written to; the
  // slot is compared as it stands, without reading the object it names.
  if (!chr || ViewMemberObject(member) != static_cast<SceneObject*>(chr)) return;
  for (int32_t k = 0; k < 10; ++k) chr->m_anim[k].outputFrame = std::max(savedFrames[k], 0.0f);
  chr->m_globalTime = savedClock;
  chr->m_world = savedWorld;
  if (CNode* root = chr->m_model) {
    for (int32_t i = 0; i < 2; ++i) {
      root->ResetColor();
      root->Animate(savedClock, 0);
      root->CalcMatrix(&savedWorld, nullptr);
      CNode::ResetCollision(root);
    }
  }
}

void CMenu9CampEquip3DCharObj::Refresh() {
  if ((signalBits & 0xFu) == 0) return;
  if (character) {
    model = character->m_model;
    WriteTracks();
    Pose(4);
  }
  signalBits &= ~0xFu;
}

void CMenu9CampEquip3DCharObj::HandleViewInput(float dt) {
  if (!character || !initialised || Menu9BlockedByModal(this)) return;
  const ActionBindings& actions = GetActionBindings();
  if (CheckAction(actions, kCampViewResetAction, kCheckPressed) != 0) ResetView(5.0f);
  const bool moving = ViewMoving(rotation) || ViewMoving(heightTrack) || ViewMoving(zoom);
  float tx = 0.0f, ty = 0.0f;
  float zoomDistance = zoom.current * 7.0f + 3.0f;
  const ClickRegionRegistry& registry = GetClickRegionRegistry();
  if (!moving) {
    float z = static_cast<float>(GetPadValue(5) - GetPadValue(6));
    MouseInput* mouse = GetMouseInput();
    if (z == 0.0f && mouse) {
      auto group = registry.groups.find(kEquipViewListGroup);
      const bool listScrolls = registry.enabled && group != registry.groups.end() && group->second.active;
      if (!listScrolls) z = static_cast<float>(mouse->current.wheel) * -16.0f;
    }
    zoomDistance = zoom.current * 7.0f + 3.0f;
    Menu9TweenSet(&zoom, std::clamp(zoom.current + z * 6.5359476e-5f, 0.0f, 1.0f), 3, false, 0.0f);
    tx = static_cast<float>(GetPadValue(3));
    ty = static_cast<float>(GetPadValue(4));
    if (!registry.enabled || CheckAction(actions, kCampViewLookAction, kCheckHeld) != 0) {
      if (ClickRegionAnyActive()) {
        ClickRegionDeactivateAll(true);
        MouseInputFrame();
      }
      if (mouse && tx == 0.0f) tx = static_cast<float>(mouse->current.x - mouse->previous.x) * 16.0f;
      if (mouse && ty == 0.0f) ty = static_cast<float>(mouse->current.y - mouse->previous.y) * 16.0f;
    }
  }
  const bool input = !moving;
  const float h = modelHeight, b = baseLookHeight;
  float l = heightTrack.current + ty * 0.0003937008f * dt;
  const float m = (h - b) * (0.64285713f - zoom.current) * 0.8f;
  if (b + l + m < 0.3f) l = 0.3f - b - m;
  else if (b + l + m > h + 0.3f) l = h + 0.3f - b - m;
  if (input) Menu9TweenSet(&heightTrack, l, 3, false, 0.0f);
  float look = b + l + m;
  const float k = 0.85f * h;
  const float p = look > k ? (1.0f - std::cos((look - k) / (h + 0.3f - k) * 1.5707965f)) * 0.7853985f : 0.0f;
  float a = rotation.current - tx * 0.00082456507f * dt;
  if (a > 3.141593f) a -= 6.283186f;
  else if (a < -3.141593f) a += 6.283186f;
  if (input) Menu9TweenSet(&rotation, a, 3, false, 0.0f);
  Menu9TweenSet(&camera.distance, std::min(std::max(camera.nearClip, zoomDistance), camera.farClip * 10.0f), 1, false,
                0.0f);
  look -= std::sin(p) * 0.3f;
  Menu9UpdateModelView(&camera, 0.0f);
  FrameTarget(look, true);
  Menu9TweenSet(&camera.pitch, p, 1, false, 0.0f);
}

void CMenu9CampEquip3DCharObj::OnUpdate(float dt) {
  Refresh();
  if (initialised) {
    HandleViewInput(dt);
    inputSeen = 1;
  }
  Menu9TweenStep(&rotation, dt);
  Menu9TweenStep(&heightTrack, dt);
  Menu9TweenStep(&zoom, dt);
  Menu9UpdateModelView(&camera, dt);
  Menu9TweenStep(&animation, dt);
  Menu9TweenStep(&eyeTrack, dt);
  Menu9TweenStep(&mouthTrack, dt);
  if (character) {
    character->m_globalTime += dt;
    if (character->m_globalTime > kClockWrap) character->m_globalTime -= kClockDrop;
    character->m_anim[0].outputFrame = character->m_anim[1].outputFrame = animation.current;
  }
  if (!blinking && blinkCountdown > 0.0f) {
    blinkCountdown -= dt;
    blinkInterval -= dt;
    if (blinkInterval < 0.0f) blinkInterval = blinkCountdown = 0.0f;
  } else if (!blinking) {
    Menu9PlayModelMotion(&eyeTrack, character, "E_PATI", false);
    blinking = 1;
  } else if (!ViewMoving(eyeTrack)) {
    Menu9PlayModelMotion(&eyeTrack, character, "E_WAIT", true);
    blinkInterval = std::min(blinkInterval + 120.0f, 270.0f);
    const int32_t span = std::max(static_cast<int32_t>(blinkInterval), 1);
    blinkCountdown = blinkInterval * 0.2f + static_cast<float>(hal::CrtRand() % span);
    blinking = 0;
  }
  if (character) {
    character->m_anim[2].outputFrame = character->m_anim[4].outputFrame = eyeTrack.current;
    character->m_anim[3].outputFrame = mouthTrack.current;
  }
  if (model) {
    MatrixIdentity(&modelMatrix);
    const float c = std::cos(rotation.current), s = std::sin(rotation.current);
    modelMatrix.m[0] = c;
    modelMatrix.m[1] = s;
    modelMatrix.m[4] = -s;
    modelMatrix.m[5] = c;
  }
  if (!initialised) {
    const float t = std::tan(camera.fieldOfView.current / 2.0f);
    const float d = camera.distance.current;
    baseLookHeight = ((absY + finalHeight) / 960.0f - 0.5625f) * d * t - 0.25f * t;
    FrameTarget(baseLookHeight, true);
    Menu9UpdateModelView(&camera, 0.0f);
  }
  if (model) {
    model->ResetColor();
    model->Animate(animation.current, 0);
    model->CalcMatrix(&modelMatrix, &camera.view);
  }
  if (!initialised) {
    modelHeight = 1.5f;
    if (character && model && character->m_headNode)
      modelHeight = std::max(character->m_headNode->m_worldmatrix.m[14] - model->m_worldmatrix.m[14], 1.0f);
    initialised = 1;
  }
}

void CMenu9CampEquip3DCharObj::OnDraw(float factor) {
  if (!initialised || !inputSeen) return;
  Refresh();
  const float colour[4] = {finalColour[0], finalColour[1], finalColour[2], finalColour[3] * factor};
  BeginModelDraw(&lightState);
  DrawModel(colour, -1, false);
  EndModelDraw(&lightState);
}
