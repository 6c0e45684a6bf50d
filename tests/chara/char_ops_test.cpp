// The small character services: option letters, part set-up, jumps, reference points, opacity,
// the light record, position and out-of-play checks, tint, battle stance, node lists, add-on
// models and monster drops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_bind.h"
#include "chara/char_model.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "hal/crt_rand.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "support/bind_world.h"
#include "support/capture.h"
#include "support/it3_writer.h"
#include "render/texture/tex_mgr.h"
#include "table/skill_equip.h"

namespace {

// How many logged lines read exactly the text.
int Lines(const std::string& log, const std::string& text) {
  int n = 0;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (line.rfind("!Err! ", 0) == 0) line = line.substr(6);
    if (line == text) ++n;
    at = end + 1;
  }
  return n;
}

// The generator's sequence after a seed, as the C runtime computes it.
struct RandScript {
  uint32_t state;
  explicit RandScript(uint32_t seed) : state(seed) { hal::CrtSrand(seed); }
  int Next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

void PlaceNode(CNode* n, float x, float y, float z) {
  MatrixIdentity(&n->m_worldmatrix);
  n->m_worldmatrix.m[12] = x;
  n->m_worldmatrix.m[13] = y;
  n->m_worldmatrix.m[14] = z;
}

struct DropLog {
  std::vector<int32_t> items;
  std::vector<float> directions;
  std::vector<int32_t> money;
};
DropLog* g_drops = nullptr;  // test-only sink of the drop hooks

void InstallDropHooks(DropLog* log) {
  g_drops = log;
  CharBindHooks& h = GetCharaArea().bindHooks;
  h.spawnDropItem = [](GameScene*, int32_t item, const Vec4*, float direction, uint32_t flags, float scale) {
    EXPECT_EQ(flags, 0x10000u);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    g_drops->items.push_back(item);
    g_drops->directions.push_back(direction);
  };
  h.dropMoneyCoins = [](int32_t amount, int32_t spread, int32_t kind, const Vec4*, float factor) {
    EXPECT_EQ(kind, 9);
    EXPECT_FLOAT_EQ(factor, 2.0f);
    EXPECT_GE(spread, 3);
    EXPECT_LE(spread, 7);
    g_drops->money.push_back(amount);
  };
}

}  // namespace

TEST(CharOps, OptionLettersSetBitsAndFindB) {
  CCharMgr c;
  struct Case {
    const char* text;
    uint32_t flags;
    int32_t bAt;
    uint8_t optionL;
  } const cases[] = {
      {"ALB", 0x80000000u | 0x400000u | 0x400u, 2, 1},
      {"alb", 0, -1, 0},
      {"xxBxB", 0x400000u, 2, 0},
      {"FHVZGSNRPCMTEWIUKD", 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x200 | 0x800 | 0x1000 | 0x4000 | 0x8000 |
                                 0x10000 | 0x20000 | 0x100000 | 0x200000 | 0x1000000 | 0x40000000u,
       -1, 0},
  };
  for (const Case& k : cases) {
    c.m_flags = 0x8;  // cleared first
    c.m_optionL = 0;
    EXPECT_EQ(ParseCharOptions(&c, k.text), k.bAt) << k.text;
    EXPECT_EQ(c.m_flags, k.flags) << k.text;
    EXPECT_EQ(c.m_optionL, k.optionL) << k.text;
  }
}

