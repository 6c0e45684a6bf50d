// Placement, turning, look-at and the model draw of a character.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/chara_area.h"
#include "game/game_context.h"
#include "game/map_services.h"
#include "support/balance_rows.h"
#include "game/map_tables.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "model/node.h"
#include "platform/settings.h"
#include "support/chara_world.h"
#include "support/object_set_fixture.h"
#include "table/object_set.h"

namespace char_body_test {
namespace {


// Condition kind 2 (petrification) steps of 10: 10 is level 2, 20 or more level 3.
struct StatusRows : ScopedBalanceRows {
  StatusRows() { Set(2, {0.0f, 10.0f}); }
};

struct Body {
  CharaWorld world;
  StatusRows rows;
  CCharMgr c;
  Body() {
    c.m_model = new CNode();
    c.m_model->Init();
    std::strcpy(c.m_model->m_name, "root");
  }
  ~Body() {
    c.ReleaseModel();
  }
};

}  // namespace

// ---- Placement ----

namespace {
struct PlaceHooks {
  static inline int32_t hookShots = 0;
  static void Add(const char*, CCharMgr*, float, float, float, int32_t, uint32_t) { ++hookShots; }
};
}  // namespace

TEST(CharPlacement, MonsterScaleAndMotionData) {
  CharaWorld world;
  CharModelHooks& h = GetCharaArea().modelHooks;
  ObjectSetFixture sets(world.game);
  ASSERT_GE(sets.Reader("set", {"v"}), 0);
  h.addHookShotTarget = &PlaceHooks::Add;
  PlaceHooks::hookShots = 0;

  hal::CrtSrand(7);

  CCharMgr a;
  a.m_minScale = 2.0f;
  a.m_maxScale = 3.0f;
  a.m_baseMaxHp = 0.25f;
  SetupPlacedChar(&a, "wolf", 1, 1, 2, 3, 90.0f, 1.0f, "A", "set:v", "lbl", nullptr, nullptr, 4, false);
  EXPECT_GE(a.m_scale, 2.0f);
  EXPECT_LE(a.m_scale, 3.0f);
  EXPECT_EQ(a.m_scale, a.m_scaleZ);
  EXPECT_FLOAT_EQ(a.m_yaw, 90.0f * 0.0174533f);
  EXPECT_EQ(a.m_yawGoal, a.m_yaw);
  EXPECT_EQ(a.m_baseMaxHp, 1.0f);
  EXPECT_EQ(a.m_baseHp, 1.0f);
  EXPECT_TRUE(a.m_flags & kCharFlagNeverCulled);
  EXPECT_GE(a.m_objSetIndex, 0);
  EXPECT_EQ(a.m_objSetIndex, sets.Row("set", "v"));
  EXPECT_EQ(a.m_motionSetLoaded, 1);  // the motion data of its row was loaded
  EXPECT_EQ(PlaceHooks::hookShots, 1);
  EXPECT_STREQ(a.m_scriptLabel, "lbl");
  EXPECT_STREQ(a.m_placeText1, "");

  struct Case {
    const char* deathLabel;
    float scale;
    float expected;  // < 0: random between 2 and 3
  } const cases[] = {{"die", 1.0f, 1.0f}, {"-x", 1.0f, -1.0f}, {"", 1.0f, -1.0f}, {"die", 1.5f, 1.5f}};
  for (const Case& k : cases) {
    CCharMgr b;
    b.m_minScale = 2.0f;
    b.m_maxScale = 3.0f;
    SetupPlacedChar(&b, "wolf", 1, 0, 0, 0, 0, k.scale, "", "-", nullptr, k.deathLabel, nullptr, 4, false);
    if (k.expected < 0) {
      EXPECT_GE(b.m_scale, 2.0f) << k.deathLabel;
      EXPECT_LE(b.m_scale, 3.0f) << k.deathLabel;
    } else {
      EXPECT_EQ(b.m_scale, k.expected) << k.deathLabel;
    }
    // "-" chooses no set and loads no motion data.
    EXPECT_EQ(b.m_objSetIndex, -1);
    EXPECT_EQ(b.m_motionSetLoaded, 0);
  }

  // A long text is cut to 63 characters.
  CCharMgr d;
  const std::string longText(100, 'x');
  SetupPlacedChar(&d, longText.c_str(), 1, 0, 0, 0, 0, 1.0f, nullptr, "-", longText.c_str(), nullptr, nullptr, 2,
                  false);
  EXPECT_EQ(std::strlen(d.m_text), 63u);
  EXPECT_EQ(std::strlen(d.m_scriptLabel), 63u);
}

TEST(CharPlacement, TheLaterPartyCharacterLeads) {
  CharaWorld world;
  CCharMgr a, b;
  SetCharRole(&a, 1);
  EXPECT_EQ(world.game->objects->leader, &a);
  SetCharRole(&b, 1);
  EXPECT_EQ(world.game->objects->leader, &b);
  SetCharRole(&a, 16);  // the treasure-box kind takes no role
  EXPECT_EQ(world.game->objects->leader, &b);
}

namespace {

int32_t MapSeven() { return 7; }

struct MarkerTable {
  std::vector<EventMarkerRecord> rows;
  std::string pool;
  std::vector<int32_t> flags;
  MapTable saved;
  MarkerTable() : saved(GetMapTable(MapTableKind::kEventMarker)) {}
  void Install() {
    MapTable& t = GetMapTable(MapTableKind::kEventMarker);
    t.records = rows.data();
    t.count = static_cast<int32_t>(rows.size());
    t.pool = pool.data();
    t.poolSize = static_cast<uint32_t>(pool.size());
  }
  ~MarkerTable() { GetMapTable(MapTableKind::kEventMarker) = saved; }
};

}  // namespace

TEST(CharPlacement, MarkerRowsMapTheirTypesAndReadFlagsSafely) {
  CharaWorld world;
  GetCharaArea().modelHooks.currentMapId = &MapSeven;
  MarkerTable table;
  table.pool = std::string("\0npc\0other\0", 11);
  table.flags = {100, 25000, 101};
  auto row = [&](int32_t type, uint32_t name, int32_t map) {
    EventMarkerRecord r{};
    r.type = type;
    r.name = name;
    r.mapId = map;
    return r;
  };
  // Three rows: an unknown code, a row for another owner and a kind-4 row with its flags.
  table.rows = {row(77, 1, 7), row(4, 5, 7), row(44, 1, 7)};
  table.rows[2].required = &table.flags[0];
  table.rows[2].requiredCount = 1;
  table.rows[2].forbidden = &table.flags[1];
  table.rows[2].forbiddenCount = 2;
  table.Install();
  GetMapServices().flags = world.game->gameFlags;
  CCharMgr c;
  std::strcpy(c.m_name, "npc");
  // The rows are used only while their flags hold.
  ApplyNpcArgs(&c);
  EXPECT_EQ(c.m_eventMarkers[0].kind, 0);
  world.game->gameFlags[100] = 1;
  ApplyNpcArgs(&c);
  EXPECT_EQ(c.m_eventMarkers[0].kind, 4);  // the unknown code was skipped; this row filled entry 0
  EXPECT_EQ(c.m_eventMarkers[0].requiredCount, 1);
  EXPECT_EQ(c.m_eventMarkers[0].forbiddenCount, 2);
  EXPECT_EQ(c.m_eventMarkers[1].kind, 0);

  // Flag 100 is required; 25000 lies outside the flags and counts as not set.
  EXPECT_TRUE(EventMarkerActive(&c, 0));
  world.game->gameFlags[101] = 1;
  EXPECT_FALSE(EventMarkerActive(&c, 0));
  world.game->gameFlags[101] = 0;
  world.game->gameFlags[100] = 0;
  EXPECT_FALSE(EventMarkerActive(&c, 0));
  c.m_eventMarkers[0].required[0] = 25000;
  EXPECT_FALSE(EventMarkerActive(&c, 0));
  c.m_eventMarkers[0].required[0] = -3;
  EXPECT_FALSE(EventMarkerActive(&c, 0));
  EXPECT_FALSE(EventMarkerActive(&c, 16));
  EXPECT_FALSE(EventMarkerActive(&c, -1));
  EXPECT_FALSE(EventMarkerActive(&c, 1));

  // Each type code maps to its kind; at most 16 entries are filled.
  struct Case {
    int32_t type, kind;
  } const kinds[] = {{4, 1}, {11, 2}, {39, 3}, {41, 4}, {42, 4}, {43, 4}, {44, 4}, {45, 4}, {46, 4}, {49, 4}};
  table.rows.clear();
  for (const Case& k : kinds) table.rows.push_back(row(k.type, 1, 7));
  for (int32_t i = 0; i < 10; ++i) table.rows.push_back(row(39, 1, 7));
  table.rows.push_back(row(4, 1, 8));  // another map
  table.Install();
  ApplyNpcArgs(&c);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(c.m_eventMarkers[i].kind, kinds[i].kind) << kinds[i].type;
  for (int32_t i = 10; i < 16; ++i) EXPECT_EQ(c.m_eventMarkers[i].kind, 3);
  // Without a current map every entry is cleared.
  GetCharaArea().modelHooks.currentMapId = nullptr;
  ApplyNpcArgs(&c);
  EXPECT_EQ(c.m_eventMarkers[0].kind, 0);
}

// ---- Turning ----

TEST(CharTurn, MoveRequestsTurnAtMostOneStep) {
  CharaWorld world;
  CCharMgr c;
  c.m_frameFactor = 1.0f;
  c.m_turnSpeed = 0.1f;
  c.m_turnRate = 1.0f;
  c.m_yaw = 0.0f;  // facing (0, -1)
  c.m_moveInput = Vec4{0.0f, 0.0f, 0.0f, 5.0f};
  TurnToMoveDir(&c);
  EXPECT_EQ(c.m_moveInput.w, 5.0f);  // a zero request is left alone

  c.m_moveInput = Vec4{0.0f, 2.0f, 1.0f, 1.0f};  // straight behind
  TurnToMoveDir(&c);
  const float len = std::sqrt(c.m_moveInput.x * c.m_moveInput.x + c.m_moveInput.y * c.m_moveInput.y);
  EXPECT_NEAR(len, 2.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(std::atan2(-c.m_moveInput.x, -c.m_moveInput.y)), 0.1f, 1e-5f);
  EXPECT_EQ(c.m_moveInput.z, 0.0f);
  EXPECT_EQ(c.m_moveInput.w, 0.0f);
  EXPECT_EQ(c.m_yaw, 0.0f);
}

TEST(CharTurn, WrappingEndsForAnyAngle) {
  struct Case {
    float in, out;
  } const cases[] = {{0.5f, 0.5f}, {4.0f, 4.0f - 6.283186f}, {-4.0f, 6.283186f - 4.0f},
                     {NAN, 0.0f}, {INFINITY, 0.0f}};
  for (const Case& k : cases) EXPECT_NEAR(WrapTurn(k.in), k.out, 1e-5f) << k.in;
  const float far = WrapTurn(1e30f);
  EXPECT_LE(std::fabs(far), 3.1416f);
}

TEST(CharTurn, FaceTowardTurnsByTheFraction) {
  CharaWorld world;
  CCharMgr c;
  c.m_yaw = 0.0f;  // facing -y; +x lies at yaw -pi/2
  FaceTurn t = FaceToward(&c, 1.0f, 0.0f, 1.0f);
  EXPECT_NEAR(t.yaw, -kPi / 2, 1e-5f);
  EXPECT_NEAR(c.m_yawGoal, -kPi / 2, 1e-5f);
  c.m_yaw = 0.0f;
  t = FaceToward(&c, 1.0f, 0.0f, 0.5f);
  EXPECT_NEAR(t.yaw, -kPi / 4, 1e-5f);
  EXPECT_NEAR(t.turn, -kPi / 2, 1e-5f);
}

TEST(CharTurn, MovementStopsOnlyOutsideLocomotionAndAttacks) {
  CharaWorld world;
  ObjectSetRow& row = world.game->objectSets->rows[1];
  std::strcpy(row.name, "r");
  AnimationEntry entries[3] = {};
  std::strcpy(entries[0].name, "ANI_ATK1");
  std::strcpy(entries[1].name, "ANI_DAMAGE");
  std::strcpy(entries[2].name, "ANI_WALK");
  row.animations = entries;
  row.animationCount = 3;
  struct Case {
    int32_t motion;
    bool stops;
  } const cases[] = {{0, false}, {1, true}, {2, false}, {9, true}};
  for (const Case& k : cases) {
    CCharMgr c;
    c.m_objSetIndex = 1;
    c.m_anim[0].currentMotion = k.motion;
    c.m_yaw = 1.0f;
    c.m_yawGoal = 2.0f;
    c.m_moveInput = Vec4{1.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(c.StopMoveUnlessLocomotion(), k.stops) << k.motion;
    EXPECT_EQ(c.m_moveInput.x, k.stops ? 0.0f : 1.0f) << k.motion;
    EXPECT_EQ(c.m_yawGoal, k.stops ? 1.0f : 2.0f) << k.motion;
  }
  row.animations = nullptr;
  row.animationCount = 0;
  std::memset(row.name, 0, sizeof row.name);
}

TEST(CharTurn, TheFirstLightSampleIsTakenWhole) {
  CharaWorld world;
  CharModelHooks& h = GetCharaArea().modelHooks;
  h.sceneLightColour = Vec4{1.0f, 0.5f, 0.25f, 1.0f};
  h.sceneLightPairs[1][0] = Vec4{0.0f, 0.0f, -2.0f, 0.0f};
  h.sceneLightPairs[1][1] = Vec4{3.0f, 0.0f, 0.0f, 0.0f};
  CCharMgr c;
  c.UpdateModelLight();
  EXPECT_EQ(c.m_lightColor.x, 1.0f);
  EXPECT_EQ(c.m_lightColor.y, 0.5f);
  EXPECT_FLOAT_EQ(c.m_lightDirA.z, -1.0f);
  EXPECT_FLOAT_EQ(c.m_lightDirB.x, 1.0f);
  h.sceneLightColour = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  c.UpdateModelLight();
  EXPECT_FLOAT_EQ(c.m_lightColor.x, 0.8f);
}

// ---- Look-at ----

namespace {

struct Looker : Body {
  CNode* head;
  Vec4 target{};
  Looker() {
    head = c.m_model->AddChild("Bone_head");
    MatrixIdentity(&head->m_worldmatrix);
    c.m_lookNode = head;
    c.m_frameFactor = 1.0f;
    c.m_lookTarget = &target;
  }
};

}  // namespace

TEST(CharLook, APointBehindKeepsTheHeadTurningItsWay) {
  Looker l;
  l.c.m_yaw = 0.0f;  // facing -y
  l.c.m_lookSmooth = 0.0f;
  l.c.m_lookYawOut = 0.5f;
  l.target = Vec4{0.1f, 10.0f, 0.0f, 1.0f};  // behind, a little to the side of negative yaw
  l.c.PostStep();
  EXPECT_NEAR(l.c.m_lookYawOut, 0.87266f, 1e-4f);  // the positive limit, not the negative one
  EXPECT_NE(l.head->m_overridematrix, nullptr);
  EXPECT_TRUE(l.head->m_state & 0x4000u);
  // Without a running turn the same point turns the head the short way.
  l.c.m_lookYawOut = -0.5f;
  l.c.PostStep();
  EXPECT_NEAR(l.c.m_lookYawOut, -0.87266f, 1e-4f);
}

TEST(CharLook, ANodRunsItsCyclesThenClears) {
  Looker l;
  l.c.m_lookTarget = nullptr;
  l.c.m_nodLength = 20;
  l.c.m_nodCount = 3;
  int32_t frames = 0, bent = 0;
  while (l.c.m_nodLength != 0 && frames < 100) {
    l.c.PostStep();
    ++frames;
    if (std::fabs(l.c.m_headQuat.x) + std::fabs(l.c.m_headQuat.y) > 0.01f) ++bent;
  }
  EXPECT_EQ(frames, 60);
  EXPECT_EQ(l.c.m_nodCount, 0);
  EXPECT_GT(bent, 30);
  // Back to rest once the nod has ended.
  l.c.PostStep();
  EXPECT_EQ(l.c.m_headQuat.w, 1.0f);
  EXPECT_EQ(l.head->m_overridematrix, nullptr);
}

TEST(CharLook, EyesStayInsideTheirLimits) {
  Looker l;
  l.c.m_eyeNode = l.head;
  l.c.m_lookWeight = 1.0f;
  l.c.m_eyeLimitR = 0.5f;
  l.c.m_eyeLimitL = 0.0f;
  l.c.m_eyeLimitU = 0.5f;
  l.c.m_eyeLimitT = 0.5f;
  for (float yaw : {-2.5f, -1.2f, 1.2f, 2.5f}) {
    l.c.ComputeEyeOffset(0.0f, yaw, 1.0f);
    if (yaw > 0.0f)
      EXPECT_EQ(l.c.m_eyeOffsetX, 0.0f) << yaw;  // limit L of 0: never right of centre
    else
      EXPECT_NE(l.c.m_eyeOffsetX, 0.0f) << yaw;
    EXPECT_LE(std::fabs(l.c.m_eyeOffsetX), 1.0f);
  }
  // A low weight narrows the range to twice the weight.
  l.c.m_lookWeight = 0.1f;
  EXPECT_FLOAT_EQ(l.c.ComputeEyeOffset(2.0f, -3.0f, 1.0f), 0.2f);
  EXPECT_LE(std::fabs(l.c.m_eyeOffsetY), 0.2f);
}

TEST(CharLook, APetrifiedCharacterKeepsItsHeadRotation) {
  Looker l;
  l.c.m_lookSmooth = 0.0f;
  l.target = Vec4{-10.0f, -10.0f, 0.0f, 1.0f};
  l.c.PostStep();
  const Vec4 kept = l.c.m_headQuat;
  ASSERT_GT(std::fabs(kept.z), 0.01f);
  l.c.m_conditions.condTime[2] = 25.0f;  // level 3
  l.target = Vec4{10.0f, -10.0f, 0.0f, 1.0f};
  l.c.m_lookTarget = nullptr;
  l.c.PostStep();
  EXPECT_EQ(l.c.m_headQuat.z, kept.z);
  EXPECT_NE(l.head->m_overridematrix, nullptr);
}

// ---- Drawing ----

namespace {

struct DrawRecord {
  int32_t calls = 0;
  Vec4 colour{};
  int32_t mask = 0, a = 0, b = 0;
  bool shadowHidden = false;
  CharShaderConstants constants{};
};
class Drawn : public CCharMgr {
 public:
  int32_t visible = 1;
  bool pending = false, party = false;
  DrawRecord record;
  int32_t QueryVisible() override { return visible; }
  bool QueryPending() override { return pending; }
  int32_t IsPlayerClass() override { return party ? 1 : 0; }
};

int32_t RecordDraw(CCharMgr* chr, CNode* model, const Matrix44*, const Matrix44*, int32_t mask, const Vec4* colour,
                   const Vec4*, int32_t a, int32_t b) {
  DrawRecord* rec = &static_cast<Drawn*>(chr)->record;
  ++rec->calls;
  rec->colour = *colour;
  rec->mask = mask;
  rec->a = a;
  rec->b = b;
  int32_t counter = 0;
  const CNode* shadow = model->FindNodePrefix("mesh_shadow", &counter);
  rec->shadowHidden = shadow && (shadow->m_flags & 0x20u);
  rec->constants = GetCharaArea().modelHooks.shaderConstants;
  return 1;
}

struct DrawBody {
  CharaWorld world;
  StatusRows rows;
  Drawn c;
  DrawRecord& record = c.record;
  CNode* shadow;
  DrawBody() {
    c.m_model = new CNode();
    c.m_model->Init();
    c.m_model->AddChild("body");
    shadow = c.m_model->AddChild("mesh_shadow01");
    c.m_matrixReady = 1;
    c.m_fadeAlpha = 1.0f;
    c.m_kind = 2;
    GetCharaArea().modelHooks.drawTree = &RecordDraw;
  }
  ~DrawBody() {
    c.ReleaseModel();
  }
};

}  // namespace

TEST(CharDraw, FadedCharactersAreNotDrawn) {
  DrawBody d;
  d.c.m_fadeAlpha = 0.0624f;
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.record.calls, 0);
  d.c.m_fadeAlpha = 0.0625f;
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.record.calls, 1);
  EXPECT_EQ(d.record.a, 3);  // the pass count of pass 1
  EXPECT_EQ(d.record.mask, -1);
  d.c.m_baseColor.w = 0.005f;
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.record.calls, 1);
}

