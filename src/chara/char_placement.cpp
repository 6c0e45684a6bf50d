#include <cstring>

#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/map_rules.h"
#include "game/map_tables.h"
#include "game/object_refs.h"
#include "model/node.h"
#include "table/object_set.h"

namespace {

constexpr int32_t kMarkers = 16;

void CopyText63(char* out, const char* text) {
  std::memset(out, 0, 64);
  if (text) std::strncpy(out, text, 63);
}

CharModelHooks& Hooks() { return GetCharaArea().modelHooks; }

void MarkModel(CCharMgr* chr, uint8_t id) {
  if (!chr->m_model) return;
  chr->m_model->SetMarkNodeId(id);
  chr->m_model->ResetMarkNodeMask();
}

int32_t MarkerKind(int32_t type) {
  switch (type) {
    case 4: return 1;
    case 11: return 2;
    case 39: return 3;
    case 41: case 42: case 43: case 44: case 45: case 46: case 49: return 4;
    default: return 0;
  }
}

// A flag number outside the table reads as not set.
int32_t FlagValue(int32_t n) {
  GameContext* game = GetCharaArea().game;
  if (!game || n < 0 || n >= kGameFlagCount) return 0;
  return GetFlag(game, n);
}

}  // namespace

void SetupPlacedChar(CCharMgr* chr, const char* text, int32_t kindAux, float x, float y, float z, float yawDegrees,
                     float scale, const char* options, const char* motionSet, const char* scriptLabel,
                     const char* text2, const char* text1, int32_t kind, bool reuse) {
  CopyText63(chr->m_text, text);
  chr->m_kindAux = kindAux;
  chr->SetPos(x, y, z);
  chr->m_placedPos = *chr->GetPos();
  chr->m_yaw = chr->m_yawGoal = yawDegrees * 0.0174533f;
  ParseCharOptions(chr, options);
  if (reuse) {
    chr->ReuseCharModel();
  } else if (SetObjectSet(chr, motionSet) && chr->m_objSetIndex != -1) {
    SetMotionIDAndDataLoad_SetData(chr, 1, kind);
  }
  CopyText63(chr->m_scriptLabel, scriptLabel);
  CopyText63(chr->m_placeText2, text2);
  CopyText63(chr->m_placeText1, text1);
  if (kind & 4) {
    if (chr->m_baseMaxHp < 1.0f) chr->m_baseMaxHp = 1.0f;
    chr->m_baseHp = chr->m_baseMaxHp;
    float s = 1.0f;
    if (scale != 1.0f)
      s = scale;
    else if (chr->m_placeText2[0] == 0 || chr->m_placeText2[0] == '-')
      s = RandomScaleBetween(chr->m_minScale, chr->m_maxScale);
    chr->m_scale = chr->m_scaleZ = s;
    if (Hooks().removeHookShotTargets) Hooks().removeHookShotTargets(chr);
    if (Hooks().addHookShotTarget) {
      const Vec4* p = chr->GetPos();
      Hooks().addHookShotTarget(chr->m_text, chr, p->x, p->y, p->z, 1, 1025);
    }
  }
  for (void*& p : chr->m_attach) p = nullptr;
  chr->m_attachCount = 0;
}

void FinishCharSetup(CCharMgr* chr, int32_t kind) {
  FillStandardMotionIndices(chr);
  GameContext* game = GetCharaArea().game;
  if (game && CharObjectSetRow(chr)) {
    const int32_t init = ObjectSetFindMotion(game->objectSets.get(), chr->m_objSetIndex, "ANI_INIT");
    if (init != -1) chr->SetMainMotion(init, -1, 1);
  }
  chr->m_kind = kind;
  if (kind != 1 && Hooks().setChrLevel) Hooks().setChrLevel(chr);
  chr->m_scaleXyzw = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  chr->m_scaleAfter = Vec4{};
  if (Hooks().startCharScript) Hooks().startCharScript(chr);
  CharAtariRemoveOwner(chr);
  CharAtariRebuild(chr, 17);
  if (chr->m_objFlags & kCharObjFlagOwnShapes) CharAtariSetOwnFlags(chr, 0x2800);
}

void SetCharRole(CCharMgr* chr, int32_t kind) {
  switch (kind) {
    case 1: {
      MarkModel(chr, 1);
      if (GameContext* game = GetCharaArea().game) game->objects->leader = chr;
      chr->AdvanceSlotMotion(0, 0.0f, -1);
      return;
    }
    case 4:
      MarkModel(chr, 4);
      chr->AdvanceSlotMotion(0, 0.0f, -1);
      if (auto step = GetCharaArea().aiHooks.waterSurfaceStep) step(chr);
      return;
    case 2:
      MarkModel(chr, 2);
      chr->AdvanceSlotMotion(0, 0.0f, -1);
      return;
    default:
      if (!(kind & 8)) return;
      if (chr->m_model) {
        CharAtariClearFlags(chr, 0x10);
        CharAtariSetFlags(chr, 0x11);
        MarkModel(chr, 8);
      }
      chr->AdvanceSlotMotion(0, 0.0f, -1);
      return;
  }
}

void ApplyNpcArgs(CCharMgr* chr) {
  for (CharEventMarker& e : chr->m_eventMarkers) e = CharEventMarker{};
  const int32_t map = Hooks().currentMapId ? Hooks().currentMapId() : -1;
  if (map < 0) return;
  int32_t count = 0;
  const EventMarkerRecord* rows = EventMarkerRecords(&count);
  const MapTable& table = GetMapTable(MapTableKind::kEventMarker);
  if (!rows || !table.pool) return;
  for (int32_t i = 0; i < count; ++i) {
    const EventMarkerRecord& r = rows[i];
    if (r.mapId != map || r.hidden != 0 || !CheckFlagCondition(&r)) continue;
    const char* owner = GetEventMarkerText(r.name);
    if (!owner || !owner[0] || std::strcmp(owner, chr->m_name) != 0) continue;
    CharEventMarker* entry = nullptr;
    for (CharEventMarker& e : chr->m_eventMarkers)
      if (e.kind == 0) {
        entry = &e;
        break;
      }
    if (!entry) continue;
    const int32_t kind = MarkerKind(r.type);
    if (kind == 0) continue;
    entry->kind = kind;
    entry->requiredCount = r.requiredCount < kMarkers ? (r.requiredCount > 0 ? r.requiredCount : 0) : kMarkers;
    entry->forbiddenCount = r.forbiddenCount < kMarkers ? (r.forbiddenCount > 0 ? r.forbiddenCount : 0) : kMarkers;
    if (!r.required) entry->requiredCount = 0;
    if (!r.forbidden) entry->forbiddenCount = 0;
    for (int32_t k = 0; k < entry->requiredCount; ++k) entry->required[k] = r.required[k];
    for (int32_t k = 0; k < entry->forbiddenCount; ++k) entry->forbidden[k] = r.forbidden[k];
  }
}

bool EventMarkerActive(CCharMgr* chr, int32_t index) {
  if (index < 0 || index >= kMarkers) return false;
  const CharEventMarker& e = chr->m_eventMarkers[index];
  if (e.kind == 0) return false;
  for (int32_t k = 0; k < e.requiredCount && k < kMarkers; ++k)
    if (FlagValue(e.required[k]) == 0) return false;
  for (int32_t k = 0; k < e.forbiddenCount && k < kMarkers; ++k)
    if (FlagValue(e.forbidden[k]) != 0) return false;
  return true;
}