TEST(CharOps, PartSetUpTakesHpAttributesAndParams) {
  BindWorld w;
  CCharMgr owner;
  owner.m_baseMaxHp = 3000.0f;
  owner.m_typeId = 0x100004;
  owner.m_attrPairs[1] = CharAttrPair{5, 1.0f};
  CSubAtari part;
  SSubAtariSet r{};
  r.shape = 2;
  r.hpMode = 0;
  r.hpValue = 500;
  std::strcpy(r.node, "none");
  for (int32_t id : {1, 5, 9, 12, 20, 30, 40}) r.zoku[id] = id * 10;  // seven values
  for (int32_t& p : r.paramPercent) p = 0;
  r.paramPercent[1] = 50;
  r.paramAdd[1] = 3;
  LevelStatus s = owner.m_status;  // the owner's HP words with its attack
  s.attack = 100.0f;
  owner.m_status = s;
  SetupSubAtariPart(&owner, &part, &r);
  EXPECT_FLOAT_EQ(part.m_baseMaxHp, 1500.0f);  // per mille of the maximum HP base
  EXPECT_FLOAT_EQ(part.m_baseHp, 1500.0f);
  EXPECT_EQ(part.m_owner, &owner);
  EXPECT_EQ(part.m_partNode, nullptr);
  EXPECT_EQ(part.m_typeId, 0x100004);
  EXPECT_EQ(part.m_kind, 4);
  // Entry 0 empty takes id 1; entry 1 already holds 5; then 9, 12, 20, 30; 40 is dropped.
  const int32_t codes[6] = {1, 5, 9, 12, 20, 30};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(part.m_attrPairs[i].code, codes[i]);
  EXPECT_FLOAT_EQ(part.m_attrPairs[1].value, 50.0f);
  LevelStatus out;
  out = part.m_status;
  EXPECT_FLOAT_EQ(out.attack, 53.0f);
  // Absolute HP and a disabled row.
  r.hpMode = 1;
  SetupSubAtariPart(&owner, &part, &r);
  EXPECT_FLOAT_EQ(part.m_baseHp, 500.0f);
  r.shape = 0;
  r.hpValue = 1;
  SetupSubAtariPart(&owner, &part, &r);
  EXPECT_FLOAT_EQ(part.m_baseHp, 500.0f);
  part.m_owner = nullptr;
}

TEST(CharOps, StartJumpOnAndOffTheGround) {
  CCharMgr c;
  c.m_onGround = 0;
  EXPECT_EQ(StartJump(&c, 1.0f), 0);
  c.m_onGround = 1;
  c.m_pos = Vec4{0, 0, 5, 0};
  c.m_airTime = 0.0f;
  EXPECT_EQ(StartJump(&c, 0.0f), 1);
  EXPECT_EQ(c.m_onGround, 0);
  EXPECT_FLOAT_EQ(c.m_vSpeed, 0.0f);
  EXPECT_FLOAT_EQ(c.m_pos.z, 5.0f);
  EXPECT_FLOAT_EQ(c.m_airTime, 0.0f);
  c.m_onGround = 1;
  c.m_flags = kCharFlagSwimming;  // in water: others always halve
  EXPECT_EQ(StartJump(&c, 2.0f), 1);
  EXPECT_FLOAT_EQ(c.m_vSpeed, 1.0f);
  EXPECT_FLOAT_EQ(c.m_pos.z, 5.1f);
  EXPECT_FLOAT_EQ(c.m_airTime, 5.0f);
}

