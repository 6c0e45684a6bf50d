#include "field/random_dungeon.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libmisc/refused_files.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

// A geometry file: count, 232-byte records, then the string area.
struct GeoRecord {
  std::string name;
  std::vector<std::string> connectors;  // up to 8
  int32_t firstPos[3] = {0, 0, 0};
  int32_t firstDir[2] = {0, 0};
  int32_t box[4] = {0, 0, 0, 0};
  std::vector<std::vector<int32_t>> more = {};  // connectors 1..: x, y, z, dx, dy
};

void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

std::vector<uint8_t> GeometryFile(const std::vector<GeoRecord>& records) {
  std::string strings;
  auto add = [&](const std::string& s) {
    const int32_t at = static_cast<int32_t>(strings.size());
    strings += s;
    strings.push_back('\0');
    return at;
  };
  std::vector<uint8_t> b(4 + records.size() * 232);
  Put32(b, 0, static_cast<int32_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t r = 4 + i * 232;
    const GeoRecord& g = records[i];
    Put32(b, r, add(g.name));
    for (size_t k = 0; k < 8; ++k) Put32(b, r + 8 + 4 * k, add(k < g.connectors.size() ? g.connectors[k] : ""));
    for (int a = 0; a < 3; ++a) Put32(b, r + 56 + 4 * static_cast<size_t>(a), g.firstPos[a]);
    for (int a = 0; a < 2; ++a) Put32(b, r + 152 + 4 * static_cast<size_t>(a), g.firstDir[a]);
    for (int a = 0; a < 4; ++a) Put32(b, r + 216 + 4 * static_cast<size_t>(a), g.box[a]);
    for (size_t k = 0; k < g.more.size(); ++k) {
      for (size_t a = 0; a < 3; ++a) Put32(b, r + 56 + 12 * (k + 1) + 4 * a, g.more[k][a]);
      for (size_t a = 0; a < 2; ++a) Put32(b, r + 152 + 8 * (k + 1) + 4 * a, g.more[k][3 + a]);
    }
  }
  b.insert(b.end(), strings.begin(), strings.end());
  return b;
}

DungeonPartRow Row(const char* name, int32_t kind, int32_t group, int32_t weight, const char* c0 = nullptr) {
  DungeonPartRow r{};
  r.name = name;
  r.kind = kind;
  r.group = group;
  r.weight = weight;
  r.connectors[0] = c0;
  return r;
}

}  // namespace

// The stream matches the generator's definition for two seeds.
TEST(RandomDungeon, GoldenSequence) {
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> values;
  };
  const Case cases[] = {{0x12345678u, {0x7a26a9b9u, 0xf6fa70f3u, 0x61e03f4cu, 0x56fb095cu, 0x54e4adedu}},
                        {0u, {0x1e63342au, 0x3f932a83u, 0x83c854c3u}}};
  for (const Case& c : cases) {
    DungeonRandom r{};
    SeedDungeonRandom(&r, c.seed);
    for (uint32_t v : c.values) EXPECT_EQ(NextDungeonRandom(&r), v) << c.seed;
  }
}

// Seed fields, the theme without theme bits, and the start numbers: the same seed gives the same
// numbers; size class 0 gives 2-3 main rooms of 4, class 3 gives 4-7 of 10.
TEST(RandomDungeon, SeedFieldsAndStart) {
  const uint32_t seed = (3u << 12) | (1u << 14) | (5u << 15) | (1u << 18) | (0x14u << 19) | (2u << 29);
  const DungeonSeedFields f = DungeonSeedFieldsOf(seed);
  EXPECT_EQ(f.depth, 3);
  EXPECT_TRUE(f.sideRooms);
  EXPECT_EQ(f.difficulty, 5);
  EXPECT_TRUE(f.specialRoom);
  EXPECT_EQ(f.themes, 0x14u);
  EXPECT_EQ(f.sizeClass, 2);
  DungeonRandom r{};
  const int32_t theme = ChooseDungeonTheme(&r, seed);
  EXPECT_TRUE(theme == 2 || theme == 4);
  EXPECT_EQ(ChooseDungeonTheme(&r, 0x1234u), 0);

  for (uint32_t s = 1; s < 400; ++s) {
    const uint32_t word = s * 2654435761u;
    DungeonRandom a{}, b{};
    const DungeonStart x = StartDungeonLayout(&a, word), y = StartDungeonLayout(&b, word);
    EXPECT_EQ(x.level, y.level);
    EXPECT_EQ(x.mainPath, y.mainPath);
    EXPECT_EQ(NextDungeonRandom(&a), NextDungeonRandom(&b));
    EXPECT_GE(x.threshold, 50);
    EXPECT_LE(x.threshold, 100);
    const int32_t size = static_cast<int32_t>(word >> 29) & 3;
    const int32_t lo[4] = {2, 2, 3, 4}, hi[4] = {3, 4, 5, 7}, total[4] = {4, 5, 7, 10};
    EXPECT_GE(x.mainPath, lo[size]);
    EXPECT_LE(x.mainPath, hi[size]);
    EXPECT_EQ(x.totalRooms, total[size]);
  }
}

