#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "model/node.h"
#include "motion_test_support.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/text_cat.h"

namespace {

// Adds an animation list of the given definitions and joins its streams, as the reader does.
void AddMotions(MotionTexts& t, int32_t row, const std::vector<std::pair<std::string, std::string>>& motions) {
  ASSERT_EQ(CreateAnimationSet(t.table.get(), row, static_cast<int32_t>(motions.size())), 1);
  for (const auto& m : motions) {
    AddAnimationEntry(t.table.get(), &t.reader, t.mtd, row, m.first.c_str(), 5, m.second.c_str(),
                      static_cast<int32_t>(m.second.size()) + 1);
  }
  ASSERT_EQ(ObjectSetJoinStreams(t.table.get(), row), 1);
}

int32_t NewRow(MotionTexts& t, const char* id, const char* name) {
  int32_t row = -1;
  EXPECT_TRUE(CreateObjectSet(t.table.get(), id, name, &row));
  return row;
}

// A model of a root with the nodes "Arm" and "Leg", owned by the row as a loaded one is.
CNode* SmallModel() {
  CNode* root = new (MemAlloc(sizeof(CNode))) CNode();
  root->Init();
  root->ReserveChildren(2, true);
  root->AddChild("Arm");
  root->AddChild("Leg");
  return root;
}

// Loads give consecutive slots that start with one reference.
class FaceTextures : public CTexMgr {
 public:
  int32_t LoadTexFile(const char* name, int32_t, int32_t) override {
    const int32_t slot = next++;
    std::snprintf(names[slot], sizeof names[slot], "%s", name);
    refCounts[slot] = 1;
    states[slot].store(kTexSlotReady);
    loaded.push_back(name);
    return slot;
  }
  int32_t next = 10;
  std::vector<std::string> loaded;
};

}  // namespace

TEST(ObjectSetTable, CreateFindAndReleaseByReference) {
  MotionTexts t;
  ObjectSetTable* table = t.table.get();
  int32_t a = -1, again = -1;
  EXPECT_TRUE(CreateObjectSet(table, "pc01", "hero", &a));
  EXPECT_FALSE(CreateObjectSet(table, "pc01", "hero", &again));
  EXPECT_EQ(again, a);
  const ObjectSetRow& r = table->rows[a];
  EXPECT_EQ(r.refCount, 2);
  EXPECT_FLOAT_EQ(r.targetValue, 1.5f);
  EXPECT_FLOAT_EQ(r.slopeLimit, 99999.0f);
  EXPECT_FLOAT_EQ(r.clip[0], 1.0f);
  EXPECT_EQ(ObjectSetFindRow(table, "pc01", "hero", 1), a);
  EXPECT_EQ(r.refCount, 2);
  EXPECT_EQ(ObjectSetFindRow(table, "pc01", "hero", 0), a);
  EXPECT_EQ(r.refCount, 3);
  EXPECT_EQ(ObjectSetFindRow(table, "pc01", "other", 0), -1);
  EXPECT_EQ(ObjectSetFindRow(table, "", "", 0), -1);  // free rows have no keys to find
  // Keys longer than their fields are cut: 31 and 15 characters.
  int32_t longRow = -1;
  EXPECT_TRUE(CreateObjectSet(table, std::string(40, 'i').c_str(), std::string(20, 'n').c_str(), &longRow));
  EXPECT_EQ(std::strlen(table->rows[longRow].id), 31u);
  EXPECT_EQ(std::strlen(table->rows[longRow].name), 15u);

  AddMotions(t, a, {{"idle", "Wait(1);"}, {"run", "Wait(2);"}});
  EXPECT_EQ(ObjectSetRowRelease(table, a), 1);
  EXPECT_EQ(ObjectSetRowRelease(table, a), 1);
  EXPECT_NE(r.animations, nullptr);
  // The last release frees the joined stream block once and every list.
  EXPECT_EQ(ObjectSetRowRelease(table, a), 2);
  EXPECT_EQ(r.animations, nullptr);
  EXPECT_EQ(r.animationCount, 0);
  EXPECT_EQ(r.name[0], '\0');
  EXPECT_EQ(ObjectSetRowRelease(table, a), 0);
  EXPECT_EQ(ObjectSetRowRelease(table, -1), 0);
  EXPECT_EQ(ObjectSetRowRelease(table, kObjectSetRows), 0);
  EXPECT_EQ(ObjectSetFindMotion(table, a, "idle"), -1);
}

