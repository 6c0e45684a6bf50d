#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chara/char_flags.h"
#include "chara/char_status.h"
#include "field/map_lights.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/entrytable.h"
#include "libmisc/le_bytes.h"
#include "model/node.h"
#include "player/area_volume.h"
#include "player/player.h"
#include "player/player_area.h"
#include "support/balance_rows.h"
#include "support/player_world.h"

namespace area_volume_test {
namespace {

using playerworld::TestPlayer;
using playerworld::World;

Vec4 P(float x, float y, float z) { return {x, y, z, 0.0f}; }
int32_t Row(BalanceRowId r) { return static_cast<int32_t>(r); }

// A hand-made area-volume table: event-box records of 172 bytes.
struct VolumeTable {
  std::vector<uint8_t> bytes;
  EventBoxTable table{};
  // An upright box of half size h centred on (x, y), from z up by height.
  void Add(int32_t kind, const char* text, float x, float y, float z, float h, float height, int32_t shape = 0) {
    std::vector<uint8_t> rec(kEventBoxRecordSize, 0);
    std::memcpy(rec.data() + 64, text, std::min<size_t>(std::strlen(text), 64));
    WriteLeU32(rec.data() + 128, static_cast<uint32_t>(kind));
    WriteLeU32(rec.data() + 132, 1);
    WriteLeU32(rec.data() + 136, static_cast<uint32_t>(shape));
    WriteLeF32(rec.data() + 144, x);
    WriteLeF32(rec.data() + 148, y);
    WriteLeF32(rec.data() + 152, z);
    WriteLeF32(rec.data() + 156, shape == 1 ? h * h : h);
    WriteLeF32(rec.data() + 160, h);
    WriteLeF32(rec.data() + 164, height);
    bytes.insert(bytes.end(), rec.begin(), rec.end());
    table.records = bytes.data();
    table.count = static_cast<int32_t>(bytes.size() / kEventBoxRecordSize);
  }
};

struct Recorded {
  std::vector<std::string> effects;
  std::vector<int32_t> sounds;
  struct Marker {
    int32_t kind, value;
    float z, scale;
  };
  std::vector<Marker> markers;
  struct Damage {
    float amount;
    int32_t reaction, kind;
  };
  std::vector<Damage> damage;
  std::vector<float> poison;
};

// The player world with fake map queries (a water plane, the surface height), recording
// effects, sounds, markers and damage, and a settable frame time.
class VolumeWorld : public World {
 public:
  VolumeWorld() {
    Cur() = this;
    AreaVolumeInstall();
    AreaVolumeServices& s = GetPlayerArea().areaVolume;
    s.volumes = [](GameScene*) { return &Cur()->volumes.table; };
    s.waterRay = [](CPlayer*, const Vec4* start, const Vec4* move, Vec4* hit) {
      const float plane = Cur()->waterPlane;
      if (plane < start->z || plane > start->z + move->z) return false;
      *hit = Vec4{start->x, start->y, plane, 0.0f};
      return true;
    };
    s.waterHeight = [](CPlayer*) { return Cur()->surface; };
    s.mapNode = [](GameScene*, const char* name) { return std::string(name) == Cur()->nodeName ? &Cur()->node : nullptr; };
    s.spawnEffect = [](CCharMgr*, int32_t id, const Vec4* at, float) {
      Cur()->rec.effects.push_back(std::to_string(id) + "@" + std::to_string(at->z));
    };
    s.playSound = [](int32_t id, const Vec4*, int32_t) { Cur()->rec.sounds.push_back(id); };
    s.setCharMarker = [](int32_t kind, int32_t value, float, float, float z, float scale, int32_t, CCharMgr*) {
      Cur()->rec.markers.push_back({kind, value, z, scale});
    };
    s.applyDamage = [](CCharMgr*, const Vec4*, const Vec4*, float amount, int32_t reaction, int32_t kind) {
      Cur()->rec.damage.push_back({amount, reaction, kind});
    };
    s.applyPoison = [](CCharMgr*, float time) { Cur()->rec.poison.push_back(time); };
    s.stopEffects = nullptr;
    s.activePlayer = [](CCharMgr*) { return true; };
    s.averageFrameTime = []() { return Cur()->frameTime; };
    s.mapLights = [](GameScene*) { return Cur()->lights; };
    scene()->timeScale = 1.0f;
    scene()->timeStep = 1.0f;
    scene()->baseStep = 1.0f;
    balance.Set(Row(BalanceRowId::GRAVITY_MUL), {1.0f});
    balance.Set(Row(BalanceRowId::STATUS_POISON), {0.0f, 300.0f});
    balance.Set(Row(BalanceRowId::SYSEFX_SPLASH), {77.0f});
    balance.Set(Row(BalanceRowId::SYSEFX_RIPPLE_WAIT), {31.0f, 10.0f});
    balance.Set(Row(BalanceRowId::SYSEFX_RIPPLE_MOVE), {32.0f, 5.0f});
    balance.Set(Row(BalanceRowId::SYSEFX_IN_LAVA), {40.0f, 10.0f, 0.5f, 600.0f, 30.0f, 0.0f});
  }
  ~VolumeWorld() { Cur() = nullptr; }
  static VolumeWorld*& Cur() {
    static VolumeWorld* current = nullptr;  // test-only: where the fakes read and record
    return current;
  }

