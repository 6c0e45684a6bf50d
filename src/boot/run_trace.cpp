#include "boot/run_trace.h"

#include "boot/root_record.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "table/object_set.h"

bool WriteRunTraceLine(std::FILE* out, int32_t frame, RootRecord* root) {
  GameContext* game = root ? root->game : nullptr;
  if (!out || !game || !game->scene || !game->objects.get()) return false;
  auto* leader = dynamic_cast<CCharMgr*>(game->objects->leader);
  if (!leader) return false;
  const Vec4* at = leader->GetPos();
  const ObjectSetRow* row = CharObjectSetRow(leader);
  const int32_t m = leader->m_anim[0].currentMotion;
  const char* motion = row && m >= 0 && m < row->animationCount && row->animations[m].name[0] ? row->animations[m].name : "-";
  std::fprintf(out, "%d %.4f %.4f %.4f %s\n", frame, at->x, at->y, at->z, motion);
  return true;
}
