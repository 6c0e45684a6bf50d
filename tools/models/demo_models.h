// The demo field's models, described in code: the map "demo01" (ground, pillars, wall, their
// collision nodes and the sun), its sky dome, and the skinned figure "pc_demo" with its
// key-frame motions, the two other party members "pc_demo2" and "pc_demo3" and the field
// monster "mons_demo" (the figure recoloured), the wave-defence base, plus the textures
// they name. World and model space are z up; a character
// at yaw 0 faces -y. tools/demo_models writes the files below the data folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo_models {

using Bytes = std::vector<uint8_t>;

// Paths below the data folder.
constexpr const char* kMapModel = "map/demo01/demo01.it3";
// The map menu's world-area model: the world's two halves and the demo field's area.
constexpr const char* kWorldAreaModel = "visual/map/wmaparea.it3";
constexpr const char* kSkyModel = "map/demo01/demo01_sky.it3";
// The field's map model for the minimap and the map menu: its ground, wall and pond seen from
// above, under the map's base name so that the minimap shows them as the current map.
constexpr const char* kLayerModel = "map/demo01/demo01_map.it3";
constexpr const char* kGroundTexture = "map/demo01/demo01_ground.itp";
constexpr const char* kCharModel = "chr/pc_demo/pc_demo.it3";
constexpr const char* kCharTexture = "chr/pc_demo/pc_demo.itp";
// The field monster: the figure's mesh, bones and motions under a material and palette of its own.
constexpr const char* kMonsterModel = "chr/mons_demo/mons_demo.it3";
constexpr const char* kMonsterTexture = "chr/mons_demo/mons_demo.itp";
// The party's other two members: the figure under two more tunic tints, one folder each.
constexpr const char* kMemberModels[2] = {"chr/pc_demo2/pc_demo2.it3", "chr/pc_demo3/pc_demo3.it3"};
constexpr const char* kMemberTextures[2] = {"chr/pc_demo2/pc_demo2.itp", "chr/pc_demo3/pc_demo3.itp"};
// The fishing-spot sign that stands in the pond, and its motion set's name.
constexpr const char* kSignModel = "chr/obj/material/mat6001.it3";
// The pond's fish: its model (held up when it is landed) and its picture on the result board,
// under the base name the fish table gives it (demo/src/fishing.txt).
constexpr const char* kFishModel = "fishing/obj/fish_carp.it3";
constexpr const char* kFishPicture = "fishing/tex/fish_carp.itp";
constexpr int32_t kFishPictureWidth = 128, kFishPictureHeight = 64;
// The wave-defence base (vertex-coloured boxes over the white texture) and its measures.
constexpr const char* kBaseModel = "chr/obj/common/obj_kess03.it3";
constexpr float kBaseSide = 1.6f, kBasePlinth = 0.4f, kBaseTower = 2.2f, kBaseHeight = kBasePlinth + kBaseTower;
// The plain white texture of the system pictures, under vertex-coloured surfaces.
constexpr const char* kWhiteTexture = "system/white.itp";

// The map's measures.
constexpr float kGroundSize = 64.0f;   // square, centred on the origin, at z 0
constexpr float kCheckerCell = 4.0f;   // grey 200 and grey 90 cells
constexpr float kPillarAt = 8.0f;      // pillars at (+-8, +-8)
constexpr float kPillarSide = 2.0f, kPillarHeight = 3.0f;
constexpr float kWallY = -20.0f, kWallLength = 40.0f, kWallThickness = 1.0f, kWallHeight = 2.0f;
constexpr float kSkyRadius = 240.0f;
// The moor round the ground: below the fall zone, out past the end of the map's fog (400).
constexpr float kMoorDepth = -6.0f, kMoorReach = 416.0f;
// The pond north of the fountain: a water surface kPondDepth above the ground (its floor).
constexpr float kPondX = 3.0f, kPondY = 13.0f, kPondHalf = 3.0f, kPondDepth = 0.6f;

// The figure's measures and bones (slot order of its skin).
constexpr float kCharHeight = 1.8f;
inline const std::vector<std::string>& CharBones() {
  static const std::vector<std::string> kBones = {"Bone_root", "Bone_lower", "Bone_spine", "Bone_head",
                                                  "Bone_Larm", "Bone_Rarm",  "Bone_Lleg",  "Bone_Rleg"};
  return kBones;
}

// The figure's motions: frame ranges of its one key-frame timeline (last frame included).
struct FrameRange {
  const char* name;
  int32_t first;
  int32_t last;
};
// The fishing motions follow: cast, the wait with the rod out, turning on the spot, the strike,
// the failed strike, the hook, reeling off and bracing, landing, showing the catch, and putting
// the rod away.
constexpr FrameRange kRanges[] = {{"wait", 0, 59},      {"walk", 60, 99},       {"run", 100, 123},
                                  {"jump", 124, 163},   {"attack", 164, 187},   {"guard", 188, 199},
                                  {"fcast", 200, 229},  {"fwait", 230, 269},    {"fturn", 270, 289},
                                  {"fstrike", 290, 303}, {"ffail", 304, 333},   {"fhit", 334, 349},
                                  {"fpull", 350, 373},  {"fbrace", 374, 397},   {"fland", 398, 423},
                                  {"fshow", 424, 453},  {"fend", 454, 473}};
constexpr int32_t kFirstFishingRange = 6;
constexpr int32_t kWaitSwayDegrees = 10;

// The files' bytes; the same on every call.
Bytes BuildMap();
Bytes BuildSky();
Bytes BuildLayerMap();
Bytes BuildWorldAreas();
// A post with a red board, about 2.6 units tall, standing on its origin.
Bytes BuildSign();
Bytes BuildCharacter();
Bytes BuildGroundTexture();
Bytes BuildCharTexture();
Bytes BuildMonster();
Bytes BuildMonsterTexture();
// Member 1 (a yellow tunic) and member 2 (a magenta tunic).
Bytes BuildMember(int32_t which);
Bytes BuildMemberTexture(int32_t which);
Bytes BuildBase();
// A golden carp about 0.6 long, head towards -y, centred on its origin.
Bytes BuildFish();
// The carp side on, head to the left, on a transparent ground.
Bytes BuildFishPicture();

// Every file with its path, for the writing tool.
struct File {
  std::string path;
  Bytes bytes;
};
std::vector<File> AllFiles();

}  // namespace demo_models
