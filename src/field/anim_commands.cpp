#include "field/anim_commands.h"

#include <cstring>

#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/motion_play.h"
#include "chara/party_placement.h"
#include "field/script_command_chr.h"
#include "game/game_context.h"
#include "game/script_command_context.h"
#include "libmisc/paths.h"
#include "render/texture/tex_mgr.h"
#include "table/object_set.h"

namespace {

using Handler = const uint8_t*;

constexpr int32_t kWaitStarted = 4;  // scratch byte after the noted id

SceneObject* AnimOwner(ScriptTarget* owner) { return dynamic_cast<SceneObject*>(owner); }

CCharMgr* AnimChr(const ScriptArg& arg, ScriptTarget* owner) {
  return ScriptCommandChr(ScriptGameContext(), arg.text, owner);
}

// The sub record k (0-7), or null for another index.
AnimSlot* SubRecord(CCharMgr* c, int32_t k) {
  return ScriptInRange(k, 0, kAnimSubSlots - 1) ? &c->m_anim[kAnimMainSlots + k] : nullptr;
}

// The main record a wait command watches: -1 and 1 take record 1 while it plays on its own,
// else record 0; 0 takes record 0. Null for any other index.
const AnimSlot* WatchedRecord(const CCharMgr* c, int32_t index) {
  if (index == 0) return &c->m_anim[0];
  if (index == -1 || index == 1) return c->m_anim[1].subMotionNode ? &c->m_anim[1] : &c->m_anim[0];
  return nullptr;
}

// which != 0 watches the last set motion (every set writes it), 0 the current one.
int32_t WatchedId(const AnimSlot* s, int32_t which) { return which != 0 ? s->startedMotion : s->currentMotion; }

Handler ChangeAnimation(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                        ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AnimChr(args[0], owner)) {
    const int32_t index = ScriptArgInt(args[2]);
    if (ScriptArgInt(args[3]) != 0) c->SetMainMotionByName(args[1].text, index, 1);
    else c->RequestMainMotionByName(args[1].text, index, 1);
  }
  return ScriptFinish(done, run, nextPc);
}

// Back to the neutral motion: at mode 0 a character in its battle stance lowers its weapon
// ("ANI_DISARM", or its wait motion when its set has none).
void ResetMotionOf(CCharMgr* c, int32_t mode) {
  int32_t motion = c->m_motionIndex.wait;
  if (mode == 0 && c->m_battleMode) {
    const ObjectSetTable* table = CharObjectSets(c);
    const int32_t disarm = table ? ObjectSetFindMotion(table, c->m_objSetIndex, "ANI_DISARM") : -1;
    if (disarm >= 0) motion = disarm;
  }
  if (motion >= 0) c->SetMainMotion(motion, -1, 1);
}

Handler ResetMotion(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                    ScriptArg* args, ScriptTarget* owner) {
  GameScene* scene = ScriptGameScene();
  const int32_t mode = ScriptArgInt(args[1]);
  CCharMgr* c = nullptr;
  for (int32_t n = NextCharByRef(scene, &c, args[0].text, -1, AnimOwner(owner));;) {
    if (c) ResetMotionOf(c, mode);
    if (n < 0) break;
    n = NextCharByRef(scene, &c, args[0].text, n, AnimOwner(owner));
  }
  return ScriptFinish(done, run, nextPc);
}

Handler WaitAnimation(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                      ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* c = AnimChr(args[0], owner);
  const AnimSlot* s = c ? WatchedRecord(c, ScriptArgInt(args[1])) : nullptr;
  if (!s) return ScriptFinish(done, run, nextPc);
  const int32_t id = WatchedId(s, ScriptArgInt(args[2]));
  // The first run is marked in the scratch rather than read from the timer: frames of step 0
  // (a paused scene) would otherwise note the id again and miss a set made meanwhile.
  if (!run->scratch[kWaitStarted]) {
    std::memcpy(run->scratch, &id, sizeof id);
    run->scratch[kWaitStarted] = 1;
    return nextPc;
  }
  int32_t first;
  std::memcpy(&first, run->scratch, sizeof first);
  return id != first ? ScriptFinish(done, run, nextPc) : nextPc;
}

Handler WaitAnimation2(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* c = AnimChr(args[0], owner);
  const ObjectSetTable* table = c ? CharObjectSets(c) : nullptr;
  const AnimSlot* s = table ? WatchedRecord(c, ScriptArgInt(args[1])) : nullptr;
  if (!s) return ScriptFinish(done, run, nextPc);
  const int32_t named = ObjectSetFindMotion(table, c->m_objSetIndex, args[3].text);
  const int32_t id = WatchedId(s, ScriptArgInt(args[2]));
  const int32_t mode = ScriptArgInt(args[4]);
  if ((mode == 0 && id != named) || (mode == 1 && id == named)) return ScriptFinish(done, run, nextPc);
  return nextPc;
}

