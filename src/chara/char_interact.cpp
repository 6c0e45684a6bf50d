#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "chara/action_input.h"
#include "chara/char_ai.h"
#include "chara/char_mgr.h"
#include "chara/char_move.h"
#include "chara/chara_area.h"
#include "chara/event_area.h"
#include "chara/scene_access.h"
#include "game/char_icon.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/screen_fade.h"
#include "libmisc/entrytable.h"
#include "libmisc/errorlog.h"
#include "libmisc/literal.h"

namespace {

constexpr int32_t kPromptMax = 76;

const CharAiHooks& CharInteractHooks() { return GetCharaArea().aiHooks; }
InteractState& State() { return GetCharaArea().interact; }

bool Labelled(const char* text) { return text[0] && std::strcmp(text, "-") != 0; }

CArrangeBase* Placed(int32_t i) {
  const TCMemMgr& pool = GamePool(kPoolArgBs);
  if (!pool.items || i < 0 || i >= pool.count) return nullptr;
  return static_cast<CArrangeBase*>(pool.items[i]);
}

CCharMgr* PlacedChr(int32_t i) {
  CCharMgr* c = AsCharMgr(Placed(i));
  return c && c->m_kind != 0 ? c : nullptr;
}

uint32_t ContextState() {
  GameContext* game = GetCharaArea().game;
  return game ? game->sceneState.load(std::memory_order_relaxed) : 0u;
}

// The literal text used as a prompt format: its first "%s" takes the name, "%%" is a percent
// sign, and any other conversion is copied as it stands (the text is data, never a format).
void FormatPrompt(char* out, size_t size, const char* format, const char* name) {
  size_t n = 0;
  bool used = false;
  for (const char* p = format ? format : ""; *p && n + 1 < size; ++p) {
    if (p[0] == '%' && p[1] == 's' && !used) {
      for (const char* q = name; *q && n + 1 < size; ++q) out[n++] = *q;
      used = true;
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out[n++] = '%';
      ++p;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
}

bool GatePasses(CCharMgr* c) {
  if (c->m_gateKind == 3) return true;
  int32_t value = c->m_gateValue;
  if (c->m_gateFlag >= 0) {
    if (c->m_gateFlag > 19999) {
      ErrorLog("GetFlag flag_no over\n");
      value = 0;
    } else {
      value = CurrentGameFlag(c->m_gateFlag);
    }
  }
  return (value & 0xffc00) != 0;
}

bool LeaderBusy(CCharMgr* leader) {
  const int32_t m = leader->m_anim[0].currentMotion;
  const CCharMgr::MotionIds& a = leader->m_ani;
  if (m >= 0 && (m == a.wait || m == a.run || m == a.walk || m == a.hagihagi)) return false;
  if (!leader->m_onGround || leader->IsMotionLocked()) return true;
  constexpr uint32_t kBusy = kCharFlagFloating | kCharFlagHeld | kCharFlagKnockImmune;
  constexpr uint32_t kBusyAct =
      kActNoJump | kActAttacking | kActNoStagger | kActGuarding | kActLeaderBusy | kActNoGravity;
  constexpr uint32_t kBusyAct2 = kAct2LeaderBusyA | kAct2LeaderBusyB | kAct2LeaderBusyC;
  return (leader->m_flags & kBusy) || (leader->GetMotionAttrA() & kBusyAct) || (leader->GetMotionAttrB() & kBusyAct2);
}

void AttachPair(CCharMgr* leader, CCharMgr* target, int32_t kind, bool shown) {
  if (CharInteractHooks().iconAttachPair) CharInteractHooks().iconAttachPair(leader, target, kind, 0, shown);
}

void Popup(const char* text) {
  if (CharInteractHooks().addPopupText) CharInteractHooks().addPopupText(3, text);
}

// A number read after the key in a camera box name: digits, '.' and a leading '-'.
bool ReadKey(const char* name, char key, float* out) {
  for (const char* p = name; *p; ++p) {
    if (*p != key) continue;
    char digits[63];
    size_t n = 0;
    const char* q = p + 1;
    if (*q == '-') digits[n++] = *q++;
    while (n < sizeof digits - 1 && ((*q >= '0' && *q <= '9') || *q == '.')) digits[n++] = *q++;
    digits[n] = 0;
    if (n == 0 || (n == 1 && digits[0] == '-')) continue;
    *out = std::strtof(digits, nullptr);
    return true;
  }
  return false;
}

}  // namespace

int32_t FindInteractTarget(CCharMgr* leader) {
  if (!leader) return 0;
  GameScene* scene = CurrentScene();
  if (leader->m_interactCooldown > 0.0f) {
    leader->m_interactCooldown -= scene ? scene->frameStep : 1.0f;
    return 0;
  }
  const uint32_t state = ContextState();
  CCharMgr* target = nullptr;
  if (!(state & 0x11u) && !(scene && (scene->sceneState || scene->pauseBits))) {
    const bool lightOn = CharInteractHooks().leaderLightOn ? CharInteractHooks().leaderLightOn(leader) : false;
    float nearest = 0.0f;
    const TCMemMgr& pool = GamePool(kPoolArgBs);
    for (int32_t i = 0; pool.items && i < pool.count; ++i) {
      CCharMgr* c = PlacedChr(i);
      if (!c || c == leader || !Labelled(c->m_placeText1) || c->IsParked() || c->m_noInteract) continue;
      // The members who joined follow the leader: they are spoken to through the camp, not here.
      if (c->m_partyIndex >= 0) continue;
      if (c->m_needsLight && !(lightOn && !CurrentGameFlag(620))) continue;
      if (c->IsTargetObject()) {
        if (!GatePasses(c)) continue;
      } else if (CharInteractHooks().isHookObject && CharInteractHooks().isHookObject(c)) {
        if (!(CharInteractHooks().hookObjectUsable && CharInteractHooks().hookObjectUsable(c))) continue;
      } else if (c->m_baseHp + c->m_bonusHp < 1.0f) {
        continue;
      }
      CCharMgr* stands = c;
      if ((c->m_flags & kCharFlagNamedObject) && GetCharaArea().game) {
        stands = AsCharMgr(ArrangeOf(ParseObjectRef(GetCharaArea().game, c->m_text, c, 0)));
        if (!stands) continue;
      }
      const float dx = c->m_pos.x - leader->m_pos.x, dy = c->m_pos.y - leader->m_pos.y, dz = c->m_pos.z - leader->m_pos.z;
      const float d = dx * dx + dy * dy + dz * dz;
      if (!(d < c->m_interactRange2) || (target && !(d < nearest))) continue;
      if (c->m_corpseTime != 0.0f && !(d < 1.5f)) continue;
      target = stands;
      nearest = d;
    }
  }
  if (!target) {
    if (!(state & 0x4000000u)) leader->m_interactTarget = nullptr;
    return 0;
  }
  leader->m_interactTarget = target;
  leader->m_promptHeld = 0;
  const bool busy = LeaderBusy(leader);
  bool shown = true;
  const bool confirm = IsPadActionHeld(CurrentScene(), 5);
  if (!confirm && !busy) {
    shown = false;
    leader->m_promptHeld = 1;
  }
  char text[kPromptMax + 1];
  if (target->m_kind & 3) {
    bool anyMarker = false;
    for (const CharEventMarker& m : target->m_eventMarkers) anyMarker = anyMarker || EventMarkerActive(&m);
    if (target->HasSpecialTalk()) {
      AttachPair(leader, target, 60, shown);
    } else if (!anyMarker) {
      AttachPair(leader, target, 58, shown);
    } else if (GameScene* scene = CurrentScene()) {
      CharIconAdd(&scene->charIcons, leader, 58, 0.0f, 0.0f, 0.0f, 1.0f, 0, false, shown, false, true, true);
    }
    FormatPrompt(text, sizeof text, LiteralText(0), target->m_text);
  } else {
    AttachPair(leader, target, 60, shown);
    const bool hook = CharInteractHooks().isHookObject && CharInteractHooks().isHookObject(target);
    if (target->IsTargetObject() || hook || target->IsSpecialExamine() || !Labelled(target->m_text) ||
        std::strcmp(target->m_text, target->m_name) == 0) {
      std::snprintf(text, sizeof text, "%s", LiteralText(1) ? LiteralText(1) : "");
    } else {
      std::snprintf(text, sizeof text, "#%dB%s%s", kPromptMax, LiteralText(487) ? LiteralText(487) : "", target->m_text);
    }
    if (target->m_typeId == 277 && CharInteractHooks().objectTypeNotice) CharInteractHooks().objectTypeNotice(target->m_kindAux);
  }
  Popup(text);
  return 0;
}

int32_t CheckEventAreas(CCharMgr* c, bool key, bool force, int32_t* out, int32_t max) {
  if (!c) return 0;
  const Vec4 p = *c->GetPos();
  int32_t count = 0;
  int32_t result = 0;
  GameContext* game = GetCharaArea().game;
  CCharMgr* leader = MoveLeader();
  auto list = [&](int32_t value) -> bool {  // true: the list is full, stop
    if (out && count < max) out[count] = value;
    ++count;
    return !out || count >= max;
  };
  if (!(CurrentGameFlag(506) == 1 || force)) {
    const TCMemMgr& pool = GamePool(kPoolArgBs);
    for (int32_t i = 0; pool.items && i < pool.count; ++i) {
      CEventChrMgr* o = AsEventArea(Placed(i));
      if (!o || !(o->m_kind & 0x7f00)) continue;
      if (o->m_disabled) {
        o->m_inside = 0;
        continue;
      }
      const int32_t h = o->Contains(&p, c->m_radius, c == leader ? 1 : 0);
      if (!key) {
        if (h == 1 && o->m_inside == 0 && game) PostObjectEvent(game, o->m_placeText1, nullptr);
        o->m_inside = h == 1 ? 1 : 0;
        if (h != 0) result = 1;
      } else if (h != 0 && o->m_queryExclusion == 0) {
        if (list(i)) return out ? (count > 1 ? count : 1) : 1;
      }
    }
  }
  if (!key && !force) State().areaBlend = 0.0f;
  const CharAiHooks& hk = CharInteractHooks();
  const EntryTable* exits = hk.exitTable ? hk.exitTable() : nullptr;
  if (exits && !CurrentGameFlag(506) && !force && (key || (c->m_baseHp + c->m_bonusHp >= 1.0f))) {
    for (int32_t start = 0;;) {
      const int32_t e = EntryTableFind(exits, p.x, p.y, p.z, c->m_radius, start);
      if (e < 0) break;
      if (key) {
        if (list(e + 1000)) return out ? (count > 1 ? count : 1) : 1;
      } else if ((hk.exitDestination ? hk.exitDestination(e) : -1) != -1 && State().exitInProgress < 0) {
        CCharMgr* escort = hk.escortChr ? hk.escortChr() : nullptr;
        if (escort && !CurrentGameFlag(509)) {
          const Vec4& q = *escort->GetPos();
          const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
          if (dx * dx + dy * dy + dz * dz >= 400.0f) {
            if (game) {
              PostObjectEvent(game, "system:tear_lost", c);
              SetFlag(game, 506, 0);
            }
            if (hk.clearEscort) hk.clearEscort();
            goto camera_boxes;
          }
        }
        if (game) SetFlag(game, 506, 1);
        ScreenFadeOut(0, 11);
        State().exitInProgress = e;
        State().exitTimer = 0.0f;
      }
      if (e == -2) break;
      start = e + 1;
    }
  }
  if (key) return count;
camera_boxes:
  {
    EventBoxTable* boxes = hk.cameraBoxes ? hk.cameraBoxes() : nullptr;
    InteractState& st = State();
    uint8_t* active = st.currentBox >= 0 && hk.cameraBoxActive ? hk.cameraBoxActive(st.currentBox) : nullptr;
    if (st.currentBox >= 0 && active && !*active) {
      st.currentBox = -1;
      for (int32_t b = 0; boxes && b < boxes->count; ++b) {
        uint8_t* flag = hk.cameraBoxActive ? hk.cameraBoxActive(b) : nullptr;
        if (flag && hk.cameraBoxKind && hk.cameraBoxKind(b) < 2) *flag = 0;
      }
      return result;
    }
    for (int32_t start = 0; boxes;) {
      const int32_t b = EventBoxFind(boxes, p.x, p.y, p.z, c->m_radius, start, true);
      if (b < 0) break;
      start = b + 1;
      const int32_t kind = hk.cameraBoxKind ? hk.cameraBoxKind(b) : -1;
      const char* name = hk.cameraBoxName ? hk.cameraBoxName(b) : "";
      if (!name) name = "";
      float cam[4] = {0, 0, 0, 0};  // L, F, D, H
      float t = -1.0f, ease = 0.0f;
      if (kind == 0) {
        st.currentBox = b;
        if (hk.defaultCamera) hk.defaultCamera(cam);
        float v;
        if (ReadKey(name, 'T', &v)) t = std::fmax(v, -1.0f);
        if (ReadKey(name, 'I', &v)) ease = std::fmax(v, 0.0f);
        if (ReadKey(name, 'L', &v)) cam[0] = std::fmax(v, 1.0f);
        if (ReadKey(name, 'F', &v)) cam[1] = std::fmax(v, 1.0f);
        if (ReadKey(name, 'D', &v)) cam[2] = std::fmax(v, -30.0f);
        if (ReadKey(name, 'H', &v)) cam[3] = std::fmax(v, -10.0f);
      } else if (kind == 1) {
        st.currentBox = b;
        if (hk.areaCamera) hk.areaCamera(cam);
        ReadKey(name, 'T', &t);
        ReadKey(name, 'I', &ease);
      } else {
        continue;
      }
      if (hk.cameraStartMove)
        hk.cameraStartMove(t > 0.01f ? t : -1.0f, static_cast<int32_t>(std::lround(ease)), cam[0], cam[1], cam[2], cam[3]);
    }
  }
  return result;
}

int32_t GateEventAreaMove(CCharMgr* c, const float* newPos) {
  GameContext* game = GetCharaArea().game;
  const uint32_t state = ContextState();
  CCharMgr* leader = MoveLeader();
  const bool flag506 = CurrentGameFlag(506) != 0;
  const bool free = !(c->m_kind & 1) || (c == leader && c->m_baseHp + c->m_bonusHp >= 1.0f) || flag506;
  (void)game;
  if (free) {
    c->m_areaCount = ((state & 0x01u) || flag506) ? -1 : 0;
    return 0;
  }
  if (state & 0x01u) {
    c->m_areaCount = -1;
    return 0;
  }
  const Vec4 old = *c->GetPos();
  c->SetPos(newPos[0], newPos[1], newPos[2]);
  int32_t list[4] = {0, 0, 0, 0};
  const int32_t n = CheckEventAreas(c, true, false, list, 4);
  if (n > 0) {
    if (c->m_kind != 1) {
      c->SetPosV(&c->m_lastFreePos);
      return 1;
    }
    if (c->m_areaCount != -1) {
      for (int32_t i = 0; i < n && i < 4; ++i) {
        bool known = false;
        for (int32_t k = 0; k < c->m_areaCount && k < 4; ++k) known = known || c->m_areaIds[k] == list[i];
        if (!known || c->m_areaCount == 0) {
          c->SetPosV(&c->m_lastFreePos);
          return 4;
        }
      }
    }
    c->m_areaCount = static_cast<int8_t>(n > 4 ? 4 : n);
    for (int32_t i = 0; i < c->m_areaCount; ++i) c->m_areaIds[i] = static_cast<int16_t>(list[i]);
  } else {
    c->m_areaCount = 0;
  }
  c->SetPosV(&old);
  c->m_lastFreePos = old;
  return 0;
}
