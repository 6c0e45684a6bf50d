#include "ui/blurred_picture.h"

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
