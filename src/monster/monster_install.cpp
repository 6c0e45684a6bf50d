// What the monster core puts into the running game: the idle move of the behaviour step and
// the default services.
#include "chara/char_ai_hooks.h"
#include "chara/char_bind.h"
#include "chara/chara_area.h"
#include "chara/char_status.h"
#include "chara/scene_access.h"
#include "effect/effect_api.h"
#include "monster/hit_event_shots.h"
#include "monster/monster_respawn.h"
#include "monster/monster.h"
#include "monster/monster_area.h"
#include "party/party_levels.h"
#include "sound/sound.h"

namespace monster_install {
namespace {

// The behaviour step asks for the idle action mode's set-up while no action runs.
void IdleMove(CCharMgr* c, int32_t mode, const float* params) {
  (void)params;
  CMonster* m = AsMonster(c);
  if (!m) return;
  const float* p = m->m_ms.settings.idleParams;
  SetupMonsterMove(m, mode, p[0], p[1], p[2], p[3], p[4]);
}

int32_t PlaySound(int32_t id, const float* position) { return PlaySE3D(id, position, 100.0f, 0, 0.0f, 0); }

uint64_t SpawnAttack(const AttackEffectDesc* desc) { return SpawnAttackEffect(desc, nullptr, 1.0f, 1.0f, nullptr, 0); }

void GiveExp(CCharMgr* monster) {
  const LevelStatus status = BaseStatus(monster);
  AddMemberExp(CurrentScene(), &status, true, -1, true, false);
}

bool DropItem(CCharMgr* monster, CCharMgr* attacker) { return TryDropOnHit(monster, attacker, 0, 0, 1); }

void Coins(int32_t amount, const Vec4* position) {
  if (const auto coins = GetCharaArea().bindHooks.dropMoneyCoins) coins(amount, 1, 0, position, 1.0f);
}

bool DropRare(CCharMgr* monster, CCharMgr* attacker) { return TrySpecialDrop(monster, attacker, 0); }

}  // namespace
}  // namespace monster_install

void InstallMonsterCore() {
  MonsterRespawnInstall();
  HitEventShotsInstall();
  using namespace monster_install;
  GetCharaArea().aiHooks.runActCommand = IdleMove;
  MonsterServices& s = GetMonsterArea().services;
  s.playSE3D = PlaySound;
  s.spawnAttackEffect = SpawnAttack;
  s.addMemberExp = GiveExp;
  s.dropItem = DropItem;
  s.dropRareItem = DropRare;
  s.dropMoneyCoins = Coins;
  // Target sights, part gauges, the leader's down state and the wave bases' decoy
  // values come with their own areas: until then nothing happens.
}