// A dead body fades with its death sequence; a living character, whose death fade reads 0, and
// a dead party member are drawn as their other fades say.
TEST(CharDraw, ADeadBodyFadesWithItsDeath) {
  struct Case {
    float dyingTime, deathFade;
    bool party;
    float alpha;
  } cases[] = {
      {0.0f, 0.0f, false, 1.0f},  // alive
      {5.0f, 1.0f, false, 1.0f},  // its death motion plays, whole
      {9.5f, 0.5f, false, 0.5f},  // fading
      {13.0f, 0.0f, false, 0.0f},  // faded out
      {13.0f, 0.0f, true, 1.0f},   // a party member's body is the player's to show
  };
  for (const Case& k : cases) {
    DrawBody d;
    d.c.party = k.party;
    d.c.m_dyingTime = k.dyingTime;
    d.c.m_deathFade = k.deathFade;
    d.c.DrawModel(nullptr, 0, 1);
    EXPECT_FLOAT_EQ(d.c.m_drawAlpha, k.alpha) << k.dyingTime;
    EXPECT_EQ(d.record.calls, k.alpha >= 0.0625f ? 1 : 0) << k.dyingTime;
  }
}

TEST(CharDraw, PassThreeFadesWithDistance) {
  DrawBody d;
  const float savedDistance = GetSettings().drawDistance;
  GetSettings().drawDistance = 4.0f;
  const float root = 2.0f;
  struct Case {
    float distance, alpha;
  } const cases[] = {{45.0f * root, 1.0f}, {50.0f * root, -1.0f}, {55.0f * root, 0.0f}, {60.0f * root, 0.0f}};
  for (const Case& k : cases) {
    d.c.SetPos(k.distance, 0.0f, 0.0f);
    d.c.DrawModel(nullptr, 0, 3);
    if (k.alpha >= 0.0f)
      EXPECT_NEAR(d.c.m_drawAlpha, k.alpha, 1e-3f) << k.distance;
    else
      EXPECT_GT(d.c.m_drawAlpha, 0.1f);
  }
  GetSettings().drawDistance = savedDistance;
}

