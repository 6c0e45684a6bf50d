// A picture with blurred copies of itself, such as the map view's backdrop made from the screen
// capture. Only the picture itself is kept so far: building marks the record built without
// rendering copies, so its texture list holds the picture alone.
#pragma once
#include <cstdint>

class CTexMgr;

constexpr int32_t kBlurredPictureLevels = 4;

struct BlurredPicture {
  CTexMgr* textures = nullptr;
  int32_t list[kBlurredPictureLevels] = {-1, -1, -1, -1};  // entry 0 the picture, then its copies
  int32_t count = 0;
  uint8_t built = 0;
};

// Takes the picture in texture slot `slot` (a negative slot leaves the record empty); the
// record is built again on its next build.
void BlurredPictureCreate(BlurredPicture* picture, CTexMgr* textures, int32_t slot);
// Forgets the picture; the slot stays its owner's.
void BlurredPictureRelease(BlurredPicture* picture);
// On the first call after a create: makes the copies and marks the record built. A record with
// no picture is never built.
void BlurredPictureBuild(BlurredPicture* picture);
// Draws the picture over the whole virtual screen in the colour (ARGB); the amount picks how
// blurred. So far the picture is drawn as it is.
void BlurredPictureDraw(BlurredPicture* picture, float amount, uint32_t colour);
