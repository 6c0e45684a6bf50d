// A character world whose object-set table reads motion texts: a row is filled through the
// object-set builders (SET, ANIMATION, SUBATARI, LIGHT_SET / LIGHT_SHAKE, SKIPNODE, FOOTNODE,
// COLORNODE, HOOKSHOTTARGETNODE, LoD, HEADNODE, SETINFO, CLIP) and bound to a code-built model
// with a head, two hand points, a shield point and a light node.
#pragma once
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../table/motion_test_support.h"
#include "chara/char_atari.h"
#include "chara/char_bind.h"
#include "chara/chara_area.h"
#include "libmisc/heap.h"
#include "model/node.h"
#include "support/chara_world.h"
#include "table/object_set.h"

struct BindWorld {
  CharaWorld world;
  MotionTexts texts;
  CharAtariPool atari;
  ObjectSetTable* table;

  BindWorld() {
    table = world.game->objectSets.get();
    ObjectSetServices s{};
    s.scriptText = texts.manager.get();
    s.calc = &texts.calc;
    ObjectSetTableInit(table, s);
    CharAtariPoolInit(&atari);
  }
  ~BindWorld() {
    ReleaseAllArrangeObjects();
    ObjectSetTableDestroy(table);
    CharAtariPoolRelease(&atari);
  }
  BindWorld(const BindWorld&) = delete;
  BindWorld& operator=(const BindWorld&) = delete;

  ObjectSetRow& Row(int32_t row) { return table->rows[row]; }

  int32_t NewRow(const char* name) {
    int32_t row = -1;
    CreateObjectSet(table, "chr", name, &row);
    return row;
  }

  // Motions by name, each with an empty script.
  void Motions(int32_t row, const std::vector<std::string>& names) {
    CreateAnimationSet(table, row, static_cast<int32_t>(names.size()));
    for (const std::string& n : names) AddAnimationEntry(table, &texts.reader, texts.mtd, row, n.c_str(), 1, "Wait(1);", 9);
    ObjectSetJoinStreams(table, row);
  }

  void SubAtari(int32_t row, const std::vector<std::string>& bodies) {
    CreateSubAtariSet(table, row, static_cast<int32_t>(bodies.size()));
    for (size_t j = 0; j < bodies.size(); ++j) {
      if (bodies[j].empty()) continue;
      const std::string body = Crlf({bodies[j]});
      SetSubAtariSet(table, row, texts.mtd, &texts.reader, static_cast<int32_t>(j), body.c_str(),
                     static_cast<int32_t>(body.size()) + 1);
    }
  }

  // root > Bone_hip > (Bone_head > Null_light, Null_tg_Rhand, Null_tg_Lhand, Null_shield, Skip1,
  // FootL, ColA, ColB, Hook1, Lod1, Lod2)
  static CNode* Model() {
    CNode* root = new (MemAlloc(sizeof(CNode))) CNode();
    root->Init();
    std::strcpy(root->m_name, "root");
    CNode* hip = root->AddChild("Bone_hip");
    CNode* head = hip->AddChild("Bone_head");
    head->AddChild("Null_light");
    for (const char* n : {"Null_tg_Rhand", "Null_tg_Lhand", "Null_shield", "Skip1", "FootL", "ColA", "ColB", "Hook1",
                          "Lod1", "Lod2"})
      hip->AddChild(n);
    return root;
  }

  // The full fixture row: SUBATARI 0 a sphere of size 10 on the head, 1 of shape 0, 2 a box.
  int32_t FullRow(const char* name = "hero") {
    const int32_t row = NewRow(name);
    ObjectSetRow& r = Row(row);
    CreateMotionSet(table, row, 1);
    std::strcpy(r.motionSets[0].name, "walk");
    r.motionSets[0].nameSum = NameSum("walk");
    r.motionSets[0].end = 10;
    Motions(row, {"ANI_WAIT", "ANI_RUN", "ANI_DAMAGE", "ANI_DAMAGE_F"});
    SubAtari(row, {"SUBATARI_TYPE(2, 0, 1, 10, 0, 0); SUBATARI_POS(Bone_head, 1, 2, 3);", "",
                   "SUBATARI_TYPE(1, 1, 18, 2, 4, 6); SUBATARI_POS(@Null_tg, 0, 0, 0);"});
    CreateLightSet(table, row, 1);
    SetLightSet(table, row, 7, "Null_light", 1.0f, 2.0f, 3.0f, 255, 128, 0, 1);
    SetLightShake(table, row, 7, 0.5f, 1.0f, 0.0f, 2.0f, 0.25f, 3.0f);
    CreateSkipNode(table, row, 1);
    std::strcpy(r.skipNodes[0].node, "Skip1");
    CreateFootNode(table, row, 2);
    std::strcpy(r.footNodes[0].node, "FootL");
    std::strcpy(r.footNodes[1].node, "NoFoot");
    CreateColorNode(table, row, 1);
    std::strcpy(r.colorNodes[0].node1, "ColA");
    std::strcpy(r.colorNodes[0].node2, "ColB");
    CreateHookShotTargetNode(table, row, 1);
    std::strcpy(r.hookShotNodes[0].node, "Hook1");
    CreateLoDInfo(table, row, 3);
    r.lod[0] = SMtdLoDNode{1, 40.0f, "Lod1"};
    r.lod[1] = SMtdLoDNode{2, 0.0f, "Lod2"};   // no distance: ignored
    r.lod[2] = SMtdLoDNode{4, 10.0f, "Lod2"};  // no such level: ignored
    std::strcpy(r.headNode, "Bone_head");
    std::strcpy(r.setInfo, "N");
    r.clip[0] = 1.0f;
    r.clip[1] = 2.0f;
    r.clip[2] = 5.0f;
    r.model = Model();
    r.hasModel = 1;
    return row;
  }
};
