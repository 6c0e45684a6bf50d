// The field's upkeep for the party: the per-slot states of the streamed map objects, the group
// object pool's limit, and the definition paths of characters made by name.
#include <gtest/gtest.h>

#include <string>

#include "field/chr_definitions.h"
#include "field/field_area.h"
#include "field/group_objects.h"
#include "field/submaps.h"
#include "libmisc/heap.h"
#include "libmisc/tcmemmgr.h"
#include "model/lod_model.h"

namespace {

CSubMap* AddSubMap() {
  auto* s = static_cast<CSubMap*>(MemCalloc(1, sizeof(CSubMap)));
  InitLodModel(&s->lod, nullptr);
  TCMemMgr* pool = &GetFieldArea().subMaps;
  if (!pool->items) TCMemMgr::Create(pool, kSubMapPool + 1, "CSubMap");
  EXPECT_NE(TCMemMgr::Add(pool, s), nullptr);
  return s;
}

// Each level slot's state comes from its own deferred and arrived marks: 2 when a deferred slot
// with a model has arrived, else 1; a slot's model index (7 here, past the five slots) only says
// that it has a model.
TEST(MapObjectStates, EachSlotReadsItsOwnMarks) {
  ResetFieldArea();
  CSubMap* s = AddSubMap();
  for (int32_t j = 0; j < kLodLevels; ++j) s->lod.levelSlots[j] = -1;
  s->lod.levelSlots[0] = 7, s->lod.deferred[0] = 1, s->lod.streamedIn[0] = 1;
  s->lod.levelSlots[1] = 0;  // slot 0's marks must not count for it
  s->lod.levelSlots[2] = 3, s->lod.deferred[2] = 1;  // not arrived yet
  s->lod.deferred[3] = s->lod.streamedIn[3] = 1;     // no model
  RefreshMapObjectStates(nullptr);
  EXPECT_EQ(s->levelStates[0], 2);
  EXPECT_EQ(s->levelStates[1], 1);
  EXPECT_EQ(s->levelStates[2], 1);
  EXPECT_EQ(s->levelStates[3], 1);
  EXPECT_FALSE(AnyMapObjectBusy());
  s->lod.levelJobs[2] = 4;  // a load under way
  EXPECT_TRUE(AnyMapObjectBusy());
  s->lod.levelJobs[2] = 0;
  ResetFieldArea();
}

// The group object pool holds 64 groups: the 65th is refused (and destroyed by the pool).
TEST(GroupObjectPool, TheSixtyFifthGroupIsRefused) {
  ResetFieldArea();
  for (int32_t i = 0; i < kGroupObjPool; ++i) ASSERT_NE(CreateGroupObj(nullptr), nullptr) << i;
  EXPECT_EQ(CreateGroupObj(nullptr), nullptr);
  EXPECT_EQ(GetFieldArea().groupObjs.count, kGroupObjPool);
  ReleaseGroupObjects();
  ResetFieldArea();
}

// The folder name is the lower-cased alias (cut to 31 characters) or name; the definition lies
// under the type's folder unless a folder is given; the label pairs the folder name with the
// suffix.
TEST(ChrDefinitions, PathsByTypeFolderAndAlias) {
  const struct {
    const char* name;
    const char* alias;
    const char* folder;
    const char* suffix;
    int32_t type;
    const char* folderName;
    const char* path;
    const char* label;
  } cases[] = {
      {"Goblin", nullptr, nullptr, "goblin", 4, "goblin", "chr/enemy/goblin/goblin.mtd", "goblin:goblin"},
      {"Crate", "Box", nullptr, "s", 8, "box", "chr/obj/common/box.mtd", "box:s"},
      {"Villager", "", nullptr, "v", 2, "villager", "chr/npc/villager/villager.mtd", "villager:v"},
      {"Goblin", nullptr, "chr/enemy/goblin", "goblin", 4, "goblin", "chr/enemy/goblin/goblin.mtd", "goblin:goblin"},
      {"Hero", nullptr, "chr/special", "x", 2, "hero", "chr/special/hero.mtd", "hero:x"},
      // A double-byte character stays as it is; the letters around it are lower-cased.
      {"\x82\x41" "AB", nullptr, nullptr, "k", 2, "\x82\x41" "ab", "chr/npc/\x82\x41" "ab/\x82\x41" "ab.mtd",
       "\x82\x41" "ab:k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ChrDefinitionNames out{};
    ASSERT_TRUE(ChrDefinitionPaths(c.name, c.alias, c.folder, c.suffix, c.type, &out));
    EXPECT_STREQ(out.folderName, c.folderName);
    EXPECT_STREQ(out.path, c.path);
    EXPECT_STREQ(out.label, c.label);
  }
  ChrDefinitionNames longAlias{};
  ASSERT_TRUE(ChrDefinitionPaths("A", std::string(40, 'Q').c_str(), nullptr, "q", 8, &longAlias));
  EXPECT_EQ(std::string(longAlias.folderName), std::string(31, 'q'));
}

}  // namespace
