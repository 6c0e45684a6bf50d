#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/char_status.h"
#include "chara/chara_area.h"
#include "chara/char_model.h"
#include "chara/motion_play.h"
#include "game/game_context.h"
#include "game/map_rules.h"
#include "game/scene_state.h"
#include "hal/crt_rand.h"
#include "hal/thread.h"
#include "libmisc/errorlog.h"
#include "libmisc/maths.h"
#include "model/node.h"
#include "platform/action_bindings.h"
#include "table/object_set.h"
#include "game/game_scene.h"

namespace {

constexpr uint32_t kStateSpeedFactor = 0x2u;
constexpr uint32_t kNodeBlendMark = 0x2000u;
constexpr float kPi = 3.14159265f;

GameContext* Game() { return GetCharaArea().game; }

bool IsMainPair(const CCharMgr* c, const AnimSlot* slots) { return slots == &c->m_anim[0]; }

bool InUse(const CCharMgr* c, const AnimSlot* slots, int32_t i) {
  return !IsMainPair(c, slots) || slots[i].subMotionNode != nullptr;
}

uint32_t OrMain(const CCharMgr* c, std::atomic<uint32_t> AnimSlot::*word) {
  return (c->m_anim[0].*word).load(std::memory_order_relaxed) | (c->m_anim[1].*word).load(std::memory_order_relaxed);
}

float Shape(int32_t curve, float x) {
  switch (curve) {
    case 0: return x * x;
    case 2: return std::sqrt(x);
    case 3: return (std::cos((1.0f - x) * kPi) + 1.0f) * 0.5f;
    default: return x;
  }
}

// The started bit is clear on most frames: a plain read spares the locked write, and a set
// racing with it is ordered after the clear as it could have been anyway.
void ClearStartedBit(AnimSlot& s) {
  if (s.actFlags.load(std::memory_order_relaxed) & kActMotionStarted)
    s.actFlags.fetch_and(~kActMotionStarted, std::memory_order_relaxed);
}

float ConditionTime(const CCharMgr* c, int32_t kind) { return c->m_conditions.condTime[kind]; }

// No time left is level 0 whatever the balance table holds: the table is not read then.
bool Frozen(const CCharMgr* c) {
  const float time = ConditionTime(c, 2);
  return time > 0.0f && StatusValueToLevel(2, time) >= 3;
}

}  // namespace

// ---- Slot records -------------------------------------------------------------------------------

void AnimSlotClear(AnimSlot* a) {
  std::memset(static_cast<void*>(a), 0, sizeof *a);
  a->actFlags.store(0, std::memory_order_relaxed);
  a->actFlags2.store(0, std::memory_order_relaxed);
  a->rangeIndex = -1;
  a->startedMotion = a->currentMotion = a->previousMotion = a->pendingMotion = a->resetMotion = -1;
  a->speedFactor = 1.0f;
  a->script.processNo = a->script.skipToProcess = a->script.synchroMotion = -1;
  a->set.rotSpeed = a->set.speedMul = 1.0f;
  a->set.speedGain = 99999.0f;
  a->set.infoFlags = -1;
  a->set.hitStopTime = 2;
  a->set.floatPower = a->set.smashPower = 1.0f;
  for (int16_t& t : a->set.changeTarget) t = -1;
}

namespace {

static_assert(std::is_standard_layout_v<AnimSlot>, "slot records are copied by byte ranges");
static_assert(offsetof(AnimSlot, currentMotion) < offsetof(AnimSlot, actFlags) &&
                  offsetof(AnimSlot, mutekiTime) < offsetof(AnimSlot, loop) &&
                  offsetof(AnimSlot, loop) < offsetof(AnimSlot, subMotionNode) &&
                  offsetof(AnimSlot, subMotionNode) < offsetof(AnimSlot, blocks),
              "the copied ranges leave out the node and the block levels");

// The bytes of [begin, end) of one slot record onto another.
void CopySlotBytes(AnimSlot* to, const AnimSlot* from, size_t begin, size_t end) {
  std::memcpy(reinterpret_cast<char*>(to) + begin, reinterpret_cast<const char*>(from) + begin, end - begin);
}

}  // namespace

// The plain fields go by byte ranges (the mirror runs every frame); the motion index and the
// act flags, which other workers read, go by atomic stores; the node stays.
void AnimSlotCopy(AnimSlot* to, const AnimSlot* from) {
  if (to == from) return;
  CopySlotBytes(to, from, offsetof(AnimSlot, move), offsetof(AnimSlot, currentMotion));
  std::atomic_ref<int32_t>(to->currentMotion).store(from->currentMotion, std::memory_order_relaxed);
  CopySlotBytes(to, from, offsetof(AnimSlot, currentMotion) + sizeof from->currentMotion, offsetof(AnimSlot, actFlags));
  to->actFlags.store(from->actFlags.load(std::memory_order_relaxed), std::memory_order_relaxed);
  to->actFlags2.store(from->actFlags2.load(std::memory_order_relaxed), std::memory_order_relaxed);
  CopySlotBytes(to, from, offsetof(AnimSlot, mutekiTime), offsetof(AnimSlot, loop) + sizeof from->loop);
  // Levels at and above the depth are never read, so the mirror taken every frame copies only
  // the live ones.
  const int32_t depth = from->blocks.blockDepth < 0 ? 0
                        : from->blocks.blockDepth > kSlotBlockLevels ? kSlotBlockLevels
                                                                     : from->blocks.blockDepth;
  to->blocks.blockDepth = from->blocks.blockDepth;
  for (int32_t l = 0; l < depth; ++l) {
    to->blocks.blockIsCall[l] = from->blocks.blockIsCall[l];
    to->blocks.blockResume[l] = from->blocks.blockResume[l];
    to->blocks.blockExit[l] = from->blocks.blockExit[l];
  }
}