TEST(CharDraw, OccludedCharactersFadeAndStop) {
  DrawBody d;
  d.c.pending = true;
  d.c.visible = 0;
  for (int32_t i = 0; i < 7; ++i) d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.c.m_drawAlpha, 1.0f);
  d.c.DrawModel(nullptr, 0, 1);  // count 8
  EXPECT_FLOAT_EQ(d.c.m_drawAlpha, 7 * 0.125f);
  for (int32_t i = 0; i < 20; ++i) d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.c.m_occludedCount, 15);
  const int32_t calls = d.record.calls;
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.record.calls, calls);  // no longer drawn
  d.c.DrawModel(nullptr, 0, 3);
  EXPECT_EQ(d.record.calls, calls + 1);  // pass 3 still draws
  d.c.m_flags |= kCharFlagNeverCulled;
  d.c.visible = 1;
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.c.m_occludedCount, 14);
  EXPECT_EQ(d.c.m_drawAlpha, 1.0f);
}

TEST(CharDraw, ShadowMeshesHideOnlyDuringTheDraw) {
  DrawBody d;
  d.shadow->m_flags = 0x4;
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_TRUE(d.record.shadowHidden);
  EXPECT_EQ(d.shadow->m_flags, 0x4u);
  // A marked node hides in passes 1 and 3 only.
  d.c.m_model->m_children[0]->m_passhide = 1;
  d.c.DrawModel(nullptr, 0, 2);
  EXPECT_EQ(d.c.m_model->m_children[0]->m_flags & 0x20u, 0u);
}