  TestPlayer* Leader(Vec4 at) {
    TestPlayer* p = AddLeader(at);
    p->m_motionIndex.dead = p->m_motionIndex.dead2 = p->m_motionIndex.deadWeak = p->m_motionIndex.deadKnock = 90;
    p->m_radius = 0.5f;
    return p;
  }
  // One tick of the real behaviour step, with the clocks advanced.
  void Tick(CPlayer* p) {
    p->m_prevFrameCounter = p->m_frameCounter;
    p->m_frameCounter += 1.0f;
    scene()->prevFrameCount = scene()->frameCount;
    scene()->frameCount += 1;
    context()->frameCounter += 1;
    p->Behave();
  }

  VolumeTable volumes;
  ScopedBalanceRows balance;
  Recorded rec;
  float waterPlane = -100000.0f;
  float surface = -100000.0f;
  double frameTime = 1.0 / 60.0;
  std::string nodeName = "--none--";
  CNode node;
  MapLightManager* lights = nullptr;
};

float MaxHp(CPlayer* p) { return GetStatusValue(p, 30) + GetStatusValue(p, 33); }

TEST(AreaParamText, ReadsLettersNumbersAndNodeNames) {
  struct Case {
    const char* text;
    char letter;
    float absent, want;
  };
  const Case cases[] = {
      {"D12.5", 'D', 0.0f, 12.5f},  {"M3A40R90", 'M', -1.0f, 3.0f}, {"M3A40R90", 'A', -1.0f, 40.0f},
      {"M3A40R90", 'R', -1.0f, 90.0f}, {"M3A40", 'R', -7.0f, -7.0f},  {"A-20", 'A', 0.0f, -20.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(AreaParamNumber(c.text, c.letter, c.absent), c.want) << c.text;
  EXPECT_FLOAT_EQ(AreaParamWhole("20"), 20.0f);

  char name[65];
  const char* whirl = "N\"@Null_whirl\"M40A30";
  const int32_t after = AreaParamNodeName(whirl, name, sizeof name);
  EXPECT_STREQ(name, "@Null_whirl");
  EXPECT_EQ(after, 14);
  // The letters inside the name are not taken for the numbers after it.
  EXPECT_FLOAT_EQ(AreaParamNumber("N\"MAP_A9\"M40", 'M', 200.0f, AreaParamNodeName("N\"MAP_A9\"M40", name, 65)), 40.0f);
  EXPECT_FLOAT_EQ(AreaParamNumber("N\"MAP_A9\"M40", 'A', 20.0f, AreaParamNodeName("N\"MAP_A9\"M40", name, 65)), 20.0f);

  // A name without its closing quote ends with the 64-character text (not terminated).
  char raw[64];
  std::memset(raw, 'x', sizeof raw);
  raw[0] = 'N', raw[1] = '"';
  EXPECT_EQ(AreaParamNodeName(raw, name, sizeof name), 64);
  EXPECT_EQ(std::strlen(name), 62u);
  EXPECT_EQ(AreaParamNumber(raw, 'D', -1.0f), -1.0f);
}

TEST(AreaVolumeStep, UpdraftLiftsOnlyFromTwenty) {
  for (const float n : {19.0f, 20.0f}) {
    VolumeWorld w;
    TestPlayer* p = w.Leader(P(0, 0, 0));
    w.volumes.Add(8, n == 19.0f ? "19" : "20", 0, 0, -1, 5, 10);
    w.Tick(p);
    if (n == 19.0f) {
      EXPECT_EQ(p->m_onGround, 1);
      EXPECT_FLOAT_EQ(p->m_pos.z, 0.0f);
      EXPECT_NEAR(p->m_vSpeed, 19 * 0.0049f, 1e-6f);
    } else {
      EXPECT_EQ(p->m_onGround, 0);
      EXPECT_FLOAT_EQ(p->m_pos.z, 0.15f);
      EXPECT_NEAR(p->m_vSpeed, 20 * 0.0049f, 1e-6f);
      // Falling in the lift: gravity's part comes back at a quarter of the gap per step.
      p->m_vSpeed = -0.5f;
      w.Tick(p);
      EXPECT_NEAR(p->m_vSpeed, -0.5f + 0.098f, 1e-6f);
    }
  }
}

TEST(AreaVolumeStep, HarmfulFloorRateFollowsTheDifficulty) {
  struct Case {
    int32_t flags;
    uint8_t extraHard;
    float rate;
  };
  const Case cases[] = {{0, 0, 1.0f / 3000}, {4, 0, 1.0f / 12000}, {2, 0, 0.0005f},
                        {2, 1, 0.00075f},    {1, 0, 1.0f / 2400},  {5, 0, 1.0f / 12000}};
  for (const Case& c : cases) {
    VolumeWorld w;
    TestPlayer* p = w.Leader(P(0, 0, 0));
    w.context()->gameFlags[504] = c.flags;
    w.context()->extraHard = c.extraHard;
    w.scene()->frameStep = 2.0f;
    w.volumes.Add(3, "D100", 0, 0, -1, 5, 10);
    const float before = p->m_baseHp;
    w.Tick(p);
    EXPECT_NEAR(before - p->m_baseHp, 100.0f * c.rate * MaxHp(p) * 2.0f, 1e-4f) << c.flags;
  }
  // On flag 0x4 a floor with D 100 costs max HP / 120 per frame step.
  EXPECT_NEAR(100.0f / 12000.0f, 1.0f / 120.0f, 1e-7f);
}

// The installed busy test: a boost start, end or burst (the scene's transition word, or the
// leader's own boost motion) holds a harmful floor off.
TEST(AreaVolumeStep, ABoostTransitionHoldsHarmfulFloorsOff) {
  struct Case {
    int32_t transition, motionState;
    bool hurts;
  } cases[] = {{0, 0, true}, {2, 0, false}, {0, 3, false}};
  for (const Case& c : cases) {
    VolumeWorld w;
    TestPlayer* p = w.Leader(P(0, 0, 0));
    w.volumes.Add(3, "D100", 0, 0, -1, 5, 10);
    w.scene()->player.boostTransition = c.transition;
    p->BoostMotionState = c.motionState;
    const float before = p->m_baseHp;
    w.Tick(p);
    EXPECT_EQ(p->m_baseHp < before, c.hurts) << c.transition << " " << c.motionState;
  }
}

TEST(AreaVolumeStep, LavaShowsItsEffectSoundAndMarkerOnTheirClocks) {
  VolumeWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  w.volumes.Add(2, "D30", 0, 0, -1, 5, 3);
  w.volumes.Add(2, "D999", 0, 0, -1, 5, 3);  // a second one of the kind does nothing this tick
  for (int32_t i = 0; i < 30; ++i) w.Tick(p);
  // Effects every 10 character ticks at the volume's top (-1 + 3) raised by 0.5.
  EXPECT_EQ(w.rec.effects, (std::vector<std::string>{"40@2.500000", "40@2.500000", "40@2.500000"}));
  EXPECT_EQ(w.rec.sounds, std::vector<int32_t>{600});
  ASSERT_EQ(w.rec.markers.size(), 1u);
  EXPECT_EQ(w.rec.markers[0].kind, 9);
  EXPECT_EQ(w.rec.markers[0].value, static_cast<int32_t>(std::lround(30 * MaxHp(p) / 3000.0f * 30)));
  EXPECT_FLOAT_EQ(w.rec.markers[0].scale, 0.75f);
  EXPECT_NEAR(p->m_baseHp, 100.0f - 30 * 30 * MaxHp(p) / 3000.0f, 1e-3f);
}

TEST(AreaVolumeStep, TrapDamageScalesWithTheClampedFrameTime) {
  struct Case {
    double frameTime;
    float factor;
  };
  const Case cases[] = {{1.0 / 60.0, 1.0f}, {1.0 / 30.0, 2.0f}, {1.0 / 600.0, 0.25f}, {1.0, 3.0f}};
  for (const Case& c : cases) {
    VolumeWorld w;
    TestPlayer* p = w.Leader(P(0, 0, 0));
    w.frameTime = c.frameTime;
    w.volumes.Add(7, "D10M3I45", 0, 0, -1, 5, 10);
    w.Tick(p);
    ASSERT_EQ(w.rec.damage.size(), 1u);
    EXPECT_NEAR(w.rec.damage[0].amount, MaxHp(p) * 0.01f * c.factor * 10.0f, 1e-4f);
    EXPECT_EQ(w.rec.damage[0].reaction, 2);
    EXPECT_EQ(w.rec.damage[0].kind, 3);
    EXPECT_EQ(p->TrapCooldown, 45);
    // The cool-down holds the trap off.
    w.Tick(p);
    EXPECT_EQ(w.rec.damage.size(), 1u);
  }
}

TEST(AreaVolumeStep, PoisonSwampWithoutAWholePeriodOnlyCostsHp) {
  for (const float scale : {1.0f, 12.0f, 0.0f}) {
    VolumeWorld w;
    TestPlayer* p = w.Leader(P(0, 0, 0));
    p->m_baseMaxHp = 600.0f, p->m_baseHp = 600.0f;
    w.scene()->timeScale = scale;
    w.volumes.Add(5, "", 0, 0, -1, 5, 10);
    const int32_t ticks = scale > 10.0f ? 4 : 20;
    for (int32_t i = 0; i < ticks; ++i) w.Tick(p);
    const float perTick = std::max(MaxHp(p) * 0.016666668f * scale, 1.0f);
    EXPECT_NEAR(600.0f - p->m_baseHp, static_cast<float>(ticks) * perTick, 1e-2f) << scale;
    if (scale == 1.0f) {
      ASSERT_EQ(w.rec.markers.size(), 2u);
      EXPECT_EQ(w.rec.markers[0].kind, 10);
      EXPECT_EQ(w.rec.markers[0].value, 100);
      EXPECT_EQ(w.rec.poison, (std::vector<float>{300.0f, 300.0f}));
    } else {
      EXPECT_TRUE(w.rec.markers.empty()) << scale;
      EXPECT_TRUE(w.rec.poison.empty()) << scale;
    }
  }
}

TEST(AreaVolumeStep, CurrentAndWhirlPushWithinTheirCap) {
  VolumeWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  w.volumes.Add(9, "R90A20M200", 0, 0, -1, 5, 10);
  w.volumes.Add(9, "R0A100M200", 0, 0, -1, 5, 10);  // only the first current acts
  w.Tick(p);
  EXPECT_NEAR(p->m_motionPush.x, 0.1f, 1e-6f);
  EXPECT_NEAR(p->m_motionPush.y, 0.0f, 1e-6f);
  for (int32_t i = 0; i < 30; ++i) w.Tick(p);
  EXPECT_NEAR(std::hypot(p->m_motionPush.x, p->m_motionPush.y), 1.0f, 1e-5f);

  VolumeWorld v;
  TestPlayer* q = v.Leader(P(0, 0, 0));
  v.nodeName = "@Null_eye";
  v.node.m_worldmatrix = IdentityMatrix;
  v.node.m_worldmatrix.m[12] = 3.0f, v.node.m_worldmatrix.m[13] = 4.0f;
  v.volumes.Add(10, "N\"@Null_eye\"A40M100", 0, 0, -1, 5, 10);
  v.Tick(q);
  EXPECT_NEAR(q->m_motionPush.x, 0.6f * 0.2f, 1e-6f);
  EXPECT_NEAR(q->m_motionPush.y, 0.8f * 0.2f, 1e-6f);
  v.Tick(q);
  v.Tick(q);
  EXPECT_NEAR(std::hypot(q->m_motionPush.x, q->m_motionPush.y), 0.5f, 1e-6f);
  // Pushed away from the centre, the pull is half as strong again.
  q->m_motionPush = Vec4{-0.3f, -0.4f, 0.0f, 0.0f};
  v.Tick(q);
  EXPECT_NEAR(q->m_motionPush.x, -0.3f + 0.6f * 0.3f, 1e-6f);
  EXPECT_NEAR(q->m_motionPush.y, -0.4f + 0.8f * 0.3f, 1e-6f);
}

TEST(AreaVolumeStep, WaterRayWadingAndSubmergedBits) {
  VolumeWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  CNode head;
  head.m_worldmatrix = IdentityMatrix;
  head.m_worldmatrix.m[14] = 1.6f;
  p->m_headNode = &head;
  w.scene()->player.waterTimer = 10.0f;

  // A water mesh 0.2 above the feet is below the 0.3 wading depth.
  w.waterPlane = 0.2f;
  w.Tick(p);
  EXPECT_FLOAT_EQ(p->WaterLevel, -10000.0f);
  EXPECT_EQ(p->m_flags & (kCharFlagInWater | kCharFlagAtWaterSurface | kCharFlagSwimming), 0u);
  EXPECT_FLOAT_EQ(w.scene()->player.waterTimer, 7.0f);

  // Wading: standing in water, the surface between feet and head.
  w.waterPlane = w.surface = 1.0f;
  w.Tick(p);
  EXPECT_FLOAT_EQ(p->WaterLevel, 0.7f);
  EXPECT_EQ(p->m_flags & (kCharFlagInWater | kCharFlagAtWaterSurface | kCharFlagSwimming),
            kCharFlagInWater | kCharFlagSwimming);
  EXPECT_EQ(p->WadeLandedFlag, 1);
  EXPECT_TRUE(w.rec.effects.empty());  // standing in water makes no ripples

  // Submerged: the surface above the head. Walking in does not splash.
  w.waterPlane = w.surface = 2.0f;
  w.Tick(p);
  EXPECT_EQ(p->m_flags & (kCharFlagInWater | kCharFlagAtWaterSurface), kCharFlagInWater | kCharFlagAtWaterSurface);
  EXPECT_FLOAT_EQ(w.scene()->player.waterTimer, 0.0f);
  EXPECT_TRUE(w.rec.sounds.empty());

  // Out again: the bits go, and leaving the water drops the character off its footing.
  w.waterPlane = w.surface = -100000.0f;
  w.Tick(p);
  EXPECT_EQ(p->m_flags & (kCharFlagInWater | kCharFlagAtWaterSurface | kCharFlagSwimming | kCharFlagDiving), 0u);
  EXPECT_EQ(p->m_onGround, 0);
}

TEST(AreaVolumeStep, JumpingIntoDeepWaterSplashesOnce) {
  VolumeWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  p->m_onGround = 0;
  w.surface = 3.0f;  // a surface without a water mesh under it: no 0x8000000
  w.Tick(p);
  w.Tick(p);
  EXPECT_EQ(w.rec.sounds, std::vector<int32_t>{1082});
  EXPECT_EQ(w.rec.effects, std::vector<std::string>{"77@3.000000"});
  EXPECT_EQ(p->WadeLandedFlag, 0);
}

TEST(AreaVolumeStep, RipplesWaitOrMoveWhileWading) {
  VolumeWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  CNode head;
  head.m_worldmatrix = IdentityMatrix;
  head.m_worldmatrix.m[14] = 1.6f;
  p->m_headNode = &head;
  w.surface = 1.0f;  // a surface from the height query only
  p->m_prevPos = p->m_pos;
  for (int32_t i = 0; i < 10; ++i) w.Tick(p);
  EXPECT_EQ(w.rec.effects, std::vector<std::string>{"31@1.050000"});
  w.rec.effects.clear();
  p->m_prevPos = P(-1, 0, 0);
  for (int32_t i = 0; i < 10; ++i) w.Tick(p);
  EXPECT_EQ(w.rec.effects, (std::vector<std::string>{"32@1.050000", "32@1.050000"}));
}

TEST(AreaVolumeStep, WaterVolumeSetsTheLevelForTheTick) {
  VolumeWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  w.volumes.Add(6, "", 0, 0, -1, 5, 2.5f);
  w.Tick(p);
  EXPECT_FLOAT_EQ(p->WaterLevel, 1.5f);
  // No water mesh under the surface: the bit is cleared again at the end of the tick.
  EXPECT_EQ(p->m_flags & kCharFlagSwimming, 0u);
  w.volumes.Add(16, "0.5", 0, 0, -1, 5, 2.5f);
  w.Tick(p);
  EXPECT_FLOAT_EQ(w.scene()->player.charLightScaleTarget, 0.5f);
}

// --- Torch lights and curse shade ---

struct LightWorld : VolumeWorld {
  LightWorld() : manager(new MapLightManager()) {
    ResetMapLights(manager.get());
    lights = manager.get();
    balance.Set(Row(BalanceRowId::PLAYER_TORCHLIGHT0_OFFSET), {2.0f, 3.0f});
    balance.Set(Row(BalanceRowId::PLAYER_TORCHLIGHT1_OFFSET), {-1.0f, 4.0f});
    const Vec4 white{1, 1, 1, 1};
    torch[0] = AddMapLight(lights, "--NL_LIGHT0", P(0, 0, 0), white, 5.0f, 0.0f, 1.0f);
    torch[1] = AddMapLight(lights, "--NL_LIGHT1", P(0, 0, 0), white, 5.0f, 0.0f, 1.0f);
    scene()->player.torchLightId[0] = torch[0];
    scene()->player.torchLightId[1] = torch[1];
    scene()->player.playerLightIndex = -1;
  }
  MapLight* Light(int32_t id) { return GetMapLightById(lights, id); }
  std::unique_ptr<MapLightManager> manager;
  int32_t torch[2];
};

TEST(PlayerLights, TorchesFollowTheLeaderAgainstTheCameraYawAndFadeIn) {
  LightWorld w;
  TestPlayer* p = w.Leader(P(10, 20, 1));
  w.scene()->sceneCamera.pose.yaw = 1.5707964f;
  w.scene()->sceneCamera.yawOffset = 0.0f;
  EXPECT_EQ(UpdatePlayerLights(p), 0);
  const MapLight* a = w.Light(w.torch[0]);
  const MapLight* b = w.Light(w.torch[1]);
  EXPECT_NEAR(a->position.x, 12.0f, 1e-5f);
  EXPECT_NEAR(a->position.y, 20.0f, 1e-5f);
  EXPECT_NEAR(a->position.z, 4.0f, 1e-5f);
  EXPECT_FLOAT_EQ(a->position.w, 1.0f);
  EXPECT_NEAR(b->position.x, 9.0f, 1e-5f);
  EXPECT_NEAR(b->position.z, 5.0f, 1e-5f);
  EXPECT_FLOAT_EQ(a->radiusBase, 15.0f);
  // Only the two torches: the wanted intensity is 1, reached by 0.15 of the gap per tick.
  EXPECT_NEAR(a->intensityBase, 0.15f, 1e-6f);
  UpdatePlayerLights(p);
  EXPECT_NEAR(a->intensityBase, 0.2775f, 1e-6f);
  EXPECT_NEAR(b->intensityBase, 0.2775f, 1e-6f);

  // A slow scene eases by at least a tenth of that.
  w.scene()->timeStep = 0.0f;
  const float before = a->intensityBase;
  UpdatePlayerLights(p);
  EXPECT_NEAR(a->intensityBase, before + (1.0f - before) * 0.015f, 1e-6f);

  // A light that has lost its torch name loses its id and stays where it is.
  std::strcpy(w.Light(w.torch[1])->name, "other");
  p->m_pos = P(0, 0, 0);
  UpdatePlayerLights(p);
  EXPECT_EQ(w.scene()->player.torchLightId[1], -1);
  EXPECT_NEAR(w.Light(w.torch[1])->position.x, 9.0f, 1e-5f);
}

// A map change empties the light list: the leader's next light step makes its two torches again,
// owned by it, and they fade in; a light renamed later is not made again on the same map.
TEST(PlayerLights, TheLeaderBringsItsTorchesIntoEveryMap) {
  LightWorld w;
  TestPlayer* p = w.Leader(P(10, 20, 1));
  UpdatePlayerLights(p);
  EXPECT_EQ(w.scene()->player.torchLightId[0], w.torch[0]);  // the ones it has are kept
  ResetMapLights(w.lights);
  UpdatePlayerLights(p);
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t id = w.scene()->player.torchLightId[i];
    ASSERT_GE(id, 0) << i;
    EXPECT_NE(id, w.torch[i]);
    const MapLight* l = w.Light(id);
    ASSERT_NE(l, nullptr) << i;
    EXPECT_STREQ(l->name, i == 0 ? "--NL_LIGHT0" : "--NL_LIGHT1");
    EXPECT_EQ(l->owner, p);
    EXPECT_FLOAT_EQ(l->radius, 15.0f);
    EXPECT_NEAR(l->intensityBase, 0.15f, 1e-6f);
  }
  std::strcpy(w.Light(w.scene()->player.torchLightId[1])->name, "other");
  UpdatePlayerLights(p);
  UpdatePlayerLights(p);
  EXPECT_EQ(w.scene()->player.torchLightId[1], -1);
  // The leader going away takes its torches with it.
  const int32_t first = w.scene()->player.torchLightId[0];
  MapLightReleaseByOwner(w.lights, p);
  EXPECT_EQ(w.Light(first), nullptr);
}

TEST(PlayerLights, OtherLightsAtTheEyeDimTheTorches) {
  LightWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  w.scene()->sceneCamera.eye = P(0, 0, 10);
  const int32_t lamp = AddMapLight(w.lights, "lamp", P(0, 0, 10.5f), Vec4{1, 1, 1, 1}, 10.0f, 1.0f, 1.0f);
  w.Light(lamp)->radius = 10.0f;  // as the frame update animates it
  w.Light(lamp)->intensity = 1.0f;
  const int32_t skip[2] = {w.torch[0], w.torch[1]};
  const float level = MapLightLevelAt(w.lights, P(0, 0, 10), skip);
  ASSERT_GT(level, 0.0f);
  UpdatePlayerLights(p);
  EXPECT_NEAR(w.Light(w.torch[0])->intensityBase, std::clamp(1.0f - level, 0.0f, 1.0f) * 0.15f, 1e-6f);
}

TEST(PlayerLights, PlayerLightIsResizedOrRemovedOnce) {
  for (const float range : {7.0f, 0.0f}) {
    LightWorld w;
    TestPlayer* p = w.Leader(P(0, 0, 0));
    w.balance.Set(Row(BalanceRowId::PLAYER_TORCH), {0, 0, 0, 0, 0, 0, 0, 0, range});
    const int32_t id = AddMapLight(w.lights, "--PL_LIGHT", P(0, 0, 0), Vec4{1, 1, 1, 1}, 3.0f, 1.0f, 1.0f);
    const int32_t index = w.lights->lightCount - 1;
    w.scene()->player.playerLightIndex = index;
    UpdatePlayerLights(p);
    EXPECT_EQ(w.scene()->player.playerLightIndex, -1);
    if (range > 0.0f) {
      ASSERT_NE(w.Light(id), nullptr);
      EXPECT_FLOAT_EQ(w.Light(id)->radiusBase, 7.0f);
      // Handled once: a later change stays.
      w.Light(id)->radiusBase = 2.0f;
      UpdatePlayerLights(p);
      EXPECT_FLOAT_EQ(w.Light(id)->radiusBase, 2.0f);
    } else {
      EXPECT_EQ(w.Light(id), nullptr);
    }
  }
  // An index that does not name the player light is dropped.
  LightWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  w.scene()->player.playerLightIndex = 0;  // "--NL_LIGHT0"
  UpdatePlayerLights(p);
  EXPECT_EQ(w.scene()->player.playerLightIndex, -1);
  EXPECT_NE(w.Light(w.torch[0]), nullptr);
}

TEST(PlayerLights, CurseShadeEasesTowardTheCurseLevel) {
  LightWorld w;
  TestPlayer* p = w.Leader(P(0, 0, 0));
  w.balance.Set(Row(BalanceRowId::STATUS_CURSE), {0.0f, 10.0f});
  p->m_conditions.condTime[4] = 25.0f;  // level 3
  int32_t level = 0;
  for (int32_t i = 0; i < 12; ++i) level = UpdatePlayerLights(p);
  EXPECT_EQ(level, 3);
  EXPECT_FLOAT_EQ(w.scene()->player.curseShade, 0.9999f);
  p->m_conditions.condTime[4] = 0.0f;
  EXPECT_EQ(UpdatePlayerLights(p), 0);
  EXPECT_NEAR(w.scene()->player.curseShade, 0.8999f, 1e-6f);
  for (int32_t i = 0; i < 12; ++i) UpdatePlayerLights(p);
  EXPECT_FLOAT_EQ(w.scene()->player.curseShade, 0.0f);
}

}  // namespace
}  // namespace area_volume_test