void AnimSlotTakeOverScript(AnimSlot* to, const AnimSlot* from) {
  to->blocks.blockDepth = from->blocks.blockDepth;
  std::memcpy(to->blocks.blockIsCall, from->blocks.blockIsCall, sizeof to->blocks.blockIsCall);
  to->blocks.blockResume[0] = from->blocks.blockResume[0];
  std::memcpy(to->blocks.blockExit, from->blocks.blockExit, sizeof to->blocks.blockExit);
}

// ---- Services ------------------------------------------------------------------------------------

ObjectSetTable* CharObjectSets(CCharMgr*) {
  GameContext* game = Game();
  return game ? game->objectSets.get() : nullptr;
}

bool SlotRange(CCharMgr* c, const AnimSlot* slot, int32_t* start, int32_t* end) {
  const ObjectSetRow* row = CharObjectSetRow(c);
  if (!row || !row->motionSets || slot->rangeIndex < 0 || slot->rangeIndex >= row->motionSetCount) return false;
  *start = row->motionSets[slot->rangeIndex].start;
  *end = row->motionSets[slot->rangeIndex].end;
  return true;
}

bool SlotSpeedFactorOn() {
  const GameContext* game = Game();
  return game && (game->sceneState & kStateSpeedFactor) != 0;
}

namespace {

void RefreshSlotSpeedAs(AnimSlot* slot, bool factorOn) {
  if (factorOn) {
    slot->speed = slot->baseSpeed * slot->speedFactor;
  } else {
    slot->speedFactor = 1.0f;
    slot->speed = slot->baseSpeed;
  }
}

}  // namespace

void RefreshSlotSpeed(AnimSlot* slot) { RefreshSlotSpeedAs(slot, SlotSpeedFactorOn()); }

float WrapLoopFrame(float frame, int32_t start, int32_t end) {
  const double a = start, b = end, length = b - a;
  if (!(frame > b) && !(frame < a)) return frame;
  if (length <= 0.0) return static_cast<float>(a);
  // A remainder, in double so that far-off frames land inside: past the end the result lies in
  // (start, end], before the start in [start, end).
  double r = std::fmod(static_cast<double>(frame) - a, length);
  if (frame > b) {
    if (r <= 0.0) r += length;
  } else if (r < 0.0) {
    r += length;
  }
  const double f = a + r;
  return static_cast<float>(f < a ? a : f > b ? b : f);
}

void BlendSlotAnimation(CCharMgr* c, CNode* node, float a, float b, float d) {
  if (!node) return;
  CNode* partners[kAnimSlotCount];
  int32_t count = 0;
  for (int32_t i = 0; i < kAnimSlotCount; ++i) {
    const AnimSlot& s = c->m_anim[i];
    if (i >= kAnimMainSlots && (s.subMode == 0 || (s.subMode >= 2 && s.subMode <= 4))) continue;
    if (s.subMotionNode && s.subMotionNode != node) partners[count++] = s.subMotionNode;
  }
  node->AnimateAt(a, b, d, partners, count);
}

void CCharMgr::MarkBlendSources(CNode* node) {
  if (m_model) m_model->BackupState();
  int32_t depth = 0;
  for (CNode* p = node ? node->m_parent : nullptr; p; p = p->m_parent) ++depth;
  for (int32_t i = 0; i < kAnimSlotCount; ++i) {
    const AnimSlot& s = m_anim[i];
    if (i >= kAnimMainSlots && s.subMode == 0) continue;
    if (s.subMotionNode && s.subMotionNode != node && m_slotDepthLimit[i] > depth) s.subMotionNode->SetState(kNodeBlendMark);
  }
}

void CCharMgr::EndBlendMark() {
  if (m_model) m_model->RestoreFrozen();
}

// ---- Act flags -------------------------------------------------------------------------------------

void RefreshMotionAggregates(CCharMgr* c) {
  c->m_actFlagsAll.store(OrMain(c, &AnimSlot::actFlags), std::memory_order_relaxed);
  c->m_actFlags2All.store(OrMain(c, &AnimSlot::actFlags2), std::memory_order_relaxed);
  c->m_attackLevel = c->GetMotionValueA();
  c->m_turnLockedAll = c->GetMotionValueB();
  const float r0 = c->m_anim[0].set.rotSpeed, r1 = c->m_anim[1].set.rotSpeed;
  c->m_turnRateAll = c->m_anim[1].subMotionNode && r1 < r0 ? r1 : r0;
}

