// Instanced objects: sets of copies of one model placed on a map (rocks, plants, debris), kept in
// the "CSIObject" pool. Each set is one heap block holding its instance records; drawing and
// attachments reach the instances through the hooks of the field-object area.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

constexpr int32_t kInstObjNameBytes = 260;
constexpr int32_t kInstNameBytes = 32;

struct InstObjInstance {
  void* drawing;   // the set's drawing object that shows this instance
  Vec4 position;   // w 0
  Vec4 rotation;   // radians, w 0
  Vec4 scale;      // w = the mean of the three
  uint8_t shown;
  uint8_t solid;   // takes part in the map's collision tests while it exists
  uint8_t exists;  // drawn, collides, its lights and hook-shot targets active
  char name[kInstNameBytes];
};

struct CSIObject {
  char name[kInstObjNameBytes];
  uint32_t nameHash;
  uint8_t kessmoorView;  // shown in the Kessmoor view
  int32_t count;
  int32_t capacity;
  InstObjInstance* instances;  // inside the same block, right after the header
};

// What creating an instance asks for.
struct InstObjRequest {
  const char* setName;
  const char* instanceName;
  Vec4 position;
  Vec4 rotation;  // radians
  Vec4 scale;
  uint8_t shown;
  uint8_t solid;
  int32_t groundFlags;  // 0x1 snap to the ground; 0x10, 0x100 tilt to it
};

// What the instances reach in later areas; null entries do nothing.
struct InstObjHooks {
  // Hands the record's shown and exists bytes and transform to its drawing object and lights.
  void (*apply)(CSIObject* set, InstObjInstance* instance) = nullptr;
  // Enables or disables the instance's "HSTG_" hook-shot targets and "ML_" lights.
  void (*attachments)(CSIObject* set, InstObjInstance* instance, bool exists) = nullptr;
  // Releases the instance's lights, collision and attached effects.
  void (*release)(CSIObject* set, InstObjInstance* instance) = nullptr;
};

// Rotate-7 hash: for each character (a signed byte v) hash = rotl(hash, 7) + v * 32.
uint32_t InstObjNameHash(const char* name);
// "@prefix" matches names beginning with prefix; any other pattern only the name itself.
bool InstNameMatches(const char* pattern, const char* name);

// The set named so (hash and name), or a new one added to the pool; then a new instance that
// exists. Null when the pool refuses the set or there is no memory.
InstObjInstance* FindOrCreateInstObj(GameScene* scene, const InstObjRequest& request);
void ApplyInstObjInstance(CSIObject* set, InstObjInstance* instance);
// The indexed instance (index >= 0) or every instance matching the pattern gets exists.
void SetInstObjExist(CSIObject* set, int32_t index, const char* pattern, bool exists);
// Removes instance index; the ones behind it move forward.
void RemoveInstObjInstance(CSIObject* set, int32_t index);

int32_t InstObjSetCount();
CSIObject* InstObjSetAt(int32_t index);