TEST(CharDraw, PetrificationStartsAGlowTransition) {
  DrawBody d;
  d.c.m_conditions.condTime[2] = 12.0f;  // level 2
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.c.m_glowTo, 0.5f);
  EXPECT_EQ(d.c.m_glowFrom, 0.0f);
  EXPECT_EQ(d.c.m_glowTime, 10.0f);
  EXPECT_EQ(d.c.m_glowActive, 1);
  d.c.m_glowElapsed = 5.0f;
  EXPECT_FLOAT_EQ(CharGlowLevel(&d.c), 0.25f);
  // A running transition is not restarted.
  d.c.m_conditions.condTime[2] = 25.0f;
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.c.m_glowTo, 0.5f);
}

TEST(CharDraw, TheSharedConstantsAreRestored) {
  DrawBody d;
  CharShaderConstants& k = GetCharaArea().modelHooks.shaderConstants;
  k.rangeStart = 42.0f;
  d.c.m_shaderRangeStart = 3.0f;
  d.c.m_shaderRangeLength = 4.0f;
  d.c.m_eyeOffsetX = 0.5f;
  d.c.DrawModel(nullptr, 0, 1);
  ASSERT_EQ(d.record.calls, 1);
  EXPECT_EQ(d.record.constants.rangeStart, 3.0f);
  EXPECT_EQ(d.record.constants.rangeInvLength, 0.25f);
  EXPECT_EQ(d.record.constants.eyeOffsets[0], 0.5f);
  EXPECT_EQ(k.rangeStart, 42.0f);
  EXPECT_EQ(k.eyeOffsets[0], 0.0f);
  // The tints multiply the colour: objects by the scene's byte tint.
  d.c.m_kind = 8;
  GetCharaArea().modelHooks.objectTint[2] = 0;  // red
  d.c.DrawModel(nullptr, 0, 1);
  EXPECT_EQ(d.record.colour.x, 0.0f);
  EXPECT_EQ(d.record.colour.y, 1.0f);
}
}  // namespace char_body_test
