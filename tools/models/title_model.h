// The demo title model, described in code: an emblem of overlapping textured, vertex-coloured
// boxes that turns, and a banner strip of eight segments on three bones that sways, both in a
// 120-frame looping motion. It is placed for the title's fixed projection (field of view
// 0.001745, aspect 1.76471, near 10, far 5,000) seen from the origin along +z: the title view
// is the identity. tools/it3write writes it as "system/title.it3" and "system/title2.it3".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace title_model {

// The depth of the model's centre and the texture its materials name.
constexpr float kDepth = 4000.0f;
constexpr const char* kTexture = "system/ti_emblem.itp";
constexpr int32_t kFrames = 120;

// Where the pieces sit (model units, y up, at kDepth).
constexpr float kEmblemY = 0.75f;
constexpr float kBannerLeft = -3.5f, kBannerY = 1.9f, kBannerLength = 7.0f, kBannerHeight = 0.4f;
constexpr int32_t kBannerSegments = 8;
constexpr int32_t kBannerBones = 3;

// The poses of frame f: the emblem's turn about y and each banner bone's turn about z, radians.
float EmblemTurn(float frame);
float BannerBend(float frame);

// Where a point of the banner strip (along 0 .. kBannerLength from its left end, across
// -kBannerHeight / 2 .. kBannerHeight / 2) is at frame f, in model units (x, y at kDepth).
void BannerPoint(float along, float across, float frame, float* x, float* y);

// The file bytes; variant 2 ("title2") has the second colour scheme.
std::vector<uint8_t> Build(int variant);

// The guide arrow the game scene loads ("system/sys_arrow.it3"): one flat arrow along -y, 1.5 units long,
// seen from either side, in the model's colours.
std::vector<uint8_t> BuildGuideArrow();

// Every vertex of the model at frame 0 as it lands on a 1920 x 1080 screen through the title's
// projection: false with a message when a piece leaves the screen or its intended area.
bool CheckPlacement(std::string* error);

}  // namespace title_model