namespace {

uint32_t SetBits(CCharMgr* c, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits,
                 std::atomic<uint32_t> AnimSlot::*word, std::atomic<uint32_t> CCharMgr::*all) {
  if (!slots) return 0;
  if (index < 0) {
    uint32_t before = 0;
    for (int32_t i = 0; i < count; ++i)
      if (InUse(c, slots, i)) before |= SetBits(c, slots, count, i, bits, word, all);
    return before;
  }
  if (index >= count || !InUse(c, slots, index)) return 0;
  const uint32_t before = (slots[index].*word).fetch_or(bits, std::memory_order_relaxed);
  if (IsMainPair(c, slots)) (c->*all).store(OrMain(c, word), std::memory_order_relaxed);
  return before;
}

uint32_t ResetBits(CCharMgr* c, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits,
                   std::atomic<uint32_t> AnimSlot::*word, std::atomic<uint32_t> CCharMgr::*all) {
  if (!slots) return 0;
  if (index < 0) {
    for (int32_t i = 0; i < count; ++i) ResetBits(c, slots, count, i, bits, word, all);
    return 0;
  }
  if (index >= count) return 0;
  const uint32_t before = (slots[index].*word).fetch_and(~bits, std::memory_order_relaxed);
  if (IsMainPair(c, slots)) (c->*all).store(OrMain(c, word), std::memory_order_relaxed);
  return before;
}

}  // namespace

uint32_t SetActFlagBits(CCharMgr* c, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits) {
  return SetBits(c, slots, count, index, bits, &AnimSlot::actFlags, &CCharMgr::m_actFlagsAll);
}
uint32_t ResetActFlagBits(CCharMgr* c, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits) {
  return ResetBits(c, slots, count, index, bits, &AnimSlot::actFlags, &CCharMgr::m_actFlagsAll);
}
uint32_t SetActFlag2Bits(CCharMgr* c, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits) {
  return SetBits(c, slots, count, index, bits, &AnimSlot::actFlags2, &CCharMgr::m_actFlags2All);
}
uint32_t ResetActFlag2Bits(CCharMgr* c, AnimSlot* slots, int32_t count, int32_t index, uint32_t bits) {
  return ResetBits(c, slots, count, index, bits, &AnimSlot::actFlags2, &CCharMgr::m_actFlags2All);
}

// ---- Queries ----------------------------------------------------------------------------------------

namespace {

const AnimSlot& ChosenMain(const CCharMgr* c, int32_t which) {
  return (which == -1 || which == 1) && c->m_anim[1].subMotionNode ? c->m_anim[1] : c->m_anim[0];
}

const AnimationEntry* EntryOf(CCharMgr* c, int32_t motion) {
  static const AnimationEntry kEmpty{};
  const ObjectSetRow* row = CharObjectSetRow(c);
  if (!row || !row->animations || motion < 0 || motion >= row->animationCount) return &kEmpty;
  return &row->animations[motion];
}

}  // namespace

// Hits on other workers read a character's current motion while its own motion may change.
int32_t GetMainMotionIndex(CCharMgr* c, int32_t which) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(ChosenMain(c, which).currentMotion)).load(std::memory_order_relaxed);
}

const AnimationEntry* GetMainMotionEntry(CCharMgr* c, int32_t which) {
  return EntryOf(c, ChosenMain(c, which).currentMotion);
}

bool IsMainMotionNamed(CCharMgr* c, const char* name) {
  if (!name) return false;
  return std::strcmp(EntryOf(c, c->m_anim[0].currentMotion)->name, name) == 0 &&
         std::strcmp(EntryOf(c, ChosenMain(c, -1).currentMotion)->name, name) == 0;
}

bool IsSlotAnimationEnd(CCharMgr* c, AnimSlot* slots, int32_t index) {
  if (!slots || index < 0) return true;
  const AnimSlot& s = slots[index];
  if (s.held) return true;
  int32_t start = 0, end = 0;
  SlotRange(c, &s, &start, &end);
  if (s.speed > 0.0f) return s.outputFrame >= static_cast<float>(end);
  if (s.speed < 0.0f) return s.outputFrame <= static_cast<float>(start);
  return true;
}

bool MotionIsLeader(CCharMgr* c) {
  const MotionRuntime& rt = GetCharaArea().motion;
  if (rt.isLeader) return rt.isLeader(c);
  return c == MoveLeader();
}

bool MotionSceneAllowsControl() {
  const GameContext* game = Game();
  return game && SceneStateAllows(game, 0x1F);
}

bool MotionActionPressed(int32_t action) {
  const MotionRuntime& rt = GetCharaArea().motion;
  if (rt.actionPressed) return rt.actionPressed(action);
  return CheckAction(GetActionBindings(), action, 1) != 0;
}