// A group of weights 1, 1, 8 is one head of weight 1: picked as often as a single part of weight 1,
// and its third variant 8 times in 10.
TEST(RandomDungeon, GroupWeights) {
  RandomDungeonParts ctx{};
  DungeonPartRow rows[] = {Row("single", 2, 0, 1), Row("g1", 2, 7, 1), Row("g2", 2, 7, 1), Row("g3", 2, 7, 8),
                           Row("other-theme", 2, 0, 50)};
  rows[4].theme = 1;
  ASSERT_TRUE(SetDungeonParts(&ctx, rows, 5));
  BuildDungeonPartLists(&ctx, 0, false, false);
  EXPECT_EQ(ctx.lists[2].weightSum, 2);
  SeedDungeonRandom(&ctx.random, 99);
  int single = 0, g3 = 0, group = 0;
  for (int i = 0; i < 20000; ++i) {
    const DungeonPart* p = PickDungeonPart(&ctx, 2);
    ASSERT_NE(p, nullptr);
    if (std::string(p->name) == "single") ++single;
    else ++group;
    if (std::string(p->name) == "g3") ++g3;
  }
  EXPECT_NEAR(single / 20000.0, 0.5, 0.03);
  EXPECT_NEAR(g3 / static_cast<double>(group), 0.8, 0.03);
  EXPECT_EQ(PickDungeonPart(&ctx, 4), nullptr);  // no special rooms without the bit
  EXPECT_EQ(PickDungeonPart(&ctx, 6), nullptr);
  ReleaseRandomDungeonParts(&ctx);
}

