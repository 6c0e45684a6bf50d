// The skills page's picture of the member whose shortcuts are shown.
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/sprites.h"

constexpr int32_t kCampClassSkillBust = 55;

class CMenu9CampSkillCharBustObj : public CMenu9ObjBase {
 public:
  CMenu9CampSkillCharBustObj();
  ~CMenu9CampSkillCharBustObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;
  // A new member releases the old picture and asks for the new one (the second form's while the
  // member has joined).
  void SetMember(int32_t member);

  char pictureName[kMenu9PictureName] = {};
  int32_t member = -1;
  int32_t shownMember = -1;
  int32_t texture = -1;
  Menu9TweenChannel fade{};
};
