#include "ui/blurred_picture.h"

#include "render/draw2d/sprite2d.h"

void BlurredPictureCreate(BlurredPicture* picture, CTexMgr* textures, int32_t slot) {
  *picture = BlurredPicture{};
  if (slot < 0) return;
  picture->textures = textures;
  picture->list[0] = slot;
  picture->count = 1;
}

void BlurredPictureRelease(BlurredPicture* picture) { *picture = BlurredPicture{}; }

void BlurredPictureBuild(BlurredPicture* picture) {
  if (picture->built || picture->count < 1) return;
  picture->built = 1;
}

void BlurredPictureDraw(BlurredPicture* picture, float, uint32_t colour) {
  if (!picture || picture->count < 1 || !picture->textures || picture->list[0] < 0) return;
  DrawTexRect(picture->textures, picture->list[0], 0.0f, 0.0f, 1920.0f, 1080.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f,
              colour, 0);
}