Handler ChangeSubAnimation(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                           ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* c = AnimChr(args[0], owner);
  if (AnimSlot* s = c ? SubRecord(c, ScriptArgInt(args[1])) : nullptr) {
    if (ScriptArgInt(args[3]) != 0) c->SetSlotMotionByName(s, 1, args[2].text, 0, 1);
    else c->RequestSlotMotionByName(s, 1, args[2].text, 0, 1);
  }
  return ScriptFinish(done, run, nextPc);
}

Handler SubAnimationMode(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                         ScriptArg* args, ScriptTarget* owner) {
  // SetSubSlotMode refuses an index outside the sub records itself.
  if (CCharMgr* c = AnimChr(args[0], owner)) c->SetSubSlotMode(ScriptArgInt(args[1]), ScriptArgInt(args[2]));
  return ScriptFinish(done, run, nextPc);
}

Handler WaitAniProcess(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                       ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AnimChr(args[0], owner)) c->m_work.animWait = 1;
  return ScriptFinish(done, run, nextPc);
}

Handler SetMotSpd(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                  ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AnimChr(args[0], owner)) {
    const int32_t index = ScriptArgInt(args[1]);
    const float speed = ScriptArgFloat(args[2]);
    if (index < 0) c->m_anim[0].speed = c->m_anim[1].speed = speed;
    else if (AnimSlot* s = SubRecord(c, index)) s->speed = speed;
  }
  return ScriptFinish(done, run, nextPc);
}

Handler SetCancelAnimationLerp(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run,
                               ScriptThread*, ScriptArg* args, ScriptTarget* owner) {
  if (CCharMgr* c = AnimChr(args[0], owner))
    for (AnimSlot& s : c->m_anim) s.noBlend = 1;
  return ScriptFinish(done, run, nextPc);
}

Handler ChangeFace(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                   ScriptArg* args, ScriptTarget* owner) {
  CCharMgr* c = AnimChr(args[0], owner);
  GameContext* game = ScriptGameContext();
  // An empty reference (it finds an unnamed character) switches the face override off.
  if (c && !args[0].text[0]) {
    SetFace(c, -1, args[1].text, args[2].text, 0);
  } else if (c && game && game->textures) {
    char base[kScriptArgText];
    PathBaseName(base, args[3].text, sizeof base);
    const int32_t slot = FindTexByName(game->textures, base, 1);
    if (slot >= 0) SetFace(c, slot, args[1].text, args[2].text, 1);
  }
  return ScriptFinish(done, run, nextPc);
}

// A nod of the head (kind 0) or a shake (kind 1): count swings of period frames each.
const uint8_t* StartNod(const uint8_t* nextPc, int32_t* done, ScriptRunState* run, ScriptArg* args,
                        ScriptTarget* owner, int32_t kind) {
  if (CCharMgr* c = AnimChr(args[0], owner)) {
    c->m_nodCount = ScriptArgInt(args[1]);
    c->m_nodLength = ScriptArgInt(args[2]);
    c->m_nodShake = kind;
    c->m_nodTime = 0.0f;
  }
  return ScriptFinish(done, run, nextPc);
}

Handler HeadYes(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
                ScriptArg* args, ScriptTarget* owner) {
  return StartNod(nextPc, done, run, args, owner, 0);
}

Handler HeadNo(const uint8_t* nextPc, int32_t* done, ScriptFuncContext*, ScriptRunState* run, ScriptThread*,
               ScriptArg* args, ScriptTarget* owner) {
  return StartNod(nextPc, done, run, args, owner, 1);
}

}  // namespace

void InstallAnimCommands(ScriptHandler* table) {
  table[0x8006 - kScriptOpBase] = ChangeAnimation;
  table[0x807E - kScriptOpBase] = ResetMotion;
  table[0x80EE - kScriptOpBase] = WaitAnimation;
  table[0x8144 - kScriptOpBase] = WaitAnimation2;
  table[0x8120 - kScriptOpBase] = ChangeSubAnimation;
  table[0x8121 - kScriptOpBase] = SubAnimationMode;
  table[0x8124 - kScriptOpBase] = WaitAniProcess;
  table[0x813E - kScriptOpBase] = SetMotSpd;
  table[0x822C - kScriptOpBase] = SetCancelAnimationLerp;
  table[0x8066 - kScriptOpBase] = ChangeFace;
  table[0x8067 - kScriptOpBase] = HeadYes;
  table[0x8068 - kScriptOpBase] = HeadNo;
}
