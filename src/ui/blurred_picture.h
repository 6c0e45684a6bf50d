// A picture with two blurred, half-size copies of itself, drawn at any blur amount by blending
// two neighbouring levels. The copies are rendered on the GPU the first time they are needed;
// menu backdrops made from a screen capture, portraits and the message backlog use it.
#pragma once
#include <cstdint>

class CTexMgr;
struct UserRenderTarget;

constexpr int32_t kBlurredPictureLevels = 3;
// Texture slots at or above this are not pictures a blur can be made of.
constexpr int32_t kBlurredPictureSlotLimit = 3072;
// The release request that hands a level's render target to the deferred release.
constexpr uint32_t kAtodeBlurTarget = 46;

struct BlurredPicture {
  CTexMgr* textures = nullptr;
  int32_t* levelIds = nullptr;              // entry 0 the source, then the blurred targets; -1 absent
  UserRenderTarget** targets = nullptr;     // entry 0 stays null; shares levelIds' block
  int32_t levels = 0;                       // 3 once created, 0 after a refused create, -1 released
  int32_t sourceSlot = -1;
  int32_t width = 0;
  int32_t height = 0;
  uint8_t built = 0;
};

// Makes the picture of texture slot `slot` with its blurred levels' targets ("__bl01", "__bl02",
// or a generated name when taken). A slot outside 0..3071 leaves the picture empty. A target
// that cannot be made ends the chain there.
void BlurredPictureCreate(BlurredPicture* picture, CTexMgr* textures, int32_t slot);
// Renders the blurred levels; nothing once built.
void BlurredPictureBuild(BlurredPicture* picture);
// Over the whole 1920 x 1080 screen at a blur amount (0 sharp, 1 level 1, 3 and above level 2),
// in the colour's RGB.
void BlurredPictureDraw(BlurredPicture* picture, float amount, uint32_t colour);
// The texture slot of level n clamped to the levels there are; -1 before the build or without
// levels.
int32_t BlurredPictureLevelTexture(const BlurredPicture* picture, int32_t n);
// Hands the targets to the deferred release (frames in flight may still read them); the
// source slot stays its owner's. The picture may be created again.
void BlurredPictureRelease(BlurredPicture* picture);
