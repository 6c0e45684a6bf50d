// The field frame's full-screen passes between the scene and the copy: linear depth, ambient
// occlusion (own screen-space pass or the renderer's HBAO+ request), volume light with its
// history, the quarter-size refraction copy, glare, depth of field and anti-aliasing. Each
// pass records target selections, states, constants and quads; the post-process programs do
// the pixel work.
#pragma once
#include <cstdint>

struct GameScene;
struct FieldScene;
struct GameContext;

void DrawLinearDepth(GameScene* scene);
void DrawSsaoBuffer(GameScene* scene);
void BlurSsao(GameScene* scene);
void DrawHbao(GameScene* scene);
void ApplySsao(GameScene* scene);
void DrawVolumeBuffer(GameScene* scene);
void BlurVolume(GameScene* scene);
void ApplyVolume(GameScene* scene);
void DrawRefractionBuffer(GameScene* scene);
void DrawGlare(GameScene* scene);
void DrawDepthOfField(GameScene* scene);
void DrawAntiAlias(GameScene* scene);

// The renderer's coloured texture rectangle (the frame hooks' colourRect): source in texels,
// destination in target pixels, an ARGB vertex colour and four factors added to each pixel.
void DrawRendererColourRect(GameContext* context, int32_t texture, const float source[4], const float destination[4],
                            uint32_t argb, const float factors[4]);

// The HBAO+ depth limit of the scene's enabled fog blocks (2000 when none limits it).
float HbaoDepthLimit(const FieldScene* field);
// The seven glare values moved toward balance row 350 by the insight level (b = level x 0.1).
void BlendGlareTowardInsight(float values[7], float level);
