// 2D primitive batches and caller-built vertex buffers: every 2D element and every free-form
// mesh ends here. The caller's vertices are converted to the GPU form, placed in the frame's
// vertex staging area, and one draw command points at them in the streaming vertex buffer.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct RenderContext;
struct CTexBase;
struct ParallelDrawContext;

// Primitive types of the batches and of the custom draw.
enum PrimType : int32_t {
  kPrimTriangleList = 0,
  kPrimTriangleStrip = 1,
  kPrimSpriteQuads = 2,   // pairs of corners (top-left, bottom-right)
  kPrimTriangleFan = 3,
  kPrimLineList = 4,
  kPrimLineStrip = 5,
};

// A value clamped to 0..1; NaN gives 0.
inline float UnitClamp(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }
// An opacity 0..1 as a vertex byte, truncated; NaN and values below 0 give 0.
inline uint8_t UnitToByte(float value) { return static_cast<uint8_t>(UnitClamp(value) * 255.0f); }

// A textured 2D vertex with an integer position (20 bytes).
struct TexturedVertex2DShort {
  float u, v;
  uint8_t r, g, b, a;
  int16_t x, y;
  uint16_t mark;
  uint16_t word;
};
static_assert(sizeof(TexturedVertex2DShort) == 20);
static_assert(sizeof(TexturedVertex2D) == 24);
static_assert(sizeof(ColorVertex2D) == 16);

// The draw's description handed to the game's vertex-constant hook.
struct DrawConstantsDesc {
  Matrix44 world;
  Matrix44 view;
  Matrix44 projection;
  float colorScale[4];
  float colorOffset[4];
  int32_t extra[2];
  float fogScale;
  float fogEnd;
  int32_t fogWord4;
  float fogOn;
  float fogColor[3];
  uint8_t is2D;
  ParallelDrawContext* context;
  float lightScale = 0.0f;               // the 3D draws' light scale (above 0.1: scene lights)
  const Vec4* lightPosition = nullptr;   // where scene light vectors start without a scene
};
// True when the hook recorded the vertex constants itself.
using DrawConstantsHookFn = bool (*)(RenderContext* kernel, const DrawConstantsDesc* desc);
// GameDrawConstantsHook: installed by the game record; null until then.
void SetGameDrawConstantsHook(DrawConstantsHookFn hook);
DrawConstantsHookFn GetGameDrawConstantsHook();

// Vertices drawn for a primitive count of a type; -1 for a type above 5.
int32_t PrimVertexCount(int32_t type, int32_t count);
// Caller's vertices the type needs for a primitive count; -1 for a type above 5.
int32_t PrimSourceCount(int32_t type, int32_t count);

// 1 when recorded; 0 for a type above 5 or when the staging area is full.
int32_t DrawColorPrimBatch(RenderContext* kernel, const ColorVertex2D* vertices, int32_t count, int32_t type,
                           const float* colorOffset, ParallelDrawContext* context = nullptr);
int32_t DrawTexPrimBatch(RenderContext* kernel, CTexBase* texture, const TexturedVertex2D* vertices, int32_t count,
                         int32_t type, const float* colorOffset, ParallelDrawContext* context = nullptr);
// Two triangles (type 0) from six vertices with integer positions.
int32_t DrawTexTriangles(RenderContext* kernel, CTexBase* texture, const TexturedVertex2DShort* vertices);
// Vertices of the caller's stride, copied as they are. 1 when recorded, else 0.
int32_t Draw3DBuffCustom(RenderContext* kernel, CTexBase* texture, const Matrix44* world, const Matrix44* view,
                         const Matrix44* projection, const void* vertices, int32_t stride, int32_t count, int32_t type,
                         const float* colorScale, const float* colorOffset, const int32_t* extra, int32_t fog,
                         ParallelDrawContext* context = nullptr);
// Records the texture with the current filter and addressing and stamps it in use. A texture
// without a view (a free slot) binds the kernel's white texture. 1.
int32_t BindTexBase(RenderContext* kernel, CTexBase* texture, int32_t slot, int32_t stage,
                    ParallelDrawContext* context = nullptr);
// Binds texture slot id at a register of a shader stage. A negative id binds the white texture
// and answers -1; a slot without a ready texture binds nothing. Otherwise the id.
int32_t BindTexture(RenderContext* kernel, int32_t id, int32_t reg, int32_t stage,
                    ParallelDrawContext* context = nullptr);
