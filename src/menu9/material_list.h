// The material list: a passive drawable that lists what a recipe needs, one line per material
// (icon, name, the count needed times the number to make, the count owned) under three labels;
// a line whose material falls short is tinted red.
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"

struct MixRecipe;

constexpr int32_t kMenu9ClassMaterialList = 21;
constexpr int32_t kMaterialNameBytes = 128;

struct Menu9MaterialLine {
  char name[kMaterialNameBytes];
  int32_t need;
  int32_t have;
  int32_t icon;
  Menu9MaterialLine* next;
};

class CMenu9MaterialListObj : public CMenu9ObjBase {
 public:
  CMenu9MaterialListObj();
  ~CMenu9MaterialListObj() override;
  void OnDraw(float factor) override;

  void Clear();
  // Appends a line (a null name is empty); nothing when memory runs out.
  void AddLine(const char* name, int32_t icon, int32_t need, int32_t have);
  // One line per ingredient pair in pair order, but the skipped item's; have is the copies owned
  // (worn included) with countAll, else the bag count.
  void AddRecipe(const MixRecipe* recipe, bool countAll, int32_t skippedItem);

  float iconSize = 26.0f;
  float lineHeight = 32.0f;
  float needWidth = 68.0f;
  float haveWidth = 68.0f;
  Menu9MaterialLine* first = nullptr;
  Menu9MaterialLine* last = nullptr;
  int32_t multiplier = 1;
};
