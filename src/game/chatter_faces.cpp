#include "game/chatter_faces.h"

#include "libmisc/errorlog.h"
#include "libmisc/file.h"
#include "libmisc/format.h"
#include "render/texture/tex_mgr.h"

namespace {

struct FaceFile {
  const char* id;
  int32_t index;
};
constexpr FaceFile kFaceFiles[] = {{"BRENN", 0},    {"MAUVIN", 1},   {"SERINDE", 2},   {"TORVANE", 3},  {"PELLIS", 4},
                                   {"LISETH", 5},   {"BRENNP", 6},   {"BRENNT", 10},   {"MAUVINT", 11}, {"SERINDET", 12},
                                   {"TORVANET", 13}, {"PELLIST", 14}, {"LISETHT", 15}};

}  // namespace

void ChatterFacesClear(ChatterFaceTable* table) {
  if (!table) return;
  for (int32_t& slot : table->slots) slot = -1;
}

void ChatterFacesPreload(ChatterFaceTable* table, CTexMgr* textures, const char* folder) {
  if (!table) return;
  ChatterFacesClear(table);
  if (!textures) return;
  for (const FaceFile& f : kFaceFiles) {
    char path[512];
    SafeFormat(path, sizeof path, "%s/actev/%s.itp", folder ? folder : ".", f.id);
    if (!FileExists(path)) continue;
    const int32_t slot = textures->LoadTexFile(path, 0, 0);
    if (slot < 0) ErrorLog("chatter face %s could not be read\n", path);
    table->slots[f.index] = slot < 0 ? -1 : slot;
  }
}

int32_t ChatterFaceSlot(const ChatterFaceTable* table, int32_t index) {
  if (!table || index < 0 || index >= kChatterFaces) return -1;
  return table->slots[index];
}