// Geometry goes to the row naming the same part and connectors (the last such record); a file
// whose count or text offsets do not fit is refused with a log, keeping nothing.
TEST(RandomDungeon, GeometryFileChecks) {
  GeoRecord a{"map/rd/room", {"n", "s"}, {1, 2, 3}, {0, 1}, {-2, -2, 2, 2}};
  GeoRecord later = a;
  later.box[2] = 5;
  GeoRecord other{"map/rd/room", {"n"}, {9, 9, 9}, {1, 0}, {0, 0, 0, 0}};
  const std::vector<uint8_t> good = GeometryFile({a, other, later});
  RandomDungeonParts ctx{};
  ASSERT_TRUE(ParseDungeonGeometry(&ctx.geometry, good.data(), good.size()));
  DungeonPartRow row = Row("map/rd/room", 2, 0, 1, "n");
  row.connectors[1] = "s";
  ASSERT_TRUE(SetDungeonParts(&ctx, &row, 1));
  EXPECT_EQ(ctx.parts[0].pos[0][2], 3);
  EXPECT_EQ(ctx.parts[0].dir[0][1], 1);
  EXPECT_EQ(ctx.parts[0].box[2], 5);
  ReleaseRandomDungeonParts(&ctx);

  struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Bad> bad;
  bad.push_back({"short", {1, 0}});
  std::vector<uint8_t> count = good;
  Put32(count, 0, 4);
  bad.push_back({"count past the end", count});
  std::vector<uint8_t> negative = good;
  Put32(negative, 0, -1);
  bad.push_back({"negative count", negative});
  std::vector<uint8_t> offset = good;
  Put32(offset, 4 + 8, 100000);
  bad.push_back({"offset outside", offset});
  std::vector<uint8_t> unterminated = good;
  unterminated.pop_back();  // the last text loses its zero
  bad.push_back({"no terminator", unterminated});
  // A zeroed file reads as no records: anything past the count and one empty text is refused.
  bad.push_back({"zeroed", std::vector<uint8_t>(good.size(), 0)});
  std::vector<uint8_t> lostCount = good;
  Put32(lostCount, 0, 0);
  bad.push_back({"count lost", lostCount});
  // No row can reach a record without a part name (its name offset on an empty text).
  std::vector<uint8_t> unnamed = good;
  const size_t emptyText = 4 + 8 + 4 * 2;  // record 0's connector 2: ""
  std::memcpy(unnamed.data() + 4, good.data() + emptyText, 4);
  bad.push_back({"no part name", unnamed});
  {
    // From a file, only the count, the records and the string area through the last text are
    // read: a tail of zeros (sparse) is not.
    TempDir dir("RandunGeo");
    const std::string path = dir.Write("randun.dat", std::string(good.begin(), good.end()));
    std::filesystem::resize_file(path, uintmax_t{256} << 20);
    RandomDungeonParts file{};
    ASSERT_TRUE(LoadDungeonGeometryFile(&file, path.c_str()));
    EXPECT_EQ(file.geometry.size, good.size() - 4);
    EXPECT_EQ(std::memcmp(file.geometry.bytes, good.data() + 4, good.size() - 4), 0);
    ReleaseRandomDungeonParts(&file);
    // A file of no records is its count and at most one empty text; a sparse file of zeros
    // reads as no records and is refused from its length, unread. A missing file is named.
    for (const size_t size : {4u, 5u}) {
      const std::string empty = dir.Write("empty.dat", std::string(size, '\0'));
      ASSERT_TRUE(LoadDungeonGeometryFile(&file, empty.c_str())) << size;
      EXPECT_EQ(file.geometry.count, 0);
      ReleaseRandomDungeonParts(&file);
    }
    ResetRefusedFiles();
    const std::string sparse = dir.Write("sparse.dat", std::string(4, '\0'));
    std::filesystem::resize_file(sparse, uintmax_t{256} << 20);
    const std::string none = dir.Join("none.dat");
    std::string out = CaptureStdout([&] {
      EXPECT_FALSE(LoadDungeonGeometryFile(&file, sparse.c_str()));
      EXPECT_FALSE(LoadDungeonGeometryFile(&file, none.c_str()));
      EXPECT_FALSE(LoadDungeonGeometryFile(&file, none.c_str()));
    });
    EXPECT_NE(out.find("cannot load " + sparse + ": no records, yet 268435452 bytes behind the count"),
              std::string::npos) << out;
    EXPECT_NE(out.find("cannot load " + none + ": not found\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(none, out.find(none) + 1), std::string::npos) << "named once: " << out;
    EXPECT_EQ(RefusedFileCount(), 2);
    EXPECT_EQ(file.geometry.bytes, nullptr);
    ResetRefusedFiles();
  }
  for (const Bad& b : bad) {
    DungeonGeometry g{};
    char why[128] = "";
    EXPECT_FALSE(ParseDungeonGeometry(&g, b.bytes.data(), b.bytes.size(), why, sizeof why)) << b.what;
    EXPECT_NE(why[0], 0) << b.what;
    EXPECT_EQ(g.bytes, nullptr) << b.what;
  }
  char why[128] = "", want[128];
  DungeonGeometry g{};
  const std::vector<uint8_t> zeroed(good.size(), 0);
  EXPECT_FALSE(ParseDungeonGeometry(&g, zeroed.data(), zeroed.size(), why, sizeof why));
  std::snprintf(want, sizeof want, "no records, yet %zu bytes behind the count", zeroed.size() - 4);
  EXPECT_STREQ(why, want);
}

namespace {

// A small theme-0 table: entrance, exit and rooms with four doorways, straight corridor pieces.
struct DungeonTables {
  RandomDungeonParts ctx{};
  std::vector<DungeonPartRow> rows;
  DungeonTables(bool advancing = true) {
    const std::vector<std::string> four = {"n", "s", "e", "w"};
    const std::vector<std::vector<int32_t>> roomMore = {{0, -2, 0, 0, -1}, {2, 0, 0, 1, 0}, {-2, 0, 0, -1, 0}};
    std::vector<GeoRecord> geo;
    for (const char* name : {"rd/entry", "rd/exit", "rd/room"})
      geo.push_back(GeoRecord{name, four, {0, 2, 0}, {0, 1}, {-1, -1, 1, 1}, roomMore});
    // A piece whose exit is one cell on from its entry, or (broken table) on the entry's cell.
    const int32_t exitY = advancing ? 1 : 0;
    geo.push_back(GeoRecord{"rd/ns", {"a", "b"}, {0, -1, 0}, {0, -1}, {0, 0, 0, 0}, {{0, exitY, 0, 0, 1}}});
    geo.push_back(GeoRecord{"rd/ew", {"a", "b"}, {-1, 0, 0}, {-1, 0}, {0, 0, 0, 0}, {{advancing ? 1 : 0, 0, 0, 1, 0}}});
    const std::vector<uint8_t> file = GeometryFile(geo);
    EXPECT_TRUE(ParseDungeonGeometry(&ctx.geometry, file.data(), file.size()));
    auto row = [](const char* name, int32_t kind, std::vector<const char*> c) {
      DungeonPartRow r{};
      r.name = name;
      r.kind = kind;
      r.weight = 1;
      for (size_t k = 0; k < c.size(); ++k) r.connectors[k] = c[k];
      return r;
    };
    rows = {row("rd/entry", 0, {"n", "s", "e", "w"}), row("rd/exit", 1, {"n", "s", "e", "w"}),
            row("rd/room", 2, {"n", "s", "e", "w"}), row("rd/ns", 3, {"a", "b"}), row("rd/ew", 3, {"a", "b"})};
    EXPECT_TRUE(SetDungeonParts(&ctx, rows.data(), static_cast<int32_t>(rows.size())));
  }
  ~DungeonTables() { ReleaseRandomDungeonParts(&ctx); }
};

std::string Describe(const DungeonLayout* l) {
  std::string s = std::to_string(l->level) + ":";
  for (const DungeonNode* n = l->first; n; n = n->next)
    s += std::string(n->part ? n->part->name : "-") + "@" + std::to_string(n->x) + "," + std::to_string(n->y) + ";";
  return s;
}

const DungeonNode* Last(const DungeonNode* n) {
  while (n && n->next) n = n->next;
  return n;
}

int32_t Count(const DungeonNode* n, int32_t kind) {
  int32_t c = 0;
  for (; n; n = n->next) c += n->part && n->part->kind == kind;
  return c;
}

}  // namespace

// Corridors: straight pieces reach the target and end in an empty node; a table whose pieces do
// not advance stops at the piece limit (logged) instead of running for ever.
TEST(RandomDungeon, CorridorsEndCleanly) {
  for (bool advancing : {true, false}) {
    DungeonTables t(advancing);
    BuildDungeonPartLists(&t.ctx, 0, false, false);
    SeedDungeonRandom(&t.ctx.random, 5);
    const int32_t start[3] = {50, 0, 0}, dir[2] = {0, 1}, target[2] = {50, 5}, targetDir[2] = {0, 1};
    int32_t exitK = -1, height = 0;
    DungeonNode* c = nullptr;
    const std::string out =
        CaptureStdout([&] { c = BuildCorridor(&t.ctx, nullptr, start, dir, target, targetDir, &exitK, &height); });
    if (advancing) {
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(Count(c, 3), 5);
      EXPECT_EQ(Last(c)->part, nullptr);
      EXPECT_EQ(exitK, 1);
    } else {
      EXPECT_EQ(c, nullptr);
      EXPECT_NE(out.find("more than 256 pieces"), std::string::npos) << out;
    }
    FreeDungeonChain(c);
  }
}

// One seed gives one layout; an entrance first, rooms and corridor pieces joined after it.
TEST(RandomDungeon, SameSeedSameLayout) {
  DungeonTables t;
  for (uint32_t seed : {0x00000001u, 0x20004321u, 0x60012345u}) {
    DungeonLayout* a = GenerateRandomDungeon(&t.ctx, seed, 0);
    DungeonLayout* b = GenerateRandomDungeon(&t.ctx, seed, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Describe(a), Describe(b));
    ASSERT_NE(a->first->part, nullptr);
    EXPECT_EQ(a->first->part->kind, 0);
    EXPECT_GE(Count(a->first, 2), 1) << Describe(a);
    if (std::getenv("SHOW_LAYOUT")) std::printf("%s\n", Describe(a).c_str());
    FreeDungeonLayout(a);
    FreeDungeonLayout(b);
  }
}