int32_t IsKeyLatched(CCharMgr* c, int32_t index) {
  if (index < 0 || index >= kAnimMainSlots) return 0;
  if (MotionIsLeader(c)) return c->m_anim[index].keyAccepted;
  if (!c->m_target || hal::CrtRand() % 1000 > 649) return 0;
  return 1;
}

int32_t IsJumpKeyLatched(CCharMgr* c, int32_t index) {
  if (index < 0 || index >= kAnimMainSlots) return 0;
  if (MotionIsLeader(c)) return c->m_anim[index].jumpKeyAccepted;
  if (c->m_vSpeed < -0.1f || hal::CrtRand() % 1000 >= 150) return 0;
  if (CCharMgr* leader = MoveLeader(); leader && leader->m_pos.z - c->m_pos.z <= -0.1f) return 1;
  if (c->m_target && c->m_target->m_pos.z - c->m_pos.z <= -0.1f) return 1;
  return 0;
}

bool IsMovingIntent(CCharMgr* c) {
  if (MotionIsLeader(c)) {
    const GameContext* game = Game();
    return game && (GetLeftStickX(*game->padBindings) != 0 || GetLeftStickY(*game->padBindings) != 0);
  }
  return (std::fabs(c->m_moveInput.x) > 0.1f || std::fabs(c->m_moveInput.y) > 0.1f) && c->m_moveSpeed > 0.1f;
}

bool IsWalkingIntent(CCharMgr* c) {
  if (IsMovingIntent(c)) return false;
  if (MotionIsLeader(c)) {
    const GameContext* game = Game();
    if (!game) return true;
    const float x = static_cast<float>(GetLeftStickX(*game->padBindings));
    const float y = static_cast<float>(GetLeftStickY(*game->padBindings));
    return (x * x + y * y) / 16129.0f < 0.5f;
  }
  return c->m_runSpeed * 0.5f > c->m_walkSpeed;
}

bool IsRunSpeed(CCharMgr* c, float speed) {
  if (c->WalksScriptedMoves()) return false;
  if ((c->m_kind & 2) && speed > 0.305f) return true;
  if ((c->m_kind & 1) && speed >= 0.305f) return true;
  return speed > c->m_runSpeed;
}

// ---- Per-frame playback ---------------------------------------------------------------------------

void CCharMgr::TickTimedEntries() {
  GameContext* game = Game();
  const uint32_t frame = game ? game->frameCounter : 0;
  if (frame == m_timedEntriesFrame) return;
  m_timedEntriesFrame = frame;
  // Most characters have no entry running: the flag spares them the pass over the array.
  std::atomic_ref<uint8_t> live(m_timedEntriesLive);
  if (!live.load(std::memory_order_relaxed)) return;
  const float step = game && game->scene ? game->scene->frameTime : 0.0f;
  // Entries at 0, below 0 or NaN stay as they are. The flag goes down before the pass, so that
  // an effect hit that writes an entry meanwhile raises it again; the pass raises it while any
  // entry is still above 0 after it.
  live.store(0, std::memory_order_relaxed);
  int32_t running = 0;
  for (TimedEntry& e : m_timedEntries) {
    std::atomic_ref<float> time(e.time);
    float t = time.load(std::memory_order_relaxed);
    if (!(t > 0.0f)) continue;
    // An entry a hit rewrote meanwhile keeps the new time.
    const float after = t - step > 0.0f ? t - step : 0.0f;
    if (time.compare_exchange_strong(t, after, std::memory_order_relaxed)) {
      running |= after > 0.0f;
    } else {
      running |= t > 0.0f;
    }
  }
  if (running) live.store(1, std::memory_order_relaxed);
}

