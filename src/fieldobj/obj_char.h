// The placed object characters: CObjCharMgr, the base of most field gimmicks, the plain object
// CBasicObj and the pick-up item CItemObj. An object is a character of category 7 that plays
// its default motion once it first updates; the other gimmicks build on the same base.
#pragma once
#include <cstdint>

#include "chara/char_mgr.h"

constexpr int32_t kObjCategory = 7;
constexpr int32_t kTypeBasicObj = 259;
constexpr int32_t kTypeItemObj = 333;

class CObjCharMgr : public CCharMgr {
 public:
  int32_t m_defaultMotion = -1;
  // An object has no walk or wait motions to choose: the movement vector its owner sets (a
  // boss's hook objects rising) is applied as it is, not stopped for want of a walk motion.
  void ChooseMoveMotion() override {}
  // CBasicObj's started flag; some gimmicks keep a float in the same word.
  union {
    int32_t m_started;
    float m_objValue;
  };

 protected:
  CObjCharMgr();
};

class CBasicObj : public CObjCharMgr {
 public:
  int32_t Reset() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Die() override;
  int32_t GetColorClass() override;
};

class CItemObj : public CBasicObj {
 public:
  int32_t Behave() override;
  int32_t Die() override;
  int32_t GetColorClass() override;
};

// Whether the two characters' area keys put them in different areas: for each key where both
// levels are 0 or more, the words must agree above the larger level's bit pairs.
bool AreaKeysDiffer(const CCharMgr* a, const CCharMgr* b);
// The leader touches the item: |dx|, |dy| within r and |dz| within 4r.
bool ItemTouches(const Vec4& item, const Vec4& leader, float radius);

// The stored colour class of an object, or the fall-back when none is stored.
int32_t ObjColorClass(CCharMgr* c, int32_t fallback);
