// The whole program on a copy of the demo data with one file damaged: each damage a player would
// meet in silence (no sound, a black field, a character gone, no greeting) is named in one line
// with what is wrong, and the run, which did not do what its data promised, fails.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "boot_fixture.h"

namespace damaged_data_run_test {
namespace {

namespace fs = std::filesystem;

// What the program reads of the demo folder (the build's own files beside it are left out).
const char* const kDataEntries[] = {"bgm",    "chr", "efx_ze9", "inc",   "map",      "movie",    "pcshader",
                                    "savefile", "script", "se", "system", "text", "voice", "voice_en", "subast99.xai"};

using Damage = std::function<void(const std::string& path)>;

std::vector<char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// Each damage first takes the file out of the copy: it is a hard link to the build's own.
void Rewrite(const std::string& path, const std::vector<char>& bytes) {
  fs::remove(path);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
const Damage kMissing = [](const std::string& path) { fs::remove(path); };
const Damage kEmpty = [](const std::string& path) { Rewrite(path, {}); };
const Damage kOneByte = [](const std::string& path) { Rewrite(path, {Bytes(path).front()}); };
const Damage kHalf = [](const std::string& path) {
  std::vector<char> bytes = Bytes(path);
  bytes.resize(bytes.size() / 2);
  Rewrite(path, bytes);
};
const Damage kCutOne = [](const std::string& path) {
  std::vector<char> bytes = Bytes(path);
  bytes.pop_back();
  Rewrite(path, bytes);
};
// One name of a symbol file changed by a byte: the rows that use it no longer resolve.
const Damage kRenamedSymbol = [](const std::string& path) {
  std::vector<char> bytes = Bytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("SE_MAP_HOVER");
  if (at != std::string::npos) bytes[at + 11] = 'r';
  Rewrite(path, bytes);
};
// One name the file holds changed by a byte (the first of from becomes to).
Damage Renamed(const char* from, char to) {
  return [from, to](const std::string& path) {
    std::vector<char> bytes = Bytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(from);
    if (at != std::string::npos) bytes[at] = to;
    Rewrite(path, bytes);
  };
}
// Cut a few bytes past the first place the text holds.
Damage CutAfter(const char* text) {
  return [text](const std::string& path) {
    std::vector<char> bytes = Bytes(path);
    const size_t at = std::string(bytes.begin(), bytes.end()).find(text);
    if (at != std::string::npos) bytes.resize(std::min(bytes.size(), at + 10));
    Rewrite(path, bytes);
  };
}
// A byte no UTF-8 text holds in a motion set's name of a motion (a continuation byte alone).
const Damage kStrayByte = [](const std::string& path) {
  std::vector<char> bytes = Bytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const size_t at = text.find("SET (walk");
  if (at != std::string::npos) bytes[at + 6] = static_cast<char>(0x9A);
  Rewrite(path, bytes);
};
const Damage kZeros = [](const std::string& path) { Rewrite(path, std::vector<char>(Bytes(path).size(), 0)); };
const Damage kGarbage = [](const std::string& path) {
  std::vector<char> bytes(Bytes(path).size());
  uint32_t state = 12345;
  // No zero byte: a text of it is refused for what it says, not for a zero in it.
  for (char& b : bytes) b = static_cast<char>(((state = state * 1103515245u + 12345u) >> 23) | 1u);
  Rewrite(path, bytes);
};
// A byte inside the first page of sound after an Ogg stream's two header pages: the decoders
// step over it without a word when it is the first page they read after a seek.
const Damage kFirstSoundPage = [](const std::string& path) {
  std::vector<char> bytes = Bytes(path);
  const std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  for (int page = 0; page < 3 && at != std::string::npos; ++page) at = text.find("OggS", page ? at + 4 : 0);
  if (at != std::string::npos && at + 100 < bytes.size()) bytes[at + 100] = static_cast<char>(bytes[at + 100] ^ 0x5A);
  Rewrite(path, bytes);
};
const Damage kFolder = [](const std::string& path) {
  fs::remove(path);
  fs::create_directory(path);
};
const Damage kPipe = [](const std::string& path) {
  fs::remove(path);
  mkfifo(path.c_str(), 0600);
};

struct Row {
  const char* name;
  const char* file;  // below the data folder
  Damage damage;
  const char* told;  // expected after the file's path in its line
  const char* namedAs = nullptr;  // what the line names, when not the damaged file's path
};

const Row kRows[] = {
    {"NoSoundEffectTable", "text/setbl.tbl", kEmpty, ": no sound effect rows in it"},
    {"ZeroedCharacterTable", "text/status.tbb", kZeros, " (a table of no cells in a file of"},
    {"CutMusicTable", "text/bgmtbl.tbb", kHalf, " ("},
    {"NoShaderList", "pcshader/shdlist.csv", kMissing, ": not found; only the built-in programs are loaded"},
    {"GarbageSkinProgram", "pcshader/demo_skin_v.shd", kGarbage, ": damaged at byte 0 (no shader container tag)"},
    {"CutTitleMusic", "bgm/title_melody.ogg", kHalf, ": damaged at byte"},
    {"ZeroedFountainSound", "se/amb_fountain.opus", kZeros, ": damaged at byte 0 (no Ogg page at its start)"},
    {"ZeroedMapScript", "script/demo01.bin", kZeros, ": damaged at byte 0 (no script tag)"},
    {"NoSymbolFile", "script/inccc.scp", kMissing, ": not found"},
    {"SymbolFileCutInAComment", "script/inccc3.scp", CutAfter("/*"), "",
     "cannot load inccc3.scp: a comment runs to its end without its \"*/\" (cut short?)"},
    {"GarbageStatementModes", "inc/scrpunc.txt", kGarbage, ": no token section in it"},
    {"OneByteLeaderModel", "chr/pc_demo/pc_demo.it3", kOneByte, " : cut short in the chunk at byte 0"},
    {"EmptyMapArguments", "map/demo01/demo01.arb", kEmpty, ": empty file"},
    {"ZeroedEffectList", "efx_ze9/efxlist.txt", kZeros, ": damaged at byte 0 (a zero byte in a text)"},
    {"LeaderTextureAFolder", "chr/pc_demo/pc_demo.itp", kFolder, ": not a regular file"},
    {"BalanceTableAPipe", "text/balance.tbb", kPipe, ": not a regular file"},
    {"CutLiteralHeader", "inc/enum_rl.h", kZeros, ": damaged at byte 0 (a zero byte in a text)"},
    {"NoCharacterTable", "text/status.tbb", kMissing, ": not found"},
    {"NoVoiceTable", "text/voice.tbb", kMissing, ": not found"},
    {"NoMinimapTable", "text/minimap.tbb", kMissing, ": not found"},
    {"NoDungeonParts", "text/randun_parts.tbb", kMissing, ": not found"},
    {"NoDungeonGeometry", "text/randun_data.dat", kMissing, ": not found"},
    {"NoMonsterActionTable", "text/mons_demo.sab", kMissing, ": not found (the monster's action table)"},
    {"ZeroedMonsterActionTable", "text/mons_demo.sab", kZeros, ": no entry in its action table"},
    {"GarbageMonsterActionTable", "text/mons_demo.sab", kGarbage, ": root start"},
    {"ZeroedPartyTable", "text/pc.tbb", kZeros, ": damaged (its 20 records do not unpack)"},
    // Tables the game reads after the start: the store, the navigator's voice, the map pages,
    // the sounds by name, the tips, the items, the story, the villagers, the map's entry points
    // and events, the effects' own program and list.
    {"ZeroedStoreTable", "text/shop9.tbb", kZeros, ": not a store table (format word 0)"},
    {"EmptyStoreTable", "text/shop9.tbb", kEmpty, ": cut short in its 48-byte header"},
    {"CutSceneVoiceTable", "text/vo_scene.tbb", kHalf, ": not a scene-voice table, or cut short"},
    {"NoSceneVoiceTable", "text/vo_scene.tbb", kMissing, ": not found"},
    {"NoMapRegions", "text/mapmmsr.dat", kMissing, ": not found"},
    {"GarbageMapRegions", "text/mapmmsr.dat", kGarbage, ": not a map region table"},
    {"CutSoundInfo", "text/seinfo.dat", kCutOne, ": cut short: 16 entries in"},
    {"ZeroedSoundInfo", "text/seinfo.dat", kZeros, ": not a sound-effect info table"},
    {"GarbageTips", "text/tips.tbb", kGarbage, ": no header of version"},
    {"CutTips", "text/tips.tbb", kCutOne, ": cut short"},
    {"NoItemTable", "text/item.tbb", kMissing, ": not found"},
    {"NoDiary", "text/diary.tbb", kMissing, ": not found"},
    {"NoVillagerTable", "text/npcparam.tbb", kMissing, ": not found"},
    {"NoMapEntries", "map/entry/demo01.ent", kMissing, ": not found (the map's entry points)"},
    {"NoMapEventBoxes", "map/demo01/demo01.evb", kMissing, ": not found (the map's event boxes)"},
    {"HalfABuiltInProgram", "pcshader/basic3v.shd", kMissing, ": not found (the built-in program's pixel stage is there)"},
    {"NoBuiltInLayout", "pcshader/basic3v.ssf", kMissing, ": not found (the vertex program's input layout)"},
    {"CutSkinLayout", "pcshader/demo_skin_v.ssf", kHalf, ": no row for TEXCOORD, BLENDWEIGHT, BLENDINDICES, which"},
    {"NoEffectList", "efx_ze9/efxlist.txt", kMissing, ": not found"},
    {"NoFishTable", "text/fish.tbb", kMissing, ": not found"},
    {"ZeroedFishTable", "text/fish.tbb", kZeros, ": no fishing table header of version 15"},
    {"NoInventoryTable", "text/invtable.tbb", kMissing, ": not found"},
    {"NoMapRanges", "text/maprange.tbb", kMissing, ": not found"},
    {"NoSubAreaInfo", "text/mapssubainfo.tbb", kMissing, ": not found"},
    {"NoGallery", "text/gallery.tbb", kMissing, ": not found"},
    // Files whose loss was told but did not fail the run.
    {"NoOperatorModes", "inc/opepunc.txt", kMissing, ": cannot be read (the OPEPUNC token sections)"},
    {"NoStatementModes", "inc/scrpunc.txt", kMissing, ": cannot be read (the SCR_PUNC token sections)"},
    {"NoMotionModes", "inc/mtdpunc.txt", kMissing, ": cannot be read (the MTD_PUNC token sections)"},
    {"NoEffectPixelProgram", "pcshader/custom/pyrel/general_p.shd", kMissing, ": not found (an effect program stage)"},
    {"NoWarpTable", "text/mapwarp.tbb", kMissing, ".", "StaticLoadWarpTable() : not found text/mapwarp.tbb"},
    {"NoAreaInfoTable", "text/mapainfo.tlb", kMissing, ".", "StaticLoadAreaInfoTable() : not found text/mapainfo.tlb"},
    // Sounds cut by a byte: what they hold plays, and they are named.
    {"CutFountainSound", "se/amb_fountain.opus", kCutOne, ": damaged at byte"},
    {"CutVoice", "voice_en/v0001.opus", kCutOne, ": damaged at byte"},
    {"FlippedFirstMusicPage", "bgm/title_bass.ogg", kFirstSoundPage,
     " (a page that fails its check word is skipped)"},
    {"FlippedFirstFountainPage", "se/amb_fountain.opus", kFirstSoundPage,
     " (a page that fails its check word is skipped)"},
    {"FlippedFirstVoicePage", "voice_en/v0001.opus", kFirstSoundPage,
     " (a page that fails its check word is skipped)"},
    // A name in a file that names others changed: the file it names is not there, and the line
    // names the file that holds the name as well.
    {"RenamedMapModel", "map/demo01/demo01.arb", Renamed("01.it3", 'X'), "/map/demo01/demo01.arb)",
     "/map/demo01/demoX1.it3: not found (the map's model, named in "},
    {"RenamedMapMotionSet", "map/demo01/demo01.arb", Renamed("pc_demo.mtd", 'q'), "/map/demo01/demo01.arb)",
     "/chr/pc_demo/qc_demo.mtd: not found, nor its compiled twin (a motion set named in "},
    {"RenamedPartyMotionSet", "text/pc.tbb", Renamed("pc_demo3.mtd", 'q'), "/text/pc.tbb)",
     "/chr/pc_demo3/qc_demo3.mtd: not found, nor its compiled twin (a motion set named in "},
    {"RenamedListedProgram", "pcshader/shdlist.csv", Renamed("demo_tex_p", 'X'), "/pcshader/shdlist.csv names it)",
     "/pcshader/Xemo_tex_p.shd: not found (the shader list "},
    // (The packed table holds "melody" once, for both tracks' names.)
    {"RenamedMusicTrack", "text/bgmtbl.tbb", Renamed("elody", 'W'), "/text/bgmtbl.tbb names it)",
     "/bgm/title_mWlody.ogg: not found (nor as .opus; the music table "},
    // A text file read on past a byte that is no UTF-8: named, and counted.
    {"StrayByteInAMotionSet", "chr/mons_demo/mons_demo.mtd", kStrayByte, "",
     "this code isn't UTF 1st byte code. (in mons_demo.mtd)"},
    {"LeadByteInASymbolFile", "script/voicedef.scp", Renamed("VOICE_GREETING", static_cast<char>(0xC3)), "",
     "注釈無しで、日本語が書かれているようです。 (in voicedef.scp)"},
    // A name in a symbol file the sound table includes: the line names both files.
    {"RenamedSoundSymbol", "text/sedef.tbl", kRenamedSymbol,
     " or in text/sedef.tbl, which it includes (its name SE_MAP_HOVER is defined in neither)",
     "/text/setbl.tbl: damaged at its row"},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.file; }

class DamagedData : public BootRun, public testing::WithParamInterface<Row> {};

TEST_P(DamagedData, TheFileIsNamedAndTheRunFails) {
  const Row& row = GetParam();
  const std::string data = Path("game");
  fs::create_directories(data);
  for (const char* entry : kDataEntries) {
    const fs::path from = fs::path(VELMARCH_DEMO_DIR) / entry;
    if (fs::is_directory(from)) {
      fs::copy(from, data + "/" + entry, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    } else if (fs::exists(from)) {
      fs::create_hard_link(from, data + "/" + entry);
    }
  }
  const std::string damaged = data + "/" + row.file;
  ASSERT_TRUE(fs::exists(damaged)) << damaged;
  row.damage(damaged);
  SetBootDataFolder(data.c_str());
  StateOnly();
  std::string out;
  out = CaptureStdout([&] { EXPECT_EQ(bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "60"}), 1); });
  // The reader's own line, or the one every refusal gives ("cannot load PATH: WHY").
  const size_t at = out.find(row.namedAs ? std::string(row.namedAs) : damaged);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find(row.told, at), std::string::npos) << out;
  EXPECT_NE(out.find(" load error"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(OneFile, DamagedData, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// The system save (memory.dat, beside the save slots) is optional: one the game cannot use is
// named as optional, the run plays on a fresh record and ends well, and what the file held is
// kept: as it is for a record of random bytes (a layout newer than ours), set aside for one of
// the wrong size.
TEST_F(BootRun, ADamagedSystemSaveIsNamedAsOptionalAndKept) {
  StateOnly();
  const auto run = [] {
    int32_t code = -1;
    const std::string out =
        CaptureStdout([&] { code = bootfix::Run({"velmarch", "--headless", "--new-game", "--frames", "20"}); });
    return std::make_pair(code, out);
  };
  ASSERT_EQ(run().first, 0);
  std::string memory;
  for (const auto& entry : fs::recursive_directory_iterator(folders_.DataHome()))
    if (entry.path().filename() == "memory.dat") memory = entry.path().string();
  ASSERT_NE(memory, "");
  ASSERT_EQ(fs::file_size(memory), 5956u);

  std::vector<char> random(5956);
  uint32_t state = 777;
  for (char& b : random) b = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  random[3] = static_cast<char>(0xA5);  // the version word's high byte: newer than any layout of ours
  Rewrite(memory, random);
  auto [code, out] = run();
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("Unknown System SaveData (" + memory + "; optional: fresh defaults in use)"), std::string::npos)
      << out;
  EXPECT_EQ(out.find(" load error"), std::string::npos) << out;
  EXPECT_EQ(Bytes(memory), random);

  Rewrite(memory, {'a', 'b', 'c'});
  std::tie(code, out) = run();
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("save file " + memory + " is 3 bytes, not the 5956 of a system save (the system save, optional); "
                     "kept as " + memory + ".badsize"),
            std::string::npos)
      << out;
  EXPECT_EQ(Bytes(memory + ".badsize"), std::vector<char>({'a', 'b', 'c'}));
  EXPECT_EQ(fs::file_size(memory), 5956u);  // a fresh record in its place
}

}  // namespace
}  // namespace damaged_data_run_test