int32_t CCharMgr::AdvanceSlotFrames(AnimSlot* slot, AnimSlot* paired, float t, int32_t* rangeStart,
                                    int32_t* rangeEnd) {
  const bool factorOn = SlotSpeedFactorOn();
  RefreshSlotSpeedAs(slot, factorOn);
  if (paired) RefreshSlotSpeedAs(paired, factorOn);
  int32_t start = 0, end = 0;
  if (slot->held || Frozen(this) || ConditionTime(this, 12) > 0.0f || !SlotRange(this, slot, &start, &end)) return 1;
  *rangeStart = start;
  *rangeEnd = end;
  const float a = static_cast<float>(start), b = static_cast<float>(end);

  float& clamped = slot->blendLeft != 0.0f ? slot->blendFrame : slot->runFrame;
  if (slot->speed >= 0.0f && clamped < a) clamped = a;
  if (slot->speed < 0.0f && clamped > b) clamped = b;

  CNode* node = slot->subMotionNode;
  if (paired && node && paired->subMotionNode && slot->script.synchroMotion >= 0 &&
      slot->script.synchroMotion == paired->currentMotion) {
    if (slot->rangeIndex == paired->rangeIndex && slot->blendLeft == 0.0f && paired->blendLeft == 0.0f &&
        slot->runFrame >= 0.0f && paired->runFrame >= 0.0f) {
      if (std::fabs(slot->runFrame - paired->runFrame) > 1.0f) {
        slot->blendFrame = paired->runFrame;
        BlendSlotAnimation(this, node, slot->runFrame, paired->runFrame, 10.0f);
        slot->blendLeft = slot->blendLeft > 10.0f ? slot->blendLeft : 10.0f;
        slot->blendFrames = TruncFrame(slot->blendLeft);
        MarkBlendSources(node);
        BlendSlotAnimation(this, node, -slot->blendLeft, slot->blendFrame, slot->blendLeft);
        EndBlendMark();
        slot->blendLeft = slot->blendLeft - t > 0.0f ? slot->blendLeft - t : 0.0f;
        slot->runFrame = -1.0f;
      } else {
        slot->runFrame = paired->runFrame;
      }
    }
    if (slot->script.processNo != paired->script.processNo) {
      slot->script.skipToProcess = paired->script.processNo;
    } else if (slot->script.synchroMotion == slot->currentMotion) {
      const uintptr_t own = reinterpret_cast<uintptr_t>(slot->script.position);
      const uintptr_t other = reinterpret_cast<uintptr_t>(paired->script.position);
      if (own > other) {
        slot->script.position = paired->script.position;
        AnimSlotTakeOverScript(slot, paired);
      } else if (own < other) {
        slot->script.skipToPosition = paired->script.position;
      } else {
        slot->script.synchroMotion = -1;
      }
    } else {
      slot->script.synchroMotion = -1;
    }
  } else {
    slot->script.synchroMotion = -1;
  }

  if (slot->blendLeft != 0.0f) {
    if (slot->speed > 0.0f) {
      slot->blendFrame += slot->speed * t;
      if (slot->blendFrame > b) slot->blendFrame = b;
    } else if (slot->speed < 0.0f) {
      slot->blendFrame += slot->speed * t;
      if (slot->blendFrame < a) slot->blendFrame = a;
    }
    const float oldLeft = slot->blendLeft;
    slot->blendLeft -= t;
    if (slot->blendLeft <= 0.0f) {
      slot->runFrame = slot->blendFrame;
      slot->blendLeft = 0.0f;
    } else {
      slot->runFrame = -0.001f;
      if (node) {
        MarkBlendSources(node);
        const float frames = slot->blendFrames > 0 ? static_cast<float>(slot->blendFrames) : 1.0f;
        const float na = Shape(slot->blendCurve, std::fmax(0.0f, (oldLeft - 1.0f) / frames));
        const float nb = Shape(slot->blendCurve, std::fmax(0.0f, (slot->blendLeft - 1.0f) / frames));
        const float left = slot->blendLeft;
        float w, d;
        if (left >= 2.0f) {
          w = (na - nb) * left;
          d = left;
        } else {
          w = 1.0f - left * 0.5f;
          d = 2.0f;
        }
        float wp = w / d * (d - 0.5f) + 0.5f;
        if (wp > d - 1.5f) wp = d - 1.5f;
        if (wp < 0.1f) wp = 0.1f;
        BlendSlotAnimation(this, node, -wp, slot->blendFrame, d);
        EndBlendMark();
      }
      slot->outputFrame = -0.001f;
      return 1;
    }
  }

  const float f = slot->runFrame + slot->speed * t;
  slot->runFrame = f;
  slot->outputFrame = f;
  if (slot->speed > 0.0f && f >= b) {
    slot->outputFrame = slot->loop ? WrapLoopFrame(f, start, end) : b;
  } else if (slot->speed < 0.0f && f <= a) {
    slot->outputFrame = slot->loop ? WrapLoopFrame(f, start, end) : a;
  }
  return 1;
}