TEST(ObjectSetTable, FullTableAndRowsOutsideIt) {
  MotionTexts t;
  ObjectSetTable* table = t.table.get();
  for (int i = 0; i < kObjectSetRows; ++i) EXPECT_EQ(NewRow(t, "id", Cat("k", i).c_str()), i);
  int32_t row = 7;
  EXPECT_TRUE(CreateObjectSet(table, "id", "one more", &row));
  EXPECT_EQ(row, -1);
  // Every builder and lookup ignores a row that is not in the table.
  for (int32_t bad : {-1, kObjectSetRows, 1000}) {
    EXPECT_EQ(ObjectSetFindMotion(table, bad, "idle"), -1) << bad;
    EXPECT_EQ(ObjectSetFindFrameSet(table, bad, "idle"), -1) << bad;
    EXPECT_EQ(CreateAnimationSet(table, bad, 2), 0) << bad;
    EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, bad, "idle", 0, "Wait(1);", 9), 0) << bad;
    EXPECT_EQ(CreateSubAtariSet(table, bad, 1), 0) << bad;
    EXPECT_EQ(SetLightSet(table, bad, 1, "n", 0, 0, 0, 0, 0, 0, 0), 0) << bad;
    EXPECT_EQ(ObjectSetLoadModel(table, bad, "x.it3"), 0) << bad;
  }
  // A freed row is taken again with its defaults back.
  table->rows[3].targetValue = 9.0f;
  EXPECT_EQ(ObjectSetRowRelease(table, 3), 2);
  EXPECT_EQ(NewRow(t, "id", "again"), 3);
  EXPECT_FLOAT_EQ(table->rows[3].targetValue, 1.5f);
}

TEST(ObjectSetTable, NameSumsAndStringsTellNamesApart) {
  MotionTexts t;
  const int32_t row = NewRow(t, "id", "set");
  AddMotions(t, row, {{"AB", "Wait(1);"}, {"BA", "Wait(2);"}, {"AB", "Wait(3);"}, {"idle", ""}});
  ObjectSetTable* table = t.table.get();
  EXPECT_EQ(NameSum("AB"), NameSum("BA"));
  EXPECT_EQ(ObjectSetFindMotion(table, row, "AB"), 0);  // the first of two wins
  EXPECT_EQ(ObjectSetFindMotion(table, row, "BA"), 1);
  EXPECT_EQ(ObjectSetFindMotion(table, row, "A"), -1);
  EXPECT_EQ(ObjectSetFindMotion(table, row, "ABC"), -1);
  EXPECT_EQ(ObjectSetFindMotion(table, row, std::string(40, 'A').c_str()), -1);
  const ObjectSetRow& r = table->rows[row];
  EXPECT_EQ(r.animations[3].streamLength, 2);  // an empty body
  EXPECT_EQ(r.animations[3].stream[0], 0xF9);
  // The joined block holds each stream after the one before.
  EXPECT_EQ(r.animations[1].stream, r.animations[0].stream + r.animations[0].streamLength);

  // Entries copied in as raw records reach the lookup once their sums are refreshed.
  std::strcpy(r.animations[3].name, "raw");
  r.animations[3].nameSum = NameSum("raw");
  EXPECT_EQ(ObjectSetFindMotion(table, row, "raw"), -1);
  ObjectSetRefreshNameSums(table, row);
  EXPECT_EQ(ObjectSetFindMotion(table, row, "raw"), 3);

  ASSERT_EQ(CreateMotionSet(table, row, 2), 1);
  std::strcpy(r.motionSets[0].name, "BA");
  r.motionSets[0].nameSum = NameSum("BA");
  std::strcpy(r.motionSets[1].name, "AB");
  r.motionSets[1].nameSum = NameSum("AB");
  EXPECT_EQ(ObjectSetFindFrameSet(table, row, "AB"), 1);
  EXPECT_EQ(ObjectSetFindFrameSet(table, row, "BA"), 0);
  EXPECT_EQ(ObjectSetFindFrameSet(table, row, "CC"), -1);
}

