// The texture manager's drawing entry points: sprites by texture id, a packed quad, lists of
// caller-built 2D vertices, caller-built 3D vertex buffers and an untextured rectangle. They
// build 2D vertices and hand them to the primitive batches.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"
#include "render/draw2d/prim_batch.h"

class CTexMgr;
struct RenderContext;

// The recording guard of the list and 3D calls: a frame is open, a row is set and not yet
// started. Logs and returns false otherwise. Callers that change states around a draw check
// it first.
bool PrimitiveGate(RenderContext* kernel);

// Kinds of refused draws. A draw refused the same way each frame is logged once, not each
// frame: the kind stays quiet until a whole frame has passed without it.
enum DrawRefusal : uint8_t {
  kRefusedNoFrame = 1,
  kRefusedNoRow = 2,
  kRefusedRowStarted = 4,
  // A bad texture slot, by entry point (each has its own message).
  kRefusedSpriteId = 8,
  kRefusedPrimsId = 16,
  kRefused3DId = 32,
  kRefused3DShortId = 64,
  kRefusedWireTexture = 128,
};
// Notes a refusal in the kernel's record: true when it is to be logged (always without a kernel).
bool DrawRefusalIsNew(RenderContext* kernel, DrawRefusal kind);

// 1 drawn, 0 for a negative id. Texture coordinates are fractions of the texture size.
int32_t DrawSprite2D(CTexMgr* mgr, int32_t id, float x0, float y0, float x1, float y1, float tu0, float tv0, float tu1,
                     float tv1, float depth, float alpha, float angle, uint32_t rgb, uint32_t tint);
int32_t DrawSprite2DSnapped(CTexMgr* mgr, int32_t id, float x0, float y0, float x1, float y1, float tu0, float tv0,
                            float tu1, float tv1, float depth, float alpha, float angle, uint32_t rgb, uint32_t tint);
int32_t DrawTexQuad(CTexMgr* mgr, int32_t id, const TexturedVertex2DShort corners[4]);
// tint: four floats red, green, blue, alpha, or null.
int32_t DrawTexPrims(CTexMgr* mgr, int32_t id, const TexturedVertex2D* vertices, int32_t count, int32_t type,
                     const float* tint);
int32_t DrawTex3D(CTexMgr* mgr, int32_t id, const Matrix44* world, const Matrix44* view, const Matrix44* projection,
                  const void* vertices, int32_t count, int32_t type, const float* colorScale, const float* colorOffset,
                  const int32_t* extra, int32_t fog);
int32_t DrawTex3DShort(CTexMgr* mgr, int32_t id, const Matrix44* world, const Matrix44* view,
                       const Matrix44* projection, const void* vertices, int32_t stride, int32_t count, int32_t type);
// 0 when alpha is not positive, else 1 (also when the gate refuses).
int32_t DrawColorRect(CTexMgr* mgr, float x0, float y0, float x1, float y1, uint32_t rgb, float depth, float alpha);