int32_t CCharMgr::AdvanceSlotMotion(float frameTime, float frameTime2, int32_t which) {
  if (!m_motionSetLoaded && !(m_playWithoutSet && !m_objSetMode)) return 0;
  const MotionRuntime& rt = GetCharaArea().motion;
  bool runScripts = true;
  if (Frozen(this)) {
    runScripts = false;
    frameTime = frameTime2 = 0.0f;
  } else if (ConditionTime(this, 12) > 0.0f) {
    frameTime = frameTime2 = 0.0f;
  }
  RefreshMotionAggregates(this);

  GameContext* game = Game();
  if (game && game->registeredBoss == this && rt.bossSceneState && rt.bossSceneState(this) != 0 &&
      m_dyingTime == 0.0f && ShownHp(this) < 1.0f) {
    m_anim[0].actFlags.fetch_and(~kActMotionStarted, std::memory_order_relaxed);
    m_anim[1].actFlags.fetch_and(~kActMotionStarted, std::memory_order_relaxed);
    return 1;
  }
  TickTimedEntries();

  const int32_t first = which == 1 ? 1 : 0;
  const int32_t last = which == 0 ? 0 : 1;
  for (int32_t i = first; i <= last; ++i) {
    AnimSlot& s = m_anim[i];
    const float t = i == 0 ? frameTime : frameTime2;
    if (i == 1 && !s.subMotionNode) {
      // The copy overwrites the act flags and the elapsed time: they are not stepped first.
      const SlotMovement keep = s.move;
      const int32_t keepCurve = s.blendCurve;
      AnimSlotCopy(&s, &m_anim[0]);
      s.move.moveWord = keep.moveWord;
      s.move.moveWordFlag = keep.moveWordFlag;
      s.blendCurve = keepCurve;
      continue;
    }
    ClearStartedBit(s);
    s.elapsed += t;
    if (s.mutekiTime > 0.0f) s.mutekiTime -= m_stepTime;
    const bool windowOpen = s.set.inputOpen || s.set.jumpInputOpen || s.set.stepInputOpen;
    if (windowOpen && MotionIsLeader(this) && MotionSceneAllowsControl()) {
      if (s.set.inputOpen && game && IsPlayerControlFree(game) && !(rt.exGaugeEmpty && rt.exGaugeEmpty(this)) &&
          MotionActionPressed(132))
        s.keyAccepted = 1;
      if (s.set.jumpInputOpen && MotionActionPressed(104) &&
          (m_kind != 1 || !rt.canPlayerJump || rt.canPlayerJump(this)))
        s.jumpKeyAccepted = 1;
      if (s.set.stepInputOpen && MotionActionPressed(133)) s.stepKeyAccepted = 1;
    }
    int32_t rangeStart = 0, rangeEnd = 0;
    AdvanceSlotFrames(&s, &m_anim[1 - i], t, &rangeStart, &rangeEnd);
    if (runScripts) {
      RunMotionScript(m_anim, 2, i, 1 - i, rangeStart, rangeEnd, frameTime, frameTime2);
      if (rt.checkSlotChanges) rt.checkSlotChanges(this, m_anim, i, 2);
      else CheckSlotChanges(m_anim, i, 2);
    }
  }

  // Only sub slots whose mode may be set are visited; the bits are read again for each, as a
  // script may set a later slot's mode. A mode found at 0 drops its bit.
  for (int32_t k = m_subModesSet ? std::countr_zero(static_cast<uint32_t>(m_subModesSet)) : kAnimSubSlots;
       k < kAnimSubSlots; ++k) {
    if (!(m_subModesSet & (1u << k))) continue;
    AnimSlot& s = m_anim[kAnimMainSlots + k];
    if (s.subMode == 0) {
      m_subModesSet = static_cast<uint8_t>(m_subModesSet & ~(1u << k));
      continue;
    }
    if (!s.script.scriptBase || !s.script.position) continue;
    ClearStartedBit(s);
    s.elapsed += frameTime;
    if (s.mutekiTime > 0.0f) s.mutekiTime -= m_stepTime;
    if (m_subSlotHold[k] && MotionSceneAllowsControl()) m_subSlotHold[k] = 0;
    int32_t rangeStart = 0, rangeEnd = 0;
    AdvanceSlotFrames(&s, nullptr, frameTime, &rangeStart, &rangeEnd);
    if (runScripts) RunMotionScript(&s, 1, 0, -1, rangeStart, rangeEnd, frameTime, frameTime2);
    if ((s.subMode == 2 || s.subMode == 4) && s.subMotionNode) {
      s.subMotionNode->SetBlendMode(s.subMode == 4 ? 1 : 0);
      float rate = s.blendRateTo;
      if (s.blendRateDuration >= 0.001f && s.blendRateCurve != 0) {
        s.blendRateElapsed += frameTime;
        if (s.blendRateElapsed < s.blendRateDuration) {
          rate = EaseValue(s.blendRateCurve, s.blendRateFrom, s.blendRateTo, s.blendRateElapsed / s.blendRateDuration);
        } else {
          s.blendRateElapsed = s.blendRateDuration = 0.0f;
          s.blendRateCurve = 0;
        }
      }
      s.subMotionNode->SetBlendRate(rate);
    }
    if (runScripts) {
      if (rt.checkSlotChanges) rt.checkSlotChanges(this, &s, 0, 1);
      else CheckSlotChanges(&s, 0, 1);
    }
  }
  return 1;
}

