// The plain textured rectangle node: a sprite over the node's rectangle or its own quad, in the
// node's colour. Shades and backdrops use it with the plain white texture.
#pragma once
#include <cstdint>

#include "menu9/menu9_bases.h"
#include "menu9/sprites.h"

constexpr int32_t kMenu9ClassPlain = 22;

class CMenu9PlainObj : public CMenu9ObjBase {
 public:
  CMenu9PlainObj();
  ~CMenu9PlainObj() override;
  void OnDraw(float factor) override;
  // The renderer's plain white texture in place of the sprite's own.
  void UsePlainWhite();

  Menu9PlainSprite sprite;
};