TEST(AnimationEntries, FillInOrderAndSkipWhatCannotBeStored) {
  MotionTexts t;
  ObjectSetTable* table = t.table.get();
  const int32_t row = NewRow(t, "id", "set");
  const ObjectSetRow& r = table->rows[row];
  EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, row, "idle", 1, "Wait(1);", 9), 0);  // no list yet
  ASSERT_EQ(CreateAnimationSet(table, row, 2), 1);
  // An empty name is skipped before compiling, so the next definition takes entry 0.
  EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, row, "", 1, "Wait(1);", 9), 0);
  EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, row, nullptr, 1, "Wait(1);", 9), 0);
  std::string log = CaptureStdout([&] {
    EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, row, std::string(32, 'n').c_str(), 1, "Wait(1);", 9), 0);
  });
  EXPECT_NE(log.find("name too long"), std::string::npos);
  EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, row, std::string(31, 'n').c_str(), 7, "Wait(1);", 9), 1);
  EXPECT_EQ(r.animations[0].priority, 7);
  EXPECT_EQ(r.animations[0].streamLength, 10);
  EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, row, "run", 2, "Wait(2);", 9), 1);
  EXPECT_EQ(std::string(r.animations[1].name), "run");
  EXPECT_EQ(r.animations[1].nameSum, NameSum("run"));
  EXPECT_NE(r.animations[1].stream, r.animations[0].stream);
  // More definitions than entries: refused, the row as it was.
  const uint8_t* before = r.animations[1].stream;
  EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, row, "walk", 3, "Wait(3);", 9), 0);
  EXPECT_EQ(r.animations[1].stream, before);
  // A short text of many omitted arguments outgrows its work buffer: refused, stored empty.
  ObjectSetJoinStreams(table, row);
  ASSERT_EQ(CreateAnimationSet(table, row, 1), 1);  // frees the old joined block
  log = CaptureStdout([&] { EXPECT_EQ(AddAnimationEntry(table, &t.reader, t.mtd, row, "c", 0, "Color()", 8), 1); });
  EXPECT_NE(log.find("ANISET:script over its buffer."), std::string::npos);
  EXPECT_EQ(r.animations[0].streamLength, 2);
  ObjectSetJoinStreams(table, row);
}

TEST(ObjectSetBuilders, SubHitboxDefinitionsWithCheckedIndices) {
  MotionTexts t;
  ObjectSetTable* table = t.table.get();
  const int32_t row = NewRow(t, "id", "set");
  ASSERT_EQ(CreateSubAtariSet(table, row, 2), 1);
  const ObjectSetRow& r = table->rows[row];
  EXPECT_EQ(r.subAtari[1].hpMode, 1);
  EXPECT_EQ(r.subAtari[1].hpValue, 999999);
  EXPECT_EQ(r.subAtari[1].paramPercent[4], 100);
  const std::string body = Crlf({"SUBATARI_TYPE(3, 1, 8, 10, 20.5, SEVEN);", "SUBATARI_POS(@Arm, 1, 2, 3);",
                                 "SUBATARI_HP(0, 500);", "SUBATARI_ZOKU(3, 200);", "SUBATARI_ZOKU(67, -1);",
                                 "SUBATARI_ZOKU(68, 5);", "SUBATARI_ZOKU(-1, 5);", "SUBATARI_PARAM(7, 50, 1);",
                                 "SUBATARI_PARAM(2, 50, 1);", "SUBATARI_FACENAME(face);", "SUBATARI_SIZE(1);",
                                 "HITBOX(1);", "SUBATARI_HP(1, 42);"});
  std::string log = CaptureStdout([&] {
    EXPECT_EQ(SetSubAtariSet(table, row, t.mtd, &t.reader, 1, body.c_str(), static_cast<int32_t>(body.size()) + 1), 1);
  });
  const SSubAtariSet& s = r.subAtari[1];
  EXPECT_EQ(s.shape, 3);
  EXPECT_EQ(s.stateFlag, 1);
  EXPECT_EQ(s.flags, 8);
  EXPECT_FLOAT_EQ(s.size[1], 20.5f);
  EXPECT_FLOAT_EQ(s.size[2], 7.0f);
  EXPECT_STREQ(s.node, "@Arm");
  EXPECT_FLOAT_EQ(s.offset[2], 3.0f);
  EXPECT_EQ(s.hpMode, 1);  // the later HP key still applies
  EXPECT_EQ(s.hpValue, 42);
  EXPECT_EQ(s.zoku[3], -56);
  EXPECT_EQ(s.zoku[67], -1);
  EXPECT_EQ(s.paramPercent[2], 50);
  EXPECT_EQ(s.paramAdd[2], 1);
  // Index 68, -1, SIZE and a key without the prefix: four lines; PARAM 7 is silent.
  size_t lines = 0;
  for (size_t at = log.find("---- SetSubAtariSet hen"); at != std::string::npos;
       at = log.find("---- SetSubAtariSet hen", at + 1))
    ++lines;
  EXPECT_EQ(lines, 4u) << log;
  EXPECT_EQ(r.subAtari[0].zoku[0], 0);
  // Sub-hitbox indices outside the list write nothing.
  for (int32_t index : {-1, 2, 1000}) {
    log = CaptureStdout([&] { EXPECT_EQ(SetSubAtariSet(table, row, t.mtd, &t.reader, index, "SUBATARI_HP(0, 1);", 19), 0); });
    EXPECT_NE(log.find("---- SetSubAtariSet hen"), std::string::npos);
  }
  EXPECT_EQ(CreateSubAtariSet(table, row, 0), 0);
  EXPECT_EQ(r.subAtari, nullptr);
  ASSERT_EQ(CreateSubAtariSet(table, row, 1), 1);
  log = CaptureStdout([&] { EXPECT_EQ(CreateSubAtariSet(table, row, kMaxSubAtariCount + 1), 0); });
  EXPECT_NE(log.find("more than a character holds"), std::string::npos) << log;
  EXPECT_EQ(r.subAtari, nullptr);
  EXPECT_EQ(r.subAtariCount, 0);
}

