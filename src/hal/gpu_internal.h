// Helpers shared by the pieces of the reference graphics device.
#pragma once
#include <cstdarg>
#include <string>

#include "hal/gpu.h"

namespace hal::gpu::detail {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "#12", or "null" for no object.
std::string Name(const Object* object);

// Formats that views and copies may share with each other.
bool SameFamily(Format a, Format b);

// Subresources of a texture description (levels x slices) and the level count it resolves to.
uint32_t LevelCount(const Texture2DDesc& desc);

// Appends to the device's log when there is a device.
void Log(Device* device, std::string line);

// The pixels a draw may touch: the first viewport's pixel centres within the target, cut by the
// first scissor when the rasterizer state enables it; false when nothing is left.
bool DrawClipRect(const BoundState& bound, int width, int height, int clip[4]);

// The software rasteriser of the fixed 2D programs; vertex i of the draw is index
// startIndex + i (through the bound index buffer when indexed) plus baseVertex. Large triangles
// are drawn in bands of rows on the pool's threads.
void Rasterise(const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex, int32_t baseVertex,
               bool indexed);

// The 3D path of the demo's vertex programs (the bound vertex shader's `known()`); draws with
// any other program are left alone. What it meets and ignores is logged once per context.
void Rasterise3D(Context* context, const BoundState& bound, RasterPool* pool, uint32_t count, uint32_t startIndex,
                 int32_t baseVertex, bool indexed, Context::Unsupported3D* unsupported);

}  // namespace hal::gpu::detail
