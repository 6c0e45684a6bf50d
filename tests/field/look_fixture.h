// A look-command test world: the look and emotion handlers in a table of their own, a scene on
// the chara test world, walkers with a model standing at their position, and the icon pool's
// calls recorded. Shared by the single-thread tests and the thread test.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "chara/chara_area.h"
#include "field/field_area.h"
#include "field/look_commands.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/scene_requests.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/chara_world.h"
#include "support/script_command_args.h"
#include "support/script_walker.h"

namespace look_fixture {

using script_args::Arg;

constexpr int32_t kLook = 0x8069, kLookEx = 0x81D3, kLookChr = 0x806A, kLookChrEx = 0x81D4, kLookTo = 0x806B,
                  kLookToEx = 0x81D5, kLookVec = 0x806C, kLookReset = 0x806D, kLookResetEx = 0x81D6,
                  kLookRoll = 0x8135, kLookRollEx = 0x81D7, kLookRotateLimit = 0x8134, kLookSpd = 0x8136,
                  kLookEyeRate = 0x81EF, kEmotion = 0x806E, kEmotionEx = 0x80C4, kStopEmotion = 0x80BE;
constexpr float kRad = 0.0174533f;
constexpr float kModelHeight = 1.5f;

// One call of the icon pool as the emotion commands made it.
struct IconCall {
  const CharIconPool* pool;
  const void* owner;
  int32_t kind;
  float offsetX, offsetZ, scale, speed;
  int32_t limit;
  bool overlay, silent, restart, facing, distance;
};

struct IconRecord {
  std::vector<IconCall> adds;
  std::vector<const void*> fades;
};

inline IconRecord* Recorded() {
  static IconRecord record;
  return &record;
}

inline CharIcon* RecordAdd(CharIconPool* pool, const void* owner, int32_t kind, float offsetX, float offsetZ, float scale,
                    float speed, int32_t limit, bool overlay, bool silent, bool restart, bool facing, bool distance) {
  Recorded()->adds.push_back(
      {pool, owner, kind, offsetX, offsetZ, scale, speed, limit, overlay, silent, restart, facing, distance});
  return nullptr;
}

inline void RecordFade(CharIconPool*, const void* owner) { Recorded()->fades.push_back(owner); }

class LookCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFieldArea();
    InstallLookCommands(table_);
    scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
    ASSERT_NE(scene_, nullptr);
    scene_->context = world_.game;
    world_.game->scene = scene_;
    SetSceneRequestContext(world_.game);
    *Recorded() = IconRecord{};
    GetEmotionIconCalls().add = RecordAdd;
    GetEmotionIconCalls().fadeOut = RecordFade;
  }
  void TearDown() override {
    for (ScriptWalker* w : modelled_) {
      w->m_eyeNode = nullptr;
      w->m_model->Release(1);
      delete w->m_model;
      w->m_model = nullptr;
    }
    SetSceneRequestContext(nullptr);
    world_.game->scene = nullptr;
    MemFree(scene_);
    ResetFieldArea();
  }

  // A walker whose model stands at its position, its origin kModelHeight above the ground.
  ScriptWalker* Modelled(const char* name, float x, float y, float z, float headingDegrees = 0.0f) {
    ScriptWalker* w = ScriptWalker::Place(name, x, y, z);
    w->m_model = new CNode();
    w->m_model->Init();
    w->m_model->m_worldmatrix = IdentityMatrix;
    w->m_model->m_worldmatrix.m[12] = x;
    w->m_model->m_worldmatrix.m[13] = y;
    w->m_model->m_worldmatrix.m[14] = z + kModelHeight;
    w->m_yaw = w->m_yawTarget = headingDegrees * kRad;
    modelled_.push_back(w);
    return w;
  }

  void Run(int32_t opcode, const std::vector<Arg>& given) {
    ScriptArg args[kScriptArgCount] = {};
    script_args::Fill(given, args);
    ScriptRunState run{};
    ScriptFuncContext context{};
    int32_t done = 0;
    const uint8_t* returned = table_[opcode - kScriptOpBase](next_, &done, &context, &run, nullptr, args, nullptr);
    EXPECT_EQ(returned, next_);
    EXPECT_EQ(done, 1) << std::hex << opcode;
    EXPECT_EQ(run.cont, 1) << std::hex << opcode;
  }

  static LookTargetRing& Ring() { return GetCharaArea().lookRing; }
  static bool InRing(const Vec4* p) { return p >= &Ring().points[0] && p < &Ring().points[kLookTargetRingSize]; }

  // Where the character looks, as a unit direction from its model origin.
  static Vec4 Direction(const CCharMgr* c) {
    const Matrix44& m = c->m_model->m_worldmatrix;
    const Vec4& p = *c->m_lookTarget;
    return Vec4{(p.x - m.m[12]) / 100000.0f, (p.y - m.m[13]) / 100000.0f, (p.z - m.m[14]) / 100000.0f, 0.0f};
  }

  CharaWorld world_;
  GameScene* scene_ = nullptr;
  ScriptHandler table_[kScriptCommandCount] = {};
  std::vector<ScriptWalker*> modelled_;
  const uint8_t next_[2] = {};
};

}  // namespace look_fixture
