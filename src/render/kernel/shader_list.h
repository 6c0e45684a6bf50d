// The shader list's loading: byte-code files of "pcshader/" shared by name, the input layouts
// of their .ssf files, the program table's list file "shdlist.csv" and free-standing programs
// of a vertex and a pixel file. The readers of the two text formats are pure functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hal/gpu.h"
#include "render/kernel/shaders.h"

struct RenderContext;

constexpr int32_t kShaderKindHull = 2;
constexpr int32_t kShaderKindDomain = 3;
constexpr int32_t kShaderKindGeometry = 4;
constexpr int32_t kShaderKindVertex = 5;
constexpr int32_t kShaderKindPixel = 6;
constexpr int32_t kShaderKindCompute = 7;
// The attribute slots every list-file program's layout has besides its option bits.
constexpr uint32_t kListLayoutMask = 0x57F3;
constexpr int32_t kSsfMaxElements = 16;
constexpr uint32_t kAppendAligned = 0xFFFFFFFFu;
constexpr int32_t kShaderFileChars = 64;

// The element format of an .ssf type: letter F, S or U, size 32, 16 or 8, count 1..4,
// normalised; kUnknown where there is none.
hal::gpu::Format SsfElementFormat(char type, int32_t size, int32_t count, bool normalised);

struct SsfElement {
  char semantic[32];
  uint32_t semanticIndex;
  hal::gpu::Format format;
  uint32_t inputSlot;
  uint32_t offset;        // kAppendAligned: after the previous element
  bool perInstance;
  uint32_t stepRate;
  int32_t attributeSlot;  // the layout-mask slot taken, -1 when appended
};

// The .ssf version (0 without a section).
int32_t SsfVersion(const char* text, size_t length);
// Reads the element lines of an .ssf text for a layout mask; the number of elements (at most
// kSsfMaxElements). Lines of the wrong shape and elements without a format are dropped.
// A program file's bytes (MemAlloc, a NUL after them) when it is there and whole; null when it
// is missing, or empty or damaged (then named in one line).
char* ReadShaderFile(const char* path, int64_t* size);
int32_t ParseSsf(const char* text, size_t length, uint32_t mask, SsfElement out[kSsfMaxElements]);

// The file names of the list file's programs, per record and stage (vertex, hull, domain,
// geometry, pixel); empty for none.
struct ShaderListFiles {
  char names[kShaderPrograms][5][kShaderFileChars];
};
// Reads "shdlist.csv" text into the records (10 and up) and their file names. A row that does
// not begin with a program number 0-255 (nor "/", a comment) is passed over: the number of the
// first such line, 0 when there is none.
int32_t ParseShaderList(const char* text, size_t length, ShaderProgramRecord* programs, ShaderListFiles* files);

// An entry index, or -1 (bad kind, missing file, full list).
int32_t LoadShader(RenderContext* kernel, int32_t kind, const char* path, uint32_t mask);
// True when an entry was released or dereferenced; false for a bad or free index.
bool ReleaseShader(RenderContext* kernel, int32_t index);
// The rows (hal::gpu::VertexInputBit) the vertex program of this byte code reads that the
// elements do not give; 0 for a whole layout and for programs the devices do not know.
uint32_t MissingInputRows(const void* code, int32_t size, const hal::gpu::InputElement* elements, int32_t count);
// The layout from the .ssf beside the shader path; null without one, without elements, or
// without a row its program reads (then named in one line).
hal::gpu::InputLayout* LoadInputLayout(RenderContext* kernel, const char* path, const void* code, int32_t size,
                                       uint32_t mask);
// Loads the built-in programs' shaders and the list file's from folder + "/pcshader/"
// (LoadShaderList: the executable's folder); loading again releases and reloads.
void LoadShaderListFrom(RenderContext* kernel, const char* folder);
void LoadShaderList(RenderContext* kernel);
// Record i's shaders, or every record's for -1.
void ReleaseShaderList(RenderContext* kernel, int32_t record);
// Every record's shaders (the kernel's shutdown).
void ReleaseAllShaders(RenderContext* kernel);

// 1 when the vertex shader loaded, else 0.
int32_t LoadShaderProgram(ShaderProgramObject* program, RenderContext* kernel, const char* vertexPath,
                          const char* pixelPath);
int32_t ReleaseShaderProgram(ShaderProgramObject* program, RenderContext* kernel);
// The program's constant buffers by reflection (made once).
ConstantLayout* BuildProgramLayout(ShaderProgramObject* program, RenderContext* kernel);
// Fills a layout for the shaders of five stages (vertex, hull, domain, geometry, pixel; -1
// none: count -1) with one constant buffer per register that reflection sizes.
void FillConstantLayout(RenderContext* kernel, const int32_t shaders[5], ConstantLayout* layout);
// One stage of a layout for shader-list entry index: count 0 and no buffers where the entry is
// out of the list or reflects none.
void FillStageConstantLayout(RenderContext* kernel, int32_t stage, int32_t index, ConstantLayout* layout);
// Releases a layout's buffers and arrays and clears it.
void ReleaseConstantLayout(RenderContext* kernel, ConstantLayout* layout);