bool MotionLockTake(CCharMgr* c) {
  const hal::ThreadId self = hal::CurrentThreadId();
  if (c->m_motionLockOwner.load(std::memory_order_acquire) == self) return false;
  for (;;) {
    int32_t expected = 0;
    if (c->m_motionLock.load(std::memory_order_relaxed) == 0 &&
        c->m_motionLock.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
      break;
    hal::YieldThread();
  }
  c->m_motionLockOwner.store(self, std::memory_order_release);
  return true;
}

bool MotionLockGive(CCharMgr* c) {
  if (c->m_motionLockOwner.load(std::memory_order_acquire) != hal::CurrentThreadId()) return false;
  c->m_motionLockOwner.store(hal::kNoThread, std::memory_order_release);
  c->m_motionLock.store(0, std::memory_order_release);
  return true;
}

// ---- Motion start and requests -----------------------------------------------------------------------

namespace {

// Nodes a script hid or showed go back to their former state; the record empties.
void SetHiddenBelow(CNode* n, int32_t depth) {
  if (!n || depth > 256) return;
  n->m_flags |= 0x20u;
  for (int32_t i = 0; i < n->m_childcount; ++i) SetHiddenBelow(n->m_children[i], depth + 1);
}

void RestoreHiddenNodes(CCharMgr* c) {
  // Every motion start comes here and the record is nearly always empty: one pass of reads first.
  uintptr_t any = 0;
  for (const auto& e : c->m_nodeHides) any |= reinterpret_cast<uintptr_t>(e.node);
  if (!any) return;
  for (auto& e : c->m_nodeHides) {
    if (!e.node) continue;
    if (e.wasHidden) SetHiddenBelow(e.node, 0);
    else e.node->ClearFlags(0x20u);
    e = CCharMgr::NodeHideEntry{};
  }
}

// A motion start's act-flag words: the first loses resetBits and, on a slot in use, gains the
// started bit; the second keeps only 0xFF0. Each word changes in one step, and a word that
// already holds its result is only read (a second start in the same frame finds both so): a
// locked write waits for every store of the start before it. Hits on other workers change the
// words too; theirs are ordered before or after ours as with separate steps. The start refreshes
// the main pair's aggregates once, after its last slot.
void StartActFlags(CCharMgr* c, AnimSlot* slots, int32_t i, uint32_t resetBits) {
  AnimSlot& s = slots[i];
  const uint32_t started = InUse(c, slots, i) ? kActMotionStarted : 0u;
  uint32_t v = s.actFlags.load(std::memory_order_relaxed);
  while (((v & ~resetBits) | started) != v &&
         !s.actFlags.compare_exchange_weak(v, (v & ~resetBits) | started, std::memory_order_relaxed,
                                           std::memory_order_relaxed)) {
  }
  if (s.actFlags2.load(std::memory_order_relaxed) & ~kAct2KeptOnStart)
    s.actFlags2.fetch_and(kAct2KeptOnStart, std::memory_order_relaxed);
}

}  // namespace

MotionLockGuard::MotionLockGuard(CCharMgr* chr) : c(chr), taken(MotionLockTake(chr)) {}

MotionLockGuard::~MotionLockGuard() {
  if (taken) MotionLockGive(c);
}

int32_t CCharMgr::SetSlotMotion(AnimSlot* slots, int32_t count, int32_t motion, int32_t index, int32_t reset) {
  if (IsSubPart() || !slots || count <= 0 || index >= count) return 0;
  MotionLockGuard lock(this);
  const bool mainPair = IsMainPair(this, slots);
  if (m_kind == 1 && mainPair) {
    if (ConditionTime(this, 13) > 0.0f && m_carried && m_carryMotion >= 0 && motion != m_carryMotion)
      motion = m_carryMotion;
    if (m_attackLevel != 0 && m_chainCount >= 1 && m_chainCount <= 4 && m_chainTimer < 7.0f) m_chainTimer = 7.0f;
    if (m_chainTimer > 0.0f && m_chainTimer <= 7.0f) ++m_chainCount;
    else m_chainCount = 0;
  }
  const ObjectSetRow* row = CharObjectSetRow(this);
  if (!row || !row->animations || motion < 0 || motion >= row->animationCount) return 0;
  const AnimationEntry& entry = row->animations[motion];

  const int32_t first = index < 0 ? 0 : index;
  const int32_t last = index < 0 ? count - 1 : index;
  for (int32_t i = first; i <= last; ++i) {
    AnimSlot& s = slots[i];
    const float oldElapsed = s.elapsed;
    if (reset) {
      if (s.resetMotion != motion) s.elapsed = 0.0f;
      s.resetMotion = motion;
    }
    s.script.scriptBase = s.script.position = entry.stream;
    s.script.scriptLength = entry.stream ? entry.streamLength : 0;
    if (reset) {
      s.previousMotion = s.currentMotion;
      // Hits on other workers read it without the lock.
      std::atomic_ref<int32_t>(s.currentMotion).store(motion, std::memory_order_relaxed);
    }
    s.startedMotion = motion;
    if (s.set.infoFlags != -1)
      m_flags = (m_flags & kCharFlagParked) | (static_cast<uint32_t>(s.set.infoFlags) & ~kCharFlagParked);
    s.script.commandTime = 0.0f;
    s.script.synchroMotion = -1;
    s.script.processNo = -1;
    s.script.skipToProcess = -1;
    s.script.skipToPosition = nullptr;
    s.changeLocked = 0;
    s.pendingMotion = -1;
    s.blocks.blockDepth = 0;
    if (s.move.pushParam[1] != 0) s.move.pushParam[0] = 0;
    if (s.move.moveWordFlag) s.move.moveWord = 0;
    // Every per-motion setting back to its default; the input latches stay.
    s.set.flyCtrl = 0;
    s.set.turnLocked = 0;
    s.set.attackFlag = 0;
    s.set.rotSpeed = s.set.speedMul = 1.0f;
    s.set.speedGain = 99999.0f;
    s.set.hitStopTime = 2;
    s.set.hitSlowTime = 0;
    s.set.floatPower = s.set.smashPower = 1.0f;
    for (float& v : s.set.effectValues) v = 0.0f;
    s.set.inputOpen = s.set.jumpInputOpen = s.set.stepInputOpen = 0;
    s.set.infoFlags = -1;
    for (int32_t e = 0; e < kSlotChangeEntries; ++e) {
      s.set.changeKind[e] = 0;
      s.set.changeKeep[e] = 0;
      s.set.changeTarget[e] = -1;
    }
    s.set.fadeByte = 0;
    s.blendCurve = 0;
    // A motion start clears the act flags but these; a start that replaces a motion started in the
    // same instant keeps its hit reactions too.
    constexpr uint32_t kKept = kActHitLight | kActMotionStarted | kActKeptOnStart;
    constexpr uint32_t kKeptInstant = kKept | kActHitDamage | kActHitKnockdown | kActHitLaunch;
    StartActFlags(this, slots, i, oldElapsed >= 0.001f ? ~kKept : ~kKeptInstant);
    s.priority = entry.priority;
    if (mainPair) {
      if (m_kind == 1) m_stunMulSlot[i] = 1.0f;
      m_motionVector = Vec4{-1.0f, -1.0f, -1.0f, 1.0f};
    }
  }
  if (mainPair) {
    if (first == 0 && count > 1 && !m_anim[1].subMotionNode) {
      AnimSlotCopy(&m_anim[1], &m_anim[0]);
      RestoreHiddenNodes(this);
      if (reset && GetCharaArea().motion.clearNodeHideFlags) GetCharaArea().motion.clearNodeHideFlags(this);
      // Only the character's own script writes it: a word already 0 is not stored again.
      if (m_sameEfxUid.load(std::memory_order_relaxed) != 0) m_sameEfxUid.store(0, std::memory_order_relaxed);
    }
    RefreshMotionAggregates(this);
  }
  return 1;
}

int32_t CCharMgr::SetSlotMotionByName(AnimSlot* slots, int32_t count, const char* name, int32_t index,
                                      int32_t reset) {
  const ObjectSetTable* table = CharObjectSets(this);
  const int32_t motion = table && name ? ObjectSetFindMotion(table, m_objSetIndex, name) : -1;
  return SetSlotMotion(slots, count, motion, index, reset);
}

int32_t CCharMgr::RequestSlotMotion(AnimSlot* slots, int32_t count, int32_t motion, int32_t index,
                                    int32_t checkPriority) {
  const ObjectSetRow* row = CharObjectSetRow(this);
  if (!slots || count <= 0 || index >= count || !row || !row->animations || motion < 0 ||
      motion >= row->animationCount)
    return 0;
  const int32_t priority = row->animations[motion].priority;
  if (checkPriority) {
    if (index < 0) {
      bool hold = false;
      for (int32_t i = 0; i < count; ++i) {
        slots[i].pendingMotion = motion;
        if (slots[i].resetMotion == motion || slots[i].priority > priority) hold = true;
      }
      if (hold) return 0;
    } else if (slots[index].resetMotion == motion || slots[index].priority > priority) {
      slots[index].pendingMotion = motion;
      return 0;
    }
  }
  if (index >= 0) {
    AnimSlot& s = slots[index];
    s.pendingMotion = motion;
    if (s.changeLocked == 0 && motion != s.resetMotion) return SetSlotMotion(slots, count, motion, index, checkPriority);
    return 0;
  }
  int32_t result = 0;
  for (int32_t i = 0; i < count; ++i) {
    slots[i].pendingMotion = motion;
    if (slots[i].changeLocked == 0 && motion != slots[i].resetMotion) result = SetSlotMotion(slots, count, motion, i, 1);
  }
  return result;
}

int32_t CCharMgr::RequestSlotMotionByName(AnimSlot* slots, int32_t count, const char* name, int32_t index,
                                          int32_t checkPriority) {
  const ObjectSetTable* table = CharObjectSets(this);
  const int32_t motion = table && name ? ObjectSetFindMotion(table, m_objSetIndex, name) : -1;
  return RequestSlotMotion(slots, count, motion, index, checkPriority);
}

int32_t CCharMgr::SetMainMotion(int32_t motion, int32_t index, int32_t reset) {
  return SetSlotMotion(m_anim, 2, motion, index, reset);
}
int32_t CCharMgr::SetMainMotionByName(const char* name, int32_t index, int32_t reset) {
  return SetSlotMotionByName(m_anim, 2, name, index, reset);
}
int32_t CCharMgr::RequestMainMotion(int32_t motion, int32_t index, int32_t checkPriority) {
  return RequestSlotMotion(m_anim, 2, motion, index, checkPriority);
}
int32_t CCharMgr::RequestMainMotionByName(const char* name, int32_t index, int32_t checkPriority) {
  return RequestSlotMotionByName(m_anim, 2, name, index, checkPriority);
}
