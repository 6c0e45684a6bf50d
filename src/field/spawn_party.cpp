#include "field/spawn_party.h"

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_rebind.h"
#include "field/field_area.h"
#include "field/place_objects.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "party/party_formation.h"
#include "party/party_levels.h"
#include "party/party_skills.h"
#include "libmisc/format.h"
#include "model/node.h"

namespace {

constexpr const char* kNoPartyText = "--------";

const SpawnPartyHooks& SpawnHooks() { return GetFieldArea().spawnParty; }

}  // namespace

CCharMgr* SpawnPartyMember(GameScene* scene, PartySlotRef* entry) {
  GameContext* context = scene ? scene->context : nullptr;
  if (!context || !entry || !entry->className[0]) return nullptr;
  PartySlotRef* table = context->objects->partySlots;
  if (entry < table || entry >= table + kPartySlotCount) return nullptr;
  const auto index = static_cast<int32_t>(entry - table);

  auto* chr = dynamic_cast<CCharMgr*>(entry->character);
  if (!chr) {
    // The class name is lower-cased in place by the creation: it works on a copy.
    char name[sizeof entry->className];
    SafeCopyString(name, entry->className, sizeof name);
    chr = dynamic_cast<CCharMgr*>(CreateCharacterByName(name));
    if (!chr) return nullptr;
    entry->character = chr;
  }
  chr->m_kind = 1;
  SafeCopyString(chr->m_name, entry->name, 31);
  SafeCopyString(chr->m_text, entry->display, sizeof chr->m_text);

  chr->m_partyIndex = index;
  const SpawnPartyHooks& h = SpawnHooks();
  if (h.bindMember) h.bindMember(chr, index, &scene->save.members[index], index >= 10 && index <= 15);

  if (h.collectMarkedNodes) h.collectMarkedNodes(chr);
  if (BindCharMotionSet(chr, entry->motionText) && chr->m_objSetIndex != -1) SetMotionIDAndDataLoad_SetData(chr, 1, 1);
  if (h.updateMarkedNodes) h.updateMarkedNodes(chr);

  SafeCopyString(chr->m_scriptLabel, kNoPartyText, sizeof chr->m_scriptLabel);
  SafeCopyString(chr->m_placeText1, kNoPartyText, sizeof chr->m_placeText1);
  SafeCopyString(chr->m_placeText2, kNoPartyText, sizeof chr->m_placeText2);
  chr->m_scale = chr->m_scaleZ = 1.0f;

  // Party types take their level from the member's stored record.
  const int32_t t = PartyTypeIndex(chr->m_typeId);
  if (t >= 0) {
    chr->m_statusScale = 0.0f;
    LevelStatus& rec = scene->save.levelStatus[t];
    SetMemberLevel(scene, &rec, t, rec.level);
  }

  CharAtariRemoveOwner(chr);
  CharAtariRebuild(chr, 17);
  if (h.setupBodyParts) h.setupBodyParts(chr);

  if (chr->m_model) {
    chr->m_model->SetMarkNodeId(1);
    chr->m_model->ResetMarkNodeMask();
  }
  // Active in the pool's sense too: the character passes and the draw pass take only those.
  chr->m_active = 1;
  chr->m_registered = 1;
  FixPartyFormation(scene);
  return chr;
}
