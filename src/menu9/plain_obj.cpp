#include "menu9/plain_obj.h"

#include "menu9/menu9_area.h"

CMenu9PlainObj::CMenu9PlainObj() {
  classId = kMenu9ClassPlain;
  SetName("PlainObj");
}

CMenu9PlainObj::~CMenu9PlainObj() { Menu9SpriteReleaseTexture(&sprite); }

void CMenu9PlainObj::UsePlainWhite() {
  Menu9SpriteReleaseTexture(&sprite);
  const Menu9Canvas& canvas = GetMenu9Area().draw.canvas;
  sprite.texture = canvas.defaultTexture ? canvas.defaultTexture() : 0;
  sprite.ownsTexture = 0;
}

void CMenu9PlainObj::OnDraw(float factor) {
  Menu9NodeFrame frame;
  frame.x = absX;
  frame.y = absY;
  frame.width = finalWidth;
  frame.height = finalHeight;
  for (int32_t i = 0; i < 4; ++i) frame.colour[i] = finalColour[i];
  Menu9SpriteDraw(sprite, frame, factor);
}
