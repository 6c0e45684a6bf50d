// Characters made by name from their motion-set definition files (".mtd"): the definition is
// read first when no reader of its folder name is loaded, then the character is built, placed
// and set up. The event-script command "CreateChr" and the wave-defence mode make them.
#pragma once
#include <cstdint>

class CCharMgr;
struct GameScene;

// The names a definition load works with: F the lower-cased alias (cut to 31 characters) or
// name, P the definition path below the data root, L the label "F:suffix".
struct ChrDefinitionNames {
  char folderName[32];
  char path[260];
  char label[48];
};
// type 4 a monster ("chr/enemy/F/F.mtd"), 8 an object ("chr/obj/common/F.mtd"), any other type
// an NPC ("chr/npc/F/F.mtd"); a folder given: "folder/F.mtd". False when a path does not fit.
bool ChrDefinitionPaths(const char* name, const char* alias, const char* folder, const char* suffix, int32_t type,
                        ChrDefinitionNames* out);

// The new character, or null (a reader made for it stays loaded).
CCharMgr* LoadChrMtd(GameScene* scene, const char* name, const char* alias, const char* options, float x, float y,
                     float z, const char* instance, const char* display, const char* second, int32_t level,
                     float scale, const char* folder, const char* suffix, int32_t type);
// A monster of the folder "chr/enemy/F", labelled "F:F".
CCharMgr* LoadEnemyChr(GameScene* scene, const char* name, const char* alias, const char* options, float x, float y,
                       float z, const char* instance, const char* display, const char* second, int32_t level,
                       float scale);
