#include "boot/wire_calc.h"

#include <cstring>

#include "boot/root_record.h"
#include "chara/char_mgr.h"
#include "chara/map_probe.h"
#include "chara/motion_play.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/member_records.h"
#include "game/object_refs.h"
#include "party/party_items.h"
#include "table/calc_queries.h"
#include "table/object_set.h"

namespace {

GameContext* CalcGame() {
  RootRecord* root = GetRootRecord();
  return root ? root->game : nullptr;
}

GameScene* CalcScene() {
  GameContext* g = CalcGame();
  return g ? g->scene : nullptr;
}

// Placed objects are script targets, the evaluator's subjects; only characters answer the
// character queries.
CCharMgr* Chr(CalcSubject* subject) { return dynamic_cast<CCharMgr*>(subject); }

SceneObject* Object(CalcSubject* subject) { return dynamic_cast<SceneObject*>(subject); }

// The condition slot's record of the character's running script, when it has one.
const AnimSlot* ConditionSlot(const CCharMgr* c) {
  if (!c->m_conditionSlots || c->m_conditionSlot < 0 || c->m_conditionSlot >= kAnimSlotCount) return nullptr;
  return &c->m_conditionSlots[c->m_conditionSlot];
}

// The view is rebuilt for each evaluation that asks: the evaluator may run on any thread, so
// each thread keeps its own copy.
const CalcGameView* GameView(void*) {
  thread_local CalcGameView view;
  thread_local int8_t defeats[256];
  view = CalcGameView{};
  view.guestIndex = -1;
  for (int32_t& s : view.partySlots) s = -1;
  GameContext* g = CalcGame();
  if (!g) return &view;
  view.flags = g->gameFlags;
  view.tickCounter = g->tickCount;
  if (g->objects.get()) {
    view.controlled = g->objects->leader;
    std::memcpy(view.alternateForm, g->objects->altFlags, sizeof view.alternateForm);
  }
  if (GameScene* scene = g->scene) {
    view.bagCounts = scene->save.bag.count;
    view.itemHistory = scene->save.obtainedA.bits;
    // The scene counts up to 65,535 defeats; the evaluator only asks whether there was one.
    for (int32_t t = 0; t < 256; ++t) defeats[t] = scene->monsterDefeats[t] > 0 ? 1 : 0;
    view.defeatCounts = defeats;
    for (int32_t k = 0; k < 4 && k < kPartyOrderSlots; ++k) view.partySlots[k] = scene->save.partyOrder.member[k];
  }
  return &view;
}

void SystemValue(void*, ScriptValue* out, int32_t index) {
  *out = ScriptValue{0.0f, 0, 0};
  GameScene* scene = CalcScene();
  // Work value 0 is the money, as SetWork writes it.
  if (index == 0 && scene) out->i = static_cast<int32_t>(scene->save.money);
}

CalcSubject* ObjectAt(void*, int32_t index) {
  GameContext* g = CalcGame();
  if (!g || !g->objects.get() || index < 0 || index >= kPartySlotCount) return nullptr;
  return g->objects->partySlots[index].character;
}

CalcSubject* ParseRef(void*, const char* name, CalcSubject* self) {
  GameContext* g = CalcGame();
  if (!g || !g->objects.get() || !name) return nullptr;
  return ParseObjectRef(g, name, Object(self), 0);
}

bool ReadCharacter(void*, CalcSubject* subject, CalcCharacterView* out) {
  CCharMgr* c = Chr(subject);
  if (!c) return false;
  *out = CalcCharacterView{};
  out->moveSpeed = c->m_moveSpeed;
  out->velocity[0] = c->m_velocity.x;
  out->velocity[1] = c->m_velocity.y;
  out->speedScale = 1.0f;  // the scene's movement-speed scale, which nothing changes yet
  out->radius = c->m_radius;
  out->height = c->m_height;
  for (int32_t k = 0; k < kCharacterStatusCount; ++k) out->status[k] = c->StatusValue(k);
  out->stateFlags = static_cast<int32_t>(static_cast<uint32_t>(c->m_flags));
  out->objectKind = c->m_kind;
  out->playerType = c->m_kind == 1 ? c->m_typeId : 0;
  out->slotNumber = c->m_conditionSlot;
  if (const AnimSlot* slot = ConditionSlot(c)) {
    out->nextAnimation = slot->pendingMotion;
    out->prevAnimation = slot->previousMotion;
    out->stepKey = slot->stepKeyAccepted;
    out->motion = slot->currentMotion;
  } else {
    out->nextAnimation = -1;
  }
  out->position[0] = c->m_pos.x;
  out->position[1] = c->m_pos.y;
  out->position[2] = c->m_pos.z;
  out->position[3] = c->m_pos.w;
  out->yaw = c->m_yaw;
  out->targetYaw = c->m_yawTarget;
  return true;
}

void ChrWork(void*, CalcSubject* subject, ScriptValue* out, int32_t index) {
  if (CCharMgr* c = Chr(subject)) c->GetChrWork(out, index);
}

int32_t ActFlags(void*, CalcSubject* subject) {
  CCharMgr* c = Chr(subject);
  return c ? static_cast<int32_t>(c->m_actFlagsAll.load(std::memory_order_relaxed)) : 0;
}

int32_t IsKey(void*, CalcSubject* subject, int32_t slot) {
  CCharMgr* c = Chr(subject);
  return c ? IsKeyLatched(c, slot) : 0;
}

int32_t IsJumpKey(void*, CalcSubject* subject, int32_t slot) {
  CCharMgr* c = Chr(subject);
  return c ? IsJumpKeyLatched(c, slot) : 0;
}

int32_t IsWalking(void*, CalcSubject* subject) {
  CCharMgr* c = Chr(subject);
  return c && IsWalkingIntent(c) ? 1 : 0;
}

int32_t IsMoving(void*, CalcSubject* subject) {
  CCharMgr* c = Chr(subject);
  return c && IsMovingIntent(c) ? 1 : 0;
}

int32_t IsAnimeEnd(void*, CalcSubject* subject, int32_t slot) {
  CCharMgr* c = Chr(subject);
  if (!c || !c->m_conditionSlots || slot < 0 || slot >= kAnimSlotCount) return 0;
  return IsSlotAnimationEnd(c, c->m_conditionSlots, slot) ? 1 : 0;
}

int32_t FindMotion(void*, CalcSubject* subject, const char* name) {
  CCharMgr* c = Chr(subject);
  GameContext* g = CalcGame();
  if (!c || !g || !name) return -1;
  return ObjectSetFindMotion(g->objectSets.get(), c->m_objSetIndex, name);
}

int32_t ItemCount(void*, int32_t item) {
  GameScene* scene = CalcScene();
  return scene ? GetItemCount(scene, item) : 0;
}

int32_t EquipBonus(void*, int32_t key) {
  GameScene* scene = CalcScene();
  return scene ? GetEquipBonus(scene, key) : 0;
}

// Only the scene's own collision answers; the game's second world is not kept.
int32_t VerticalRay(void*, int32_t world, const float start[3], float length) {
  GameScene* scene = CalcScene();
  if (world != 0 || !scene) return 0;
  const Vec4 from{start[0], start[1], start[2], 1.0f};
  return MapVerticalRayTest(scene, nullptr, &from, length, nullptr, nullptr, 3) != 0 ? 1 : 0;
}

const CalcQueries kQueries = [] {
  CalcQueries q{};
  q.game = GameView;
  q.systemValueGet = SystemValue;
  q.objectAt = ObjectAt;
  q.parseObjectRef = ParseRef;
  q.readCharacter = ReadCharacter;
  q.getChrWork = ChrWork;
  q.getActFlags = ActFlags;
  q.isKey = IsKey;
  q.isJumpKey = IsJumpKey;
  q.isWalking = IsWalking;
  q.isMovingIntent = IsMoving;
  q.isAnimeEnd = IsAnimeEnd;
  q.findMotion = FindMotion;
  q.getItemCount = ItemCount;
  q.getEquipBonus = EquipBonus;
  q.mapVerticalRayTest = VerticalRay;
  return q;
}();

}  // namespace

void WireCalcQueries() { SetCalcQueries(&kQueries); }

void UnwireCalcQueries() { SetCalcQueries(nullptr); }
