// Effect data by name: the data-set table with its reference counts and sub-effects, and the
// resources bound to its sets. Table changes run under the manager lock.
#pragma once
#include <cstdint>

#include "effect/effect_api.h"

struct CPyrelManager;
struct EffectDataSet;
struct EffectElement;

// The path a name loads from: a drive, rooted or executable-folder path as it is, else its file
// name under the effect root.
char* PyrelMakeEffectPath(const CPyrelManager* manager, char* out, const char* name);
// The ready set of that base name, or null.
EffectDataSet* PyrelFindEffectData(CPyrelManager* manager, const char* name);
// Loads (or counts again) a file and its sub-effects; checkList holds the sets above this one.
EffectDataSet* PyrelLoadEffectData(CPyrelManager* manager, const char* path, EffectDataSet** checkList, int32_t depth);
void PyrelReleaseEffectDataTree(CPyrelManager* manager, EffectDataSet* set, bool recurse, bool force,
                                EffectDataSet** checkList, int32_t capacity, int32_t depth);
void PyrelReleaseEffectData(CPyrelManager* manager, EffectDataHandle handle, bool force);
void PyrelReleaseAllEffectData(CPyrelManager* manager);
// Textures, models and meshes of every set not yet resolved; true when anything was bound.
bool PyrelResolveResources(CPyrelManager* manager);
// Protects (or unprotects) the textures of every resolved set; the number marked.
int32_t PyrelProtectTextures(CPyrelManager* manager, bool protect);
// The element of an effect id in a data set, else in the set the game's resolve hook names for
// it (mode 1 play, 2 stop, 3 child). staleAnswer: the hook named a set that is not live;
// searched: the set searched last (null: none).
EffectElement* PyrelResolveElement(CPyrelManager* manager, EffectDataHandle handle, const uint8_t* params,
                                   uint32_t effectId, int32_t mode, bool* staleAnswer, EffectDataSet** searched);
// A frame runs (on the workers, or published by Update and not yet closed by Sync).
bool PyrelFrameInProgress(CPyrelManager* manager);