TEST(ObjectSetBuilders, IKChainsLightsAndTimers) {
  MotionTexts t;
  ObjectSetTable* table = t.table.get();
  const int32_t row = NewRow(t, "id", "set");
  const ObjectSetRow& r = table->rows[row];
  ASSERT_EQ(CreateIKSet(table, row, 1), 1);
  EXPECT_FLOAT_EQ(r.ikSets[0].gravityPower, 0.075f);
  const std::string body = Crlf({"IK_TYPE(SEVEN - 5);", "IK_XROTLIMIT(-30, 45);", "IK_FOO(1);", "IK_REVERB(0.5);",
                                 "IK_LIMITROT_ONETIME(30);"});
  std::string log = CaptureStdout([&] {
    EXPECT_EQ(SetIKSet(table, row, &t.reader, t.mtd, 0, "\"Chain\"", body.c_str(), static_cast<int32_t>(body.size())), 1);
  });
  const SIKSet& k = r.ikSets[0];
  EXPECT_STREQ(k.name, "Chain");
  EXPECT_EQ(k.type, 2);
  EXPECT_NEAR(k.limit[0][0], -0.5236f, 1e-4);
  EXPECT_NEAR(k.limit[0][1], 0.7854f, 1e-4);
  EXPECT_EQ(k.limitOn[0], 1);
  EXPECT_EQ(k.limitOn[1], 0);
  EXPECT_FLOAT_EQ(k.reverb, 0.5f);
  EXPECT_NEAR(k.limitRotOneTime, 0.5236f, 1e-4);
  EXPECT_FLOAT_EQ(k.remainPower, 0.65f);
  EXPECT_NE(log.find("---- SetIKSet hen\n"), std::string::npos);
  log = CaptureStdout([&] { EXPECT_EQ(SetIKSet(table, row, &t.reader, t.mtd, 1, "x", "IK_TYPE(1);", 12), 0); });
  EXPECT_NE(log.find("---- SetIKSet hen"), std::string::npos);

  ASSERT_EQ(CreateLightSet(table, row, 2), 1);
  EXPECT_EQ(SetLightSet(table, row, 5, "Lamp", 1, 2, 3, 255, 0x180, 51, 9), 1);
  EXPECT_EQ(SetLightSet(table, row, 5, "Lamp2", 4, 5, 6, 10, 20, 30, 8), 1);  // same key: overwritten
  EXPECT_EQ(SetLightSet(table, row, 6, "Other", 0, 0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(SetLightSet(table, row, 7, "Full", 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_STREQ(r.lights[0].node, "Lamp2");
  EXPECT_FLOAT_EQ(r.lights[0].base[2], 6.0f);
  EXPECT_EQ(r.lights[0].colour[0], 10);
  EXPECT_FLOAT_EQ(r.lights[0].colourF[2], 30.0f / 510.0f);
  EXPECT_FLOAT_EQ(r.lights[0].one, 1.0f);
  EXPECT_FLOAT_EQ(r.lights[0].frequency[1], 1.0f);
  EXPECT_EQ(SetLightShake(table, row, 5, 0.1f, 2, 0.2f, 3, 0.3f, 4), 1);
  EXPECT_FLOAT_EQ(r.lights[0].amplitude[2], 0.3f);
  EXPECT_FLOAT_EQ(r.lights[0].frequency[0], 2.0f);
  EXPECT_EQ(SetLightShake(table, row, 9, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(SetLightSet(table, row, 1, "Lamp", 1, 2, 3, 255, 0x180, 51, 9), 0);
  EXPECT_EQ(r.lights[1].colour[1], 0);

  ASSERT_EQ(CreateGlobalTimerSet(table, row, 1), 1);
  EXPECT_EQ(AddGlobalTimerNode(table, row, std::string(70, 'g').c_str()), 1);
  EXPECT_EQ(std::strlen(r.globalTimerNodes[0]), 63u);
  EXPECT_EQ(AddGlobalTimerNode(table, row, "more"), 0);
  EXPECT_EQ(CreateColorNode(table, row, 3), 3);
  EXPECT_EQ(CreateLoDInfo(table, row, 2), 2);
  EXPECT_EQ(CreateEvAniSet(table, row, 2), 1);
  EXPECT_EQ(r.evAni[1].motions[4], -1);
  EXPECT_EQ(CreateSkipNode(table, row, 0), 0);
  EXPECT_EQ(CreateFootNode(table, row, 1), 1);
  EXPECT_EQ(CreateHookShotTargetNode(table, row, 1), 1);
}

TEST(ObjectSetBuilders, MotionNodesAndSubMotionsWithoutAFile) {
  MotionTexts t;
  ObjectSetTable* table = t.table.get();
  const int32_t row = NewRow(t, "id", "set");
  ObjectSetRow& r = table->rows[row];
  EXPECT_EQ(ObjectSetLoadSubMotion(table, row, 0, "Arm", "-"), 0);  // no model yet
  r.model = SmallModel();
  CNode* arm = r.model->m_children[0];
  CNode* leg = r.model->m_children[1];
  for (const char* none : {"-", " ", ""}) {
    r.subMotionNodes[2] = nullptr;
    EXPECT_EQ(ObjectSetLoadSubMotion(table, row, 2, "Arm", none), 1);
    EXPECT_EQ(r.subMotionNodes[2], arm) << '"' << none << '"';
  }
  EXPECT_EQ(ObjectSetLoadSubMotion(table, row, 7, "@Le", "-"), 1);
  EXPECT_EQ(r.subMotionNodes[7], leg);
  EXPECT_EQ(ObjectSetLoadSubMotion(table, row, 1, "Tail", "-"), 1);
  EXPECT_EQ(r.subMotionNodes[1], r.model);  // not found: the root
  std::string log = CaptureStdout([&] {
    EXPECT_EQ(ObjectSetLoadSubMotion(table, row, 8, "Arm", "-"), 0);
    EXPECT_EQ(ObjectSetLoadSubMotion(table, row, -1, "Arm", "-"), 0);
    EXPECT_EQ(ObjectSetLoadMotion(table, row, 2, "Arm", "none.it3", 0, 0, 0, 0), 0);
  });
  EXPECT_NE(log.find("ObjectSetLoadSubMotion hen 8"), std::string::npos);
  EXPECT_NE(log.find("ObjectSetLoadMotion hen 2"), std::string::npos);
  CaptureStdout([&] { EXPECT_EQ(ObjectSetLoadMotion(table, row, 1, "Leg", "none.it3", 0, 1, 0, 2), 1); });
  EXPECT_EQ(r.motionNodes[1], leg);
  // A main slot may name its node alone: "-" is no file, so nothing is looked for or told.
  log = CaptureStdout([&] { EXPECT_EQ(ObjectSetLoadMotion(table, row, 0, "Arm", "-", 0, 0, 0, 0), 1); });
  EXPECT_EQ(r.motionNodes[0], arm);
  EXPECT_EQ(log, "");
  // Releasing the row frees the model.
  EXPECT_EQ(ObjectSetRowRelease(table, row), 2);
  EXPECT_EQ(r.model, nullptr);
  EXPECT_EQ(r.subMotionNodes[7], nullptr);
}

TEST(ObjectSetBuilders, FaceTexturesKeepTheirSlotsUntilTheLastRelease) {
  MotionTexts t;
  auto textures = std::make_unique<FaceTextures>();
  ObjectSetTable* table = t.table.get();
  table->textures = textures.get();
  table->dataRoot = "data";
  const int32_t row = NewRow(t, "id", "set");
  ASSERT_EQ(CreateFaceSet(table, row, 2), 1);
  const ObjectSetRow& r = table->rows[row];
  EXPECT_EQ(r.faceSet[1].key, -1);
  EXPECT_EQ(r.faceSet[1].slot, -1);
  textures->keep[11] = 1;  // a boot texture keeps its byte
  EXPECT_EQ(AddFaceTexture(table, row, 3, "face/a.itp"), 1);
  EXPECT_EQ(AddFaceTexture(table, row, 4, "face/b.itp"), 1);
  EXPECT_EQ(AddFaceTexture(table, row, 5, "face/c.itp"), 0);  // full
  EXPECT_EQ(textures->loaded, (std::vector<std::string>{"data/face/a.itp", "data/face/b.itp"}));
  EXPECT_EQ(r.faceSet[0].slot, 10);
  EXPECT_EQ(textures->keep[10], 2);
  EXPECT_EQ(textures->keep[11], 1);
  // The last release takes the protection back; the boot byte stays and is reported.
  const std::string log = CaptureStdout([&] { EXPECT_EQ(ObjectSetRowRelease(table, row), 2); });
  EXPECT_NE(log.find("tex_ProtectErr33!! 11"), std::string::npos);
  EXPECT_EQ(log.find("tex_ProtectErr33!! 10"), std::string::npos);
  EXPECT_EQ(log.find("tex_ProtectErr22"), std::string::npos);
  EXPECT_EQ(textures->names[10][0], '\0');
}

// Kinds built and released by four threads at once, with lookups on a shared row between.
TEST(ObjectSetThreads, FourThreadsBuildShareAndReleaseRows) {
  MotionTexts t;
  ObjectSetTable* table = t.table.get();
  const int32_t shared = NewRow(t, "shared", "kind");
  AddMotions(t, shared, {{"idle", "Wait(1);"}, {"run", "Next(idle);"}});
  table->rows[shared].ready = 1;
  std::mutex buildLock;  // the motion-set reader builds one set at a time
  std::atomic<int32_t> failures{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < 4; ++n) {
    threads.emplace_back([&, n] {
      for (int round = 0; round < 40; ++round) {
        int32_t row = -1;
        const std::string name = Cat("k", n, "_", round % 5);
        const bool created = CreateObjectSet(table, "thread", name.c_str(), &row);
        if (row < 0 || !created) {
          failures.fetch_add(1);
          continue;
        }
        {
          std::lock_guard<std::mutex> guard(buildLock);
          CreateAnimationSet(table, row, 2);
          const std::string body = "if (SEVEN) { Wait(" + std::to_string(round) + "); }";
          AddAnimationEntry(table, &t.reader, t.mtd, row, "idle", 0, body.c_str(), static_cast<int32_t>(body.size()) + 1);
          AddAnimationEntry(table, &t.reader, t.mtd, row, "run", 0, "Wait(1);", 9);
          ObjectSetJoinStreams(table, row);
        }
        int32_t same = -1;
        if (CreateObjectSet(table, "shared", "kind", &same) || same != shared) failures.fetch_add(1);
        if (ObjectSetFindMotion(table, same, "run") != 1 || ObjectSetFindMotion(table, row, "idle") != 0)
          failures.fetch_add(1);
        if (ObjectSetRowRelease(table, same) != 1 || ObjectSetRowRelease(table, row) != 2) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(table->rows[shared].refCount, 1);
  for (int32_t i = 0; i < kObjectSetRows; ++i) {
    if (i == shared) continue;
    EXPECT_EQ(table->rows[i].name[0], '\0') << i;
  }
}

// A model that cannot be read leaves the row an empty tree; a second load replaces the tree
// and forgets the motion nodes of the old one.
TEST(ObjectSetTable, ModelLoadsKeepAnEmptyTreeAndReplaceInPlace) {
  MotionTexts t;
  ObjectSetTable* table = t.table.get();
  const int32_t row = NewRow(t, "id", "set");
  ObjectSetRow& r = table->rows[row];
  CaptureStdout([&] { EXPECT_EQ(ObjectSetLoadModel(table, row, t.dir.Join("missing.it3").c_str()), 1); });
  ASSERT_NE(r.model, nullptr);
  EXPECT_EQ(r.model->m_childcount, 0);
  CaptureStdout([&] { EXPECT_EQ(ObjectSetLoadMotion(table, row, 0, "Any", "none.it3", 0, 0, 0, 0), 1); });
  EXPECT_EQ(r.motionNodes[0], r.model);
  CaptureStdout([&] { EXPECT_EQ(ObjectSetLoadModel(table, row, ""), 1); });
  EXPECT_EQ(r.motionNodes[0], nullptr);
  EXPECT_EQ(ObjectSetRowRelease(table, row), 2);
  EXPECT_EQ(r.model, nullptr);
}