TEST(CharOps, ReferencePointsWithAndWithoutNodes) {
  CharaWorld world;
  CCharMgr c;
  c.m_pos = Vec4{1, 2, 3, 7};
  c.m_yaw = 1.5707964f;
  c.m_upperBodyNode = nullptr;
  Vec4 p;
  c.GetBodyPoint(&p);
  EXPECT_EQ(std::vector<float>({p.x, p.y, p.z, p.w}), std::vector<float>({1, 2, 3, 0}));
  c.GetTopPoint(&p);
  EXPECT_FLOAT_EQ(p.z, 3.0f);
  // The aim offset (1, 0, 2) turned by a facing of pi/2: sin(-f) = -1, cos(-f) = 0.
  c.m_aimOffset = Vec4{1, 0, 2, 0};
  c.GetAimPoint(&p);
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  EXPECT_NEAR(p.y, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(p.z, 5.0f);
  // Nodes win over the position.
  CNode body, top, aim;
  body.Init();
  top.Init();
  aim.Init();
  PlaceNode(&body, 10, 0, 0);
  PlaceNode(&top, 0, 20, 0);
  PlaceNode(&aim, 0, 0, 30);
  c.m_bodyNode = &body;
  c.m_bodyOffset = Vec4{0, 0, 1, 0};
  c.m_topNode = &top;
  c.m_topOffset = Vec4{0, 0, 2, 0};
  c.GetBodyPoint(&p);
  EXPECT_FLOAT_EQ(p.x, 10.0f);
  EXPECT_FLOAT_EQ(p.z, 1.0f);
  c.GetTopPoint(&p);
  EXPECT_FLOAT_EQ(p.y, 20.0f);
  EXPECT_FLOAT_EQ(p.z, 2.0f);
  c.m_aimNode = &aim;
  c.m_aimOffset = Vec4{};
  c.GetAimPoint(&p);
  EXPECT_FLOAT_EQ(p.z, 30.0f);
  // A NaN offset logs each bad component and still gives the point.
  c.m_aimOffset = Vec4{0, 0, std::numeric_limits<float>::quiet_NaN(), 0};
  const std::string log = CaptureStdout([&] { c.GetAimPoint(&p); });
  EXPECT_EQ(Lines(log, "nan"), 1);
  EXPECT_FLOAT_EQ(p.x, 0.0f);
  c.m_bodyNode = c.m_topNode = c.m_aimNode = nullptr;
}

TEST(CharOps, OpacityAndLightRecord) {
  CharaWorld world;
  CCharMgr c;
  c.m_fadeAlpha = 1.0f;
  c.m_opacity.appearFade = 0.5f;
  EXPECT_FLOAT_EQ(c.GetFadeAlpha(), 0.5f);
  c.m_opacity.upTime = 0.0f;
  EXPECT_FLOAT_EQ(c.GetFadeAlpha(), 0.0f);
  c.m_opacity = CharOpacityInputs{};
  c.m_opacity.pairFirst = 1.0f;
  c.m_opacity.pairMultiplier = 0.25f;
  EXPECT_FLOAT_EQ(c.GetFadeAlpha(), 0.25f);
  c.m_opacity = CharOpacityInputs{};
  c.m_flags = kCharFlagNeverCulled;
  c.m_kind = 2;
  c.m_opacity.distanceFade = 1;
  c.m_fadeFactor = 0.5f;
  EXPECT_FLOAT_EQ(c.GetFadeAlpha(), 0.5f);

  GetCharaArea().bindHooks.leaderLight = [](CharLeaderLight* l) {
    l->on = 1;
    l->strength = 5.0f;
  };
  c.m_tint = Vec4{1, 1, 1, 1};
  c.m_drawAlpha = 0.75f;
  struct Case {
    int32_t pass;
    bool second;
    float j;
    float intensity, deltaIntensity, deltaRed;
    uint8_t blend;
  } const cases[] = {
      {0, false, 0.0f, 0.5f, 0.0f, 0.0f, 0},
      {0, true, 0.25f, 0.5f, 0.0f, 0.0f, 1},    // j <= i: blend = second * 0.5 + tint, j := i
      {0, true, 1.0f, 0.5f, 0.5f, 0.0f, 1},     // j > i: blend = tint * 0.5 + second
      {3, false, 0.0f, 0.325f, 0.0f, 0.0f, 0},  // pass 3 is softer
  };
  const Vec4 second{0, 0, 0, 0};
  for (const Case& k : cases) {
    CharLightParams r;
    FillLightParams(&c, &r, k.pass, k.second ? &second : nullptr, k.j);
    EXPECT_FLOAT_EQ(r.intensity, k.intensity) << k.pass << " " << k.j;
    EXPECT_FLOAT_EQ(r.deltaIntensity, k.deltaIntensity) << k.j;
    EXPECT_EQ(r.blendSwitch, k.blend) << k.j;
    EXPECT_FLOAT_EQ(r.opacity, 0.75f);
  }
  CharLightParams r;
  FillLightParams(&c, &r, 0, &second, 1.0f);
  EXPECT_FLOAT_EQ(r.deltaColour.x, -0.5f);
  // A full glow: the light goes dark and the rim reaches 0.7.
  c.m_glowEase[0].end.x = 1.0f;
  FillLightParams(&c, &r, 0, nullptr, 0.0f);
  EXPECT_FLOAT_EQ(r.intensity, 0.0f);
  EXPECT_FLOAT_EQ(r.rim, 0.7f);
  EXPECT_FLOAT_EQ(r.glow, 1.0f);
  EXPECT_EQ(r.secondSwitch, 1);
}

TEST(CharOps, PositionOutOfPlayStatusAndMovement) {
  CharaWorld world;
  CCharMgr c;
  std::string log = CaptureStdout([&] { c.SetPos(std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f); });
  EXPECT_EQ(Lines(log, "nan_setpos"), 1);
  EXPECT_TRUE(std::isnan(c.m_pos.x));
  c.SetPos(-20001.0f, 0.0f, 0.0f);
  c.m_flags = 0;
  c.m_hidden = 0;
  EXPECT_TRUE(c.IsParked());
  c.SetPos(0.0f, 0.0f, -20001.0f);
  EXPECT_FALSE(c.IsParked());
  CCharMgr part;
  part.m_owner = &c;
  c.m_flags = kCharFlagParked;
  EXPECT_TRUE(part.IsParked());
  part.m_owner = nullptr;

  const struct {
    int32_t kind;
    ScriptValue v;
  } sets[] = {{0, {2.5f, 0, 1}}, {1, {0.0f, 40, 0}}, {4, {80.0f, 0, 1}}, {7, {9.0f, 0, 1}}, {16, {3.0f, 0, 1}}};
  for (const auto& s : sets) c.SetStatusValue(s.kind, &s.v);
  LevelStatus st;
  st = c.m_status;
  EXPECT_EQ(st.level, 3);
  EXPECT_FLOAT_EQ(c.m_baseHp, 40.0f);
  EXPECT_FLOAT_EQ(c.m_baseMaxHp, 80.0f);
  EXPECT_FLOAT_EQ(st.attack, 9.0f);
  EXPECT_EQ(st.word44, 3);

  c.m_moveInput = Vec4{1, 1, 1, 0};
  c.m_pushVecs[5] = Vec4{2, 2, 2, 0};
  c.m_useAltYaw = 1;
  c.m_yawTarget = 0.5f;
  c.m_vSpeed = 3.0f;
  c.m_anim[9].move.pushSpeed = 4.0f;
  c.ClearMovement(0);
  EXPECT_FLOAT_EQ(c.m_moveInput.x, 0.0f);
  EXPECT_FLOAT_EQ(c.m_pushVecs[5].z, 0.0f);
  EXPECT_FLOAT_EQ(c.m_yaw, 0.5f);
  EXPECT_FLOAT_EQ(c.m_yawGoal, 0.5f);
  EXPECT_EQ(c.m_useAltYaw, 0);
  EXPECT_FLOAT_EQ(c.m_vSpeed, 0.0f);
  EXPECT_FLOAT_EQ(c.m_anim[9].move.pushSpeed, 0.0f);
}

TEST(CharOps, TintStepsTowardItsRowAndSnapsAtTimeScaleTen) {
  CharaWorld world;
  GameScene* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  world.game->scene = scene;
  CCharMgr c;
  for (float scale : {5.0f, 10.0f, 30.0f}) {
    c.m_tint = Vec4{1, 1, 1, 1};
    scene->timeScales[1] = scale;
    c.StepTintColour();
    // Without a loaded balance table every target is 0.
    const float expect = scale >= 10.0f ? 0.0f : 0.5f;
    EXPECT_FLOAT_EQ(c.m_tint.x, expect) << scale;
  }
  world.game->scene = nullptr;
  MemFree(scene);
}

TEST(CharOps, BossTargetsAndBattleStance) {
  BindWorld w;
  const int32_t row = w.NewRow("stance");
  w.Motions(row, {"ANI_WAIT", "ANI_JUMP", "ANI_DISARM"});
  CCharMgr boss, leader, part;
  w.world.game->registeredBoss = &boss;
  w.world.game->objects->leader = &leader;
  EXPECT_EQ(leader.GetTarget(), &boss);
  part.m_owner = &boss;
  EXPECT_TRUE(part.IsBossOrBossPart());
  EXPECT_TRUE(boss.IsBossOrBossPart());
  EXPECT_FALSE(leader.IsBossOrBossPart());
  part.m_owner = nullptr;
  CCharMgr monster;
  monster.m_kind = 4;
  CCharMgr other;
  other.m_kind = 1;
  other.m_target = &leader;
  EXPECT_EQ(other.GetTarget(), nullptr);  // a player character's target counts only as a monster
  other.m_target = &monster;
  EXPECT_EQ(other.GetTarget(), &monster);
  w.world.game->registeredBoss = nullptr;
  w.world.game->objects->leader = nullptr;
  EXPECT_FALSE(boss.IsBossOrBossPart());

  // Mode 0 out of battle resets the pose to ANI_WAIT; in battle on the ground it plays the disarm.
  CCharMgr c;
  c.m_objSetIndex = row;
  FillStandardMotionIndices(&c);
  c.m_onGround = 1;
  c.m_battleMode = 0;
  c.ChangeBattleStance(0, 0, 0);
  EXPECT_EQ(c.m_anim[0].currentMotion, 0);
  c.m_battleMode = 1;
  c.ChangeBattleStance(0, 0, 0);
  EXPECT_EQ(c.m_anim[0].currentMotion, 2);
  // In the air with a jump motion the pose is the jump.
  c.m_onGround = 0;
  c.m_battleMode = 0;
  c.SetPos(0, 0, 0);
  c.ChangeBattleStance(1, 0, 0);
  EXPECT_EQ(c.m_anim[0].currentMotion, 1);
}

TEST(CharOps, LightFlickerAndLevelOfDetail) {
  CNode model;
  model.Init();
  std::strcpy(model.m_name, "root");
  model.AddChild("L");
  LightEntry e{};
  std::strcpy(e.node, "L");
  e.base[0] = 1.0f;
  e.base[1] = 2.0f;
  e.base[2] = 3.0f;
  e.amplitude[0] = 0.5f;
  e.amplitude[2] = 2.0f;
  e.frequency[0] = 1.0f;
  e.frequency[2] = 3.0f;
  CharLightRecord r{};
  LightNodeBind(&r, &e, &model);
  ASSERT_NE(r.node, nullptr);
  LightNodeUpdate(&r, 0.25f);
  const int32_t i0 = static_cast<int32_t>(0.25f * 1.0f * 81.48733f + 5120.4995f) & 511;
  const int32_t i2 = static_cast<int32_t>(0.25f * 3.0f * 81.48733f + 5120.4995f) & 511;
  EXPECT_FLOAT_EQ(r.values[0], SineTableAt(i0) * 0.5f + 1.0f);
  EXPECT_FLOAT_EQ(r.values[1], 2.0f);  // amplitude 0 keeps the base
  EXPECT_FLOAT_EQ(r.values[2], SineTableAt(i2) * 2.0f + 3.0f);
  EXPECT_NEAR(SineTableAt(128), 1.0f, 1e-6f);
  r.enabled = 0;
  LightNodeUpdate(&r, 0.0f);
  EXPECT_FLOAT_EQ(r.values[2], 0.0f);
  // Without a node only the time runs.
  r.node = nullptr;
  r.values[0] = 9.0f;
  LightNodeUpdate(&r, 1.0f);
  EXPECT_FLOAT_EQ(r.time, 1.25f);
  EXPECT_FLOAT_EQ(r.values[0], 9.0f);

  const SMtdLoDNode lod[] = {{0, 0.0f, "L"}, {4, 5.0f, "L"}, {-1, 5.0f, "L"}, {1, 5.0f, ""}, {2, 5.0f, "L"},
                             {2, 8.0f, "L"}};
  LoDBinding b{};
  LoDNodeBind(&b, lod, 6, &model);
  EXPECT_EQ(b.current, -1);
  EXPECT_EQ(b.levels[0].active, 0);
  EXPECT_EQ(b.levels[1].active, 0);
  EXPECT_EQ(b.levels[2].active, 1);
  EXPECT_FLOAT_EQ(b.levels[2].distance, 8.0f);  // a later entry of a level wins
  model.Release(0);
}

TEST(CharOps, AddonModelsAndFireNodesFromTheEquipmentTable) {
  CharaWorld world;
  // Two tiny model files in the file cache; the node under a loaded add-on tells which one.
  if (!FileSystemStarted()) FileSystemStart();
  auto textures = std::make_unique<CTexMgr>();
  CTexMgr::Init(textures.get(), nullptr);
  auto put = [](const char* name, const char* mark) {
    const std::vector<uint8_t> bytes = it3::ModelBytes({{"Scene", {}, 0, 0, {mark}, {}}, {mark, {}, 0, 0, {}, {}}});
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    ASSERT_EQ(FileCacheAdd(CurrentPath(GetPathState(), name), block, static_cast<int32_t>(bytes.size()), 1), 0);
  };
  put("def.it3", "def.it3");
  put("exact.it3", "exact.it3");
  // The file each add-on child was loaded from, in child order.
  auto loadedPaths = [](CNode* parent) {
    std::vector<std::string> paths;
    for (int32_t i = 0; i < parent->m_childcount; ++i) {
      CNode* child = parent->m_children[i];
      if (std::strcmp(child->m_name, "#ADDON") == 0 && child->m_childcount > 0)
        paths.emplace_back(child->m_children[0]->m_name);
    }
    return paths;
  };
  // Texts: "", "Bone_hip", "def.it3", "exact.it3", "Fire_a", "Fire_b".
  const char texts[] = "\0Bone_hip\0def.it3\0exact.it3\0Fire_a\0Fire_b";
  const int32_t hip = 1, def = 10, exact = 18, fireA = 28, fireB = 35;
  auto run = [&](std::vector<EquipEntry> entries) {
    EquipTable& t = *world.game->equip;
    t.entries = entries.data();
    t.count = static_cast<int32_t>(entries.size());
    t.texts = const_cast<char*>(texts);
    t.textSize = sizeof texts;
    CCharMgr c;
    c.m_typeId = 3;
    c.m_statusEquip[1] = 40;  // the second id stands for the layered slots
    c.m_model = new CNode();
    c.m_model->Init();
    CNode* h2 = c.m_model->AddChild("Bone_hip");
    h2->AddChild("Fire_a");
    h2->AddChild("Fire_b");
    AttachAddonModels(&c);
    std::vector<std::string> got = loadedPaths(h2);
    int32_t children = 0;
    for (int32_t i = 0; i < h2->m_childcount; ++i)
      if (std::strcmp(h2->m_children[i]->m_name, "#ADDON") == 0) ++children;
    EXPECT_EQ(children, static_cast<int32_t>(got.size()));
    // Attaching again replaces the children.
    AttachAddonModels(&c);
    int32_t again = 0;
    for (int32_t i = 0; i < h2->m_childcount; ++i)
      if (std::strcmp(h2->m_children[i]->m_name, "#ADDON") == 0) ++again;
    EXPECT_EQ(again, children);
    BindFireNodes(&c);
    std::vector<std::string> fire;
    for (CNode* n : c.m_fireNodes) fire.push_back(n ? n->m_name : "-");
    got.insert(got.end(), fire.begin(), fire.end());
    t.entries = nullptr;
    t.count = 0;
    t.texts = nullptr;
    return got;
  };
  const EquipEntry defAddon{-1, 3, kEquipAddon, 0, 0, {}, hip, def};
  const EquipEntry exactAddon{40, 3, kEquipAddon, 0, 0, {}, hip, exact};
  const EquipEntry otherType{40, 4, kEquipAddon, 0, 0, {}, hip, def};
  const EquipEntry fireDefault{-1, 3, kEquipFgFire, 0, 0, {}, fireA, 2};
  const EquipEntry fireExact{40, 3, kEquipFgFire, 0, 0, {}, fireB, 2};
  // The exact entry after the default: only the exact one.
  EXPECT_EQ(run({defAddon, exactAddon, otherType}),
            (std::vector<std::string>{"exact.it3", "-", "-", "-", "-"}));
  // The exact entry first: the default after it is attached on the next pass.
  EXPECT_EQ(run({exactAddon, defAddon}), (std::vector<std::string>{"exact.it3", "def.it3", "-", "-", "-", "-"}));
  // FGFIRE: the exact node wins over the default of the same slot, in either order.
  for (auto order : {std::vector<EquipEntry>{exactAddon, fireDefault, fireExact},
                     std::vector<EquipEntry>{exactAddon, fireExact, fireDefault}}) {
    const auto got = run(order);
    EXPECT_EQ(got[3], "Fire_b");
  }
  // GetAddonModelName without a matching entry.
  CCharMgr c;
  c.m_typeId = 3;
  int32_t start = 0, flag = 5;
  const char* node = nullptr;
  EXPECT_EQ(GetAddonModelName(&c, 0, &node, &start, &flag), nullptr);
  EXPECT_EQ(start, 0);
  EXPECT_STREQ(node, "");
  EXPECT_EQ(flag, 0);
  CaptureStdout([&] { CTexMgr::Shutdown(textures.get()); });
  FileCacheReset();
}

TEST(CharOps, HitDropsWithAScriptedGenerator) {
  CharaWorld world;
  DropLog log;
  InstallDropHooks(&log);
  auto scene = std::make_unique<GameScene>();
  scene->context = world.game;
  world.game->scene = scene.get();
  CCharMgr m, hero;
  m.m_kind = 4;
  m.m_typeId = 0x100002;
  hero.m_kind = 1;
  hero.m_yaw = 0.5f;
  CharDropTable& d = m.m_drops;
  d.commonItem = 10;
  d.midItem = 20;
  d.rareItem = 30;
  d.commonWeight = 6;
  d.midWeight = 3;
  d.rareWeight = 1;

  // Weighted choice: rare 1 * 1.25 -> 1, mid 3, common 6 of a total 10; one drop left.
  for (uint32_t seed = 1; seed < 40; ++seed) {
    log.items.clear();
    d.hitDropsLeft = 1;
    RandScript rs(seed);
    const int q = rs.Next() % 10;
    EXPECT_TRUE(TryDropOnHit(&m, &hero, 0, 0, 1));
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0], q < 1 ? 30 : q < 4 ? 20 : 10) << seed;
    EXPECT_EQ(d.hitDropsLeft, 0);  // consumed
    EXPECT_FLOAT_EQ(log.directions[0], 3.14159265f - 0.5f);
    const uint16_t bit = q < 1 ? 0x100 : q < 4 ? 0x80 : 0x40;
    EXPECT_TRUE(scene->monsterRecords[2] & bit);
  }
  // The scene's bonus mode adds 10 bonus points: rare 1 * 1.4 * 1.25 -> 2, mid 3 * 1.4 -> 4.
  scene->bonusMode = 1;
  for (uint32_t seed = 1; seed < 40; ++seed) {
    log.items.clear();
    d.hitDropsLeft = 1;
    RandScript rs(seed);
    const int q = rs.Next() % 12;
    EXPECT_TRUE(TryDropOnHit(&m, &hero, 0, 0, 1));
    ASSERT_EQ(log.items.size(), 1u);
    EXPECT_EQ(log.items[0], q < 2 ? 30 : q < 6 ? 20 : 10) << seed;
  }
  scene->bonusMode = 0;
  // A registered boss (battle mask 3) holds the drops back.
  {
    world.game->registeredBoss = &m;
    log.items.clear();
    d.hitDropsLeft = 1;
    TryDropOnHit(&m, &hero, 0, 0, 1);
    EXPECT_TRUE(log.items.empty());
    world.game->registeredBoss = nullptr;
  }
  // Nothing left and not forced: a special hit drops money, a multiple of 5 up to 32765.
  for (uint32_t seed : {1u, 7u, 1234u}) {
    log.money.clear();
    d.hitDropsLeft = 0;
    d.hitDropMax = 0;
    RandScript rs(seed);
    const int r = rs.Next();
    EXPECT_FALSE(TryDropOnHit(&m, &hero, 1, 0, 0));
    ASSERT_EQ(log.money.size(), 1u);
    EXPECT_EQ(log.money[0], r - r % 5);
    EXPECT_EQ(log.money[0] % 5, 0);
    EXPECT_LE(log.money[0], 32765);
  }
  // All weights 0 and no player attacker: nothing spawns, yet the special hit counts.
  d.commonWeight = d.midWeight = d.rareWeight = 0;
  d.hitDropsLeft = 0;
  d.hitDropMax = 2;
  d.hitDropCounter = 0;
  log.items.clear();
  int counted = 0;
  for (uint32_t seed = 1; seed < 30; ++seed) {
    d.hitDropCounter = 0;
    RandScript rs(seed);
    const int roll = rs.Next() % 1000;
    EXPECT_FALSE(TryDropOnHit(&m, nullptr, 1, 0, 0));
    EXPECT_EQ(d.hitDropCounter, roll < 900 ? 1 : 0);
    counted += d.hitDropCounter;
  }
  EXPECT_GT(counted, 0);
  EXPECT_TRUE(log.items.empty());
  // Non-monsters and non-player attackers roll nothing.
  CCharMgr npc;
  npc.m_kind = 2;
  EXPECT_FALSE(TryDropOnHit(&npc, nullptr, 0, 1, 0));
  EXPECT_FALSE(TryDropOnHit(&m, &npc, 0, 1, 0));

  // The special item: 500 boosted is 600.
  d.specialItem = 99;
  d.specialChance = 500;
  for (uint32_t seed = 1; seed < 60; ++seed) {
    log.items.clear();
    RandScript rs(seed);
    const int roll = rs.Next() % 1000;
    EXPECT_EQ(TrySpecialDrop(&m, &hero, 1), roll < 600) << seed;
  }
  d.specialChance = 0;
  EXPECT_FALSE(TrySpecialDrop(&m, &hero, 1));
  EXPECT_TRUE(scene->monsterRecords[2] & 0x200);

  // The hit-drop count: each whole count of the range about equally often.
  d.hitDropMin = 1;
  d.hitDropMax = 3;
  int seen[5] = {};
  hal::CrtSrand(5);
  for (int i = 0; i < 3000; ++i) {
    RollHitDrops(&m);
    ASSERT_GE(d.hitDropsLeft, 1);
    ASSERT_LE(d.hitDropsLeft, 3);
    ++seen[d.hitDropsLeft];
  }
  for (int k = 1; k <= 3; ++k) EXPECT_GT(seen[k], 800) << k;
  GetCharaArea().bindHooks = CharBindHooks{};
  g_drops = nullptr;
  world.game->scene = nullptr;
}
