#include "field/chr_definitions.h"

#include <cmath>
#include <cstdio>

#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "chara/char_status.h"
#include "field/map_model_ops.h"
#include "field/place_objects.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "table/motion_pool.h"

namespace {

// A copy of at most 31 bytes, lower-cased as the names of files are.
void LowerCopy(char* out, const char* text) {
  SafeCopyString(out, text ? text : "", 32);
  LowerCaseName(out);
}

bool Fits(int n, size_t size) { return n >= 0 && static_cast<size_t>(n) < size; }

}  // namespace

bool ChrDefinitionPaths(const char* name, const char* alias, const char* folder, const char* suffix, int32_t type,
                        ChrDefinitionNames* out) {
  char n[32], a[32];
  LowerCopy(n, name);
  LowerCopy(a, alias);
  SafeCopyString(out->folderName, a[0] ? a : n, sizeof out->folderName);
  const char* f = out->folderName;
  int written = 0;
  if (folder && folder[0])
    written = std::snprintf(out->path, sizeof out->path, "%s/%s.mtd", folder, f);
  else if (type == 4)
    written = std::snprintf(out->path, sizeof out->path, "chr/enemy/%s/%s.mtd", f, f);
  else if (type == 8)
    written = std::snprintf(out->path, sizeof out->path, "chr/obj/common/%s.mtd", f);
  else
    written = std::snprintf(out->path, sizeof out->path, "chr/npc/%s/%s.mtd", f, f);
  // The label is cut where it does not fit, as the character's label field is.
  std::snprintf(out->label, sizeof out->label, "%s:%s", f, suffix ? suffix : "");
  return Fits(written, sizeof out->path);
}

CCharMgr* LoadChrMtd(GameScene* scene, const char* name, const char* alias, const char* options, float x, float y,
                     float z, const char* instance, const char* display, const char* second, int32_t level,
                     float scale, const char* folder, const char* suffix, int32_t type) {
  GameContext* context = scene ? scene->context : nullptr;
  ChrDefinitionNames names{};
  if (!context || !name || !ChrDefinitionPaths(name, alias, folder, suffix, type, &names)) return nullptr;
  char lowered[32];
  LowerCopy(lowered, name);
  const char* instanceName = instance && instance[0] ? instance : lowered;
  TCMemMgr* pool = &GamePool(kPoolMotScr);
  if (!MotionPoolFind(pool, names.folderName)) {
    char full[260];
    const PathState* paths = GetPathState();
    if (Fits(std::snprintf(full, sizeof full, "%s/%s", paths ? paths->dataFolder : "", names.path), sizeof full))
      MotionPoolLoad(pool, context->objectSets.get(), full, 0);
  }
  // The class is asked by the name as it was given.
  char className[32];
  SafeCopyString(className, name, sizeof className);
  CCharMgr* chr = AsCharMgr(CreateCharacterByName(className));
  if (!chr) return nullptr;
  SetupPlacedChar(chr, display ? display : "", 1, x, y, z, 0.0f, scale, options ? options : "", names.label, "",
                  second ? second : "", "", type, false);
  if (level > 0) {
    LevelStatus status = BaseStatus(chr);
    status.level = static_cast<int16_t>(level);
    StoreBaseStatus(chr, status);
    if (chr->m_statusScale != 0.0f) chr->m_statusScale = 0.01f;
  }
  FinishCharSetup(chr, type);
  SetCharRole(chr, type);
  LoadChrEffectFiles(scene);
  SetCharName(chr, instanceName, display, type);
  chr->m_scale = chr->m_scaleZ = scale;
  LevelStatus status = BaseStatus(chr);
  status.exp = std::pow(status.exp > 1.0f ? status.exp : 1.0f, 0.85f);
  StoreBaseStatus(chr, status);
  return chr;
}

CCharMgr* LoadEnemyChr(GameScene* scene, const char* name, const char* alias, const char* options, float x, float y,
                       float z, const char* instance, const char* display, const char* second, int32_t level,
                       float scale) {
  char n[32], a[32];
  LowerCopy(n, name);
  LowerCopy(a, alias);
  const char* f = a[0] ? a : n;
  char folder[64];
  SafeFormat(folder, sizeof folder, "chr/enemy/%s", f);
  return LoadChrMtd(scene, name, alias, options, x, y, z, instance, display, second, level, scale, folder, f, 4);
}
