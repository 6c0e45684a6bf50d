// The character factory: every placed character and object is built from its 32-bit type id
// here. The id table names a class per id; a class's constructor is registered by its own area
// when it exists. An id whose class has no constructor yet builds its range's fall-back.
#pragma once
#include <cstdint>

class CArrangeBase;

// Builds an object of a class (unregistered, not yet in the object list); null on failure.
using CharClassCtor = CArrangeBase* (*)();
// Sets a class's variant flag (the breakable gimmicks of ids 263-265).
using CharVariantSetter = void (*)(CArrangeBase* object, int32_t flag);

struct CharClassRow {
  int32_t first, last;  // inclusive id range
  const char* name;     // the class
  uint8_t variant;      // the variant flag is set after registration
};

// The class of an id, or null for an id without a class of its own. variant: set for ids whose
// object gets its variant flag.
const char* CharClassOf(int32_t typeId, bool* variant = nullptr);
// The fall-back class of an id without a registered constructor: "CPlayer" for 1-16 and
// 0x10006, "CMonsSAI" for monster ids, "CCharMgr" otherwise.
const char* CharFallbackOf(int32_t typeId);

// Registers (or replaces, or with null removes) a class's constructor; false when the class
// table is full or the name is not a class of the id table.
bool RegisterCharClass(const char* className, CharClassCtor ctor, CharVariantSetter variant = nullptr);
void ClearCharClasses();

// The new object registered in the "CArgBsMgr" list, or null (allocation failure, or the list
// was full and the object destroyed).
CArrangeBase* CreateCharacterByType(int32_t typeId);

// The spawn by name (status records, status rows): fieldobj/status_records.h.

// Installs the factory where the field's placement reaches it.
void FieldObjInstall();
