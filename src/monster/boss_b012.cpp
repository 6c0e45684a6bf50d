// The talking boss.
#include "monster/boss_b012.h"

namespace BOSS_B012 {

int32_t CMonsB012::Update(int32_t a, int32_t jobArg, int32_t forced) { return CMonster::Update(a, jobArg, forced); }
int32_t CMonsB012::Behave() { return CMonsSAI::Behave(); }
int32_t CMonsB012::SpecialCondition1() { return 0; }
int32_t CMonsB012::SpecialAction(int32_t number) { return number == 1 ? SpecialAction1() : 0; }
void CMonsB012::SetupAfterLoad() {}
int32_t CMonsB012::SpecialAction1() { return 0; }

}  // namespace BOSS_B012
