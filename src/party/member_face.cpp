#include "party/member_face.h"

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/scene_start.h"
#include "party/canvas2d.h"
#include "party/hud_sheets.h"
#include "table/skill_equip.h"

namespace {

// The first of the three costume words that is set; a current costume of 0 counts as none.
int32_t CurrentCostume(const GameScene* scene, int32_t member) {
  const int16_t* slots = scene->save.costumes.slot[member];
  for (int32_t k = 0; k < 3; ++k)
    if (slots[k] != -1) return slots[k] == 0 && k == 0 ? -1 : slots[k];
  return -1;
}

}  // namespace

const EquipEntry* FindMemberFaceRecord(const GameScene* scene, int32_t member, int32_t kind) {
  if (!scene || !scene->context || member < 0 || member >= kPartyMembers) return nullptr;
  const EquipTable* table = scene->context->equip.get();
  if (!table || !table->entries) return nullptr;
  const int32_t costume = CurrentCostume(scene, member);
  const EquipEntry* any = nullptr;
  for (int32_t i = 0; i < table->count; ++i) {
    const EquipEntry& e = table->entries[i];
    if (e.character != member + 1 || e.kind != kind) continue;
    if (costume != -1 && e.item == costume) return &e;
    if (e.item == -1 && !any) any = &e;
  }
  return any;
}

const char* GetMemberFaceName(int32_t member, int32_t kind) {
  const GameContext* context = SceneContext();
  const GameScene* scene = context ? context->scene : nullptr;
  const EquipEntry* e = FindMemberFaceRecord(scene, member, kind);
  if (!e) return nullptr;
  if (kind == kFaceKindMini || EquipTextBIsNumber(kind)) return "";
  return EquipText(scene->context->equip.get(), e->textB);
}

int32_t MemberMiniFaceIndex(const GameScene* scene, int32_t member) {
  if (!((member >= 0 && member <= 6) || (member >= 10 && member <= 15))) return -1;
  const EquipEntry* e = FindMemberFaceRecord(scene, member, kFaceKindMini);
  return e ? e->textB : -1;
}

void DrawMiniFace(GameScene*, int32_t index, float x, float y, float alpha, uint32_t colour) {
  if (index < 0) return;
  const float u = static_cast<float>(index / 10) * 104.0f, v = static_cast<float>(index % 10) * 40.0f;
  CanvasSheetSprite(GetHudSheets().miniFace, x, y, x + 104.0f, y + 40.0f, u, v, u + 104.0f, v + 40.0f, alpha, 0.0f,
                    colour & 0xFFFFFFu);
}
