// The OpenGL device's GLSL programs: each compiles and links in a headless OpenGL 4.5 core
// context, its uniform blocks and attributes are where the tables say, the block bytes follow the
// reference device's reads and defaults, and one draw per program gives the reference device's
// picture within rounding.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "hal/gpu_gl_programs.h"
#include "support/gl_required.h"
#include "support/shader_container.h"

namespace gpu = hal::gpu;
using hal::gpu::detail::GlBlock;
using hal::gpu::detail::GlProgramId;

namespace gl_programs_test {

constexpr int kProgramCount = static_cast<int>(GlProgramId::kCount);

const char* ProgramName(GlProgramId id) {
  static const char* const kNames[] = {"color2d", "texture2d", "copy", "composite", "mesh",  "skinned",
                                       "zconv",   "ssao",      "blur", "dofp",      "dofpe", "dof1",
                                       "dofb",    "glare",     "lumi2", "aa",       "grad",  "vlmt",
                                       "copy strip"};
  static_assert(sizeof kNames / sizeof kNames[0] == kProgramCount);
  return kNames[static_cast<int>(id)];
}

// A headless OpenGL 4.5 core context on Mesa's surfaceless platform; why not, when there is none.
struct HeadlessGl {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  std::string why;

  bool Make() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!client || !std::strstr(client, "EGL_MESA_platform_surfaceless")) return Fail("no surfaceless EGL platform");
    display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return Fail("no EGL display");
    if (!eglBindAPI(EGL_OPENGL_API)) return Fail("EGL has no desktop OpenGL");
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) return Fail("no OpenGL 4.5 core context");
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return Fail("context not made current");
    return true;
  }
  bool Fail(const char* reason) {
    why = reason;
    Release();
    return false;
  }
  void Release() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    // The display stays initialised: Mesa's driver leaks a little each time it is ended.
    eglReleaseThread();
    display = EGL_NO_DISPLAY;
    context = EGL_NO_CONTEXT;
  }
};

GLuint CompileStage(GLenum kind, const char* text, std::string* log) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0, length = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (!ok) {
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    *log += text;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// The linked program, or 0 with the compiler's and linker's words in log.
GLuint LinkProgram(GlProgramId id, std::string* log) {
  const hal::gpu::detail::GlProgramText text = hal::gpu::detail::GlProgramSource(id);
  if (!text.vertex || !text.fragment) return 0;
  const GLuint vs = CompileStage(GL_VERTEX_SHADER, text.vertex, log);
  const GLuint fs = CompileStage(GL_FRAGMENT_SHADER, text.fragment, log);
  if (!vs || !fs) return 0;
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0, length = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    *log += text;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

class GlPrograms : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    gl_ = new HeadlessGl;
    if (!gl_->Make()) return;
    for (int i = 0; i < kProgramCount; ++i) programs_[i] = LinkProgram(static_cast<GlProgramId>(i), &logs_[i]);
  }
  static void TearDownTestSuite() {
    if (gl_->context != EGL_NO_CONTEXT)
      for (GLuint& p : programs_) glDeleteProgram(p), p = 0;
    gl_->Release();
    delete gl_;
    gl_ = nullptr;
  }
  void SetUp() override {
    if (gl_->context == EGL_NO_CONTEXT) VELMARCH_SKIP_WITHOUT_GL(gl_->why);
  }

  static HeadlessGl* gl_;
  static GLuint programs_[kProgramCount];
  static std::string logs_[kProgramCount];
};
HeadlessGl* GlPrograms::gl_ = nullptr;
GLuint GlPrograms::programs_[kProgramCount] = {};
std::string GlPrograms::logs_[kProgramCount];

TEST_F(GlPrograms, EveryProgramLinksWithTheBlocksAndAttributesTheTablesName) {
  // The attributes each program reads, by location.
  const std::vector<int> expectedInputs[kProgramCount] = {
      {0, 1}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2, 3, 4},
      // The post-process programs draw the textured 2D vertices, grad the coloured ones.
      {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2},
      {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1}, {0, 1, 2}, {0, 1, 2}};
  const char* const kInputNames[] = {"aPosition", "aColor", "aTexcoord", "aBlendWeight", "aBlendIndices"};
  for (int i = 0; i < kProgramCount; ++i) {
    const GlProgramId id = static_cast<GlProgramId>(i);
    SCOPED_TRACE(ProgramName(id));
    const GLuint program = programs_[i];
    ASSERT_NE(program, 0u) << logs_[i];

    GlBlock blocks[8];
    const int count = hal::gpu::detail::GlProgramBlocks(id, blocks);
    std::map<GLint, GLint> named;  // binding -> bytes
    for (int b = 0; b < count; ++b) {
      const uint32_t expected = blocks[b].stage == gpu::Stage::kPixel ? 16 + blocks[b].slot : blocks[b].slot;
      EXPECT_EQ(blocks[b].binding, expected);
      named[static_cast<GLint>(blocks[b].binding)] = static_cast<GLint>(blocks[b].bytes);
    }
    GLint active = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &active);
    std::map<GLint, GLint> found;
    for (GLint r = 0; r < active; ++r) {
      const GLenum props[2] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE};
      GLint values[2] = {-1, -1};
      glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, static_cast<GLuint>(r), 2, props, 2, nullptr, values);
      found[values[0]] = values[1];
    }
    // The std140 layouts are the filled bytes exactly.
    EXPECT_EQ(found, named);

    GLint inputs = 0;
    glGetProgramInterfaceiv(program, GL_PROGRAM_INPUT, GL_ACTIVE_RESOURCES, &inputs);
    std::vector<int> locations;
    for (GLint r = 0; r < inputs; ++r) {
      char name[64] = {};
      glGetProgramResourceName(program, GL_PROGRAM_INPUT, static_cast<GLuint>(r), sizeof name, nullptr, name);
      const GLenum prop = GL_LOCATION;
      GLint location = -1;
      glGetProgramResourceiv(program, GL_PROGRAM_INPUT, static_cast<GLuint>(r), 1, &prop, 1, nullptr, &location);
      ASSERT_GE(location, 0) << name;
      ASSERT_LT(location, 5) << name;
      EXPECT_STREQ(name, kInputNames[location]);
      locations.push_back(location);
    }
    std::sort(locations.begin(), locations.end());
    EXPECT_EQ(locations, expectedInputs[i]);
    // The rows a 3D program asks of its input layout are the attributes it reads.
    if (hal::gpu::detail::GlIs3DProgram(id)) {
      const uint32_t read = gpu::VertexInputsRead(id == GlProgramId::kMesh ? gpu::KnownShader::kMesh
                                                                           : gpu::KnownShader::kSkinnedMesh);
      std::vector<int> rows;
      for (int k = 0; k < gpu::kVertexInputKinds; ++k)
        if (read & (1u << k)) rows.push_back(k);
      EXPECT_EQ(rows, locations);
    }
    // The fixed vertex layouts feed exactly those locations.
    hal::gpu::detail::GlFixedAttribute fixed[4];
    const int fixedCount = hal::gpu::detail::GlFixedAttributes(id, fixed);
    if (fixedCount > 0) {
      std::vector<int> fed;
      for (int a = 0; a < fixedCount; ++a) fed.push_back(fixed[a].location);
      std::sort(fed.begin(), fed.end());
      EXPECT_EQ(fed, expectedInputs[i]);
    }
  }
}

TEST(GlProgramTables, TheFixedProgramWinsThenTheKnownVertexProgram) {
  using gpu::FixedProgram;
  using gpu::KnownShader;
  const struct {
    FixedProgram fixed;
    KnownShader known;
    bool draws;
    GlProgramId id;
  } cases[] = {
      {FixedProgram::kNone, KnownShader::kNone, false, GlProgramId::kCount},
      {FixedProgram::kColor2D, KnownShader::kNone, true, GlProgramId::kColor2D},
      {FixedProgram::kTexture2D, KnownShader::kNone, true, GlProgramId::kTexture2D},
      {FixedProgram::kTexture2D, KnownShader::kComposite, true, GlProgramId::kTexture2D},
      {FixedProgram::kColor2D, KnownShader::kSkinnedMesh, true, GlProgramId::kColor2D},
      {FixedProgram::kNone, KnownShader::kMesh, true, GlProgramId::kMesh},
      {FixedProgram::kNone, KnownShader::kSkinnedMesh, true, GlProgramId::kSkinnedMesh},
      {FixedProgram::kNone, KnownShader::kCopy, true, GlProgramId::kCopy},
      {FixedProgram::kNone, KnownShader::kComposite, true, GlProgramId::kComposite},
      {FixedProgram::kTexture2D, KnownShader::kPost, true, GlProgramId::kTexture2D},
      {FixedProgram::kNone, static_cast<KnownShader>(99), false, GlProgramId::kCount},
      // A post program is known by its pixel program (GlPostProgramOf).
      {FixedProgram::kNone, KnownShader::kPost, false, GlProgramId::kCount},
  };
  for (const auto& c : cases) {
    GlProgramId id = GlProgramId::kCount;
    EXPECT_EQ(hal::gpu::detail::GlProgramOf(c.fixed, c.known, &id), c.draws)
        << static_cast<int>(c.fixed) << " " << static_cast<int>(c.known);
    if (c.draws) {
      EXPECT_EQ(id, c.id) << static_cast<int>(c.fixed) << " " << static_cast<int>(c.known);
    }
  }
  // Every post program has its twin, of its own name, and only the quad programs are quads.
  for (int i = 0; i <= static_cast<int>(gpu::PostProgram::kCount); ++i) {
    const auto post = static_cast<gpu::PostProgram>(i);
    GlProgramId id = GlProgramId::kCount;
    const bool listed = i > 0 && i < static_cast<int>(gpu::PostProgram::kCount);
    ASSERT_EQ(hal::gpu::detail::GlPostProgramOf(post, &id), listed) << i;
    if (!listed) continue;
    EXPECT_STREQ(ProgramName(id), gpu::PostProgramName(post));
    EXPECT_TRUE(hal::gpu::detail::GlIsPostProgram(id)) << i;
    EXPECT_EQ(hal::gpu::detail::GlIsPostQuadProgram(id), gpu::PostProgramQuad(post)) << i;
  }
  EXPECT_EQ(hal::gpu::detail::GlFixedMinStride(GlProgramId::kColor2D), 16u);
  EXPECT_EQ(hal::gpu::detail::GlFixedMinStride(GlProgramId::kComposite), 24u);
  EXPECT_EQ(hal::gpu::detail::GlFixedMinStride(GlProgramId::kMesh), 0u);
}

// The block of (program, stage, slot) filled from the given words (or from no buffer).
std::vector<float> Filled(GlProgramId id, gpu::Stage stage, uint32_t slot, const std::vector<float>* words,
                          uint32_t bytes = ~0u) {
  GlBlock blocks[8];
  const int count = hal::gpu::detail::GlProgramBlocks(id, blocks);
  for (int b = 0; b < count; ++b) {
    if (blocks[b].stage != stage || blocks[b].slot != slot) continue;
    std::vector<float> out(blocks[b].bytes / 4, -7.0f);
    const uint32_t size = words ? std::min<uint32_t>(bytes, static_cast<uint32_t>(words->size() * 4)) : 0;
    hal::gpu::detail::GlFillBlock(id, blocks[b], words ? reinterpret_cast<const uint8_t*>(words->data()) : nullptr,
                                  size, reinterpret_cast<uint8_t*>(out.data()));
    return out;
  }
  ADD_FAILURE() << "no block " << static_cast<int>(stage) << "/" << slot << " in " << ProgramName(id);
  return {};
}

std::vector<float> Head(const std::vector<float>& v, size_t n) { return {v.begin(), v.begin() + std::min(n, v.size())}; }

TEST(GlProgramTables, BlocksHoldWhatTheReferenceDeviceReadsAndItsDefaults) {
  const gpu::Stage vs = gpu::Stage::kVertex, ps = gpu::Stage::kPixel;
  const std::vector<float> eight = {2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<float> three = {0.5f, 1, 1};
  struct Case {
    const char* what;
    GlProgramId id;
    gpu::Stage stage;
    uint32_t slot;
    const std::vector<float>* words;
    uint32_t bytes;  // of the words, as the buffer's size
    std::vector<float> expected;  // the block's first floats
  } cases[] = {
      // The 2D path reads a constant buffer whole or not at all.
      {"2D scale: none", GlProgramId::kTexture2D, vs, 0, nullptr, 0, {1, 1, 1, 1, 0, 0, 0, 0}},
      {"2D scale: short", GlProgramId::kColor2D, vs, 0, &eight, 28, {1, 1, 1, 1, 0, 0, 0, 0}},
      {"2D scale: full", GlProgramId::kTexture2D, vs, 0, &eight, 32, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"2D switches: none", GlProgramId::kColor2D, ps, 0, nullptr, 0, {0, 0, 0, 0}},
      {"2D switches: short", GlProgramId::kTexture2D, ps, 0, &three, 8, {0, 0, 0, 0}},
      {"2D switches: full", GlProgramId::kTexture2D, ps, 0, &three, 12, {0.5f, 1, 1, 0}},
      {"brightness: none", GlProgramId::kComposite, ps, 1, nullptr, 0, {1, 0, 0, 0}},
      {"brightness: short", GlProgramId::kComposite, ps, 1, &eight, 12, {1, 0, 0, 0}},
      {"brightness: full", GlProgramId::kComposite, ps, 1, &eight, 16, {2, 3, 4, 5}},
      // The 3D path reads what there is over its defaults.
      {"3D colour: none", GlProgramId::kMesh, vs, 1, nullptr, 0, {1, 1, 1, 1, 0, 0, 0, 0}},
      {"3D colour: short", GlProgramId::kSkinnedMesh, vs, 1, &eight, 20, {2, 3, 4, 5, 6, 0, 0, 0}},
      {"3D colour: full", GlProgramId::kMesh, vs, 1, &eight, 32, {2, 3, 4, 5, 6, 7, 8, 9}},
      // The post-process programs read what there is over zeros.
      {"post: none", GlProgramId::kPostGlare, ps, 0, nullptr, 0, {0, 0, 0, 0}},
      {"post: short", GlProgramId::kPostLumi2, vs, 0, &eight, 12, {2, 3, 4, 0}},
      {"post: full", GlProgramId::kPostGrad, ps, 2, &eight, 32, {2, 3, 4, 5, 6, 7, 8, 9}},
      {"3D switches: none", GlProgramId::kMesh, ps, 0, nullptr, 0, {0, 0, 0, 0}},
      {"3D switches: short", GlProgramId::kMesh, ps, 0, &three, 8, {0.5f, 1, 0, 0}},
      {"3D switches: full", GlProgramId::kSkinnedMesh, ps, 0, &three, 12, {0.5f, 1, 1, 0}},
      // The post-process programs read as many words as there are, zeros past them.
      {"post register: none", GlProgramId::kPostSsao, ps, 2, nullptr, 0, {0, 0, 0, 0}},
      {"post register: short", GlProgramId::kPostDofp, ps, 1, &eight, 12, {2, 3, 4, 0}},
      {"post register: full", GlProgramId::kPostBlur, vs, 1, &eight, 32, {2, 3, 4, 5, 6, 7, 8, 9, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Head(Filled(c.id, c.stage, c.slot, c.words, c.bytes), c.expected.size()), c.expected) << c.what;

  // Three whole matrices or nothing drawn (all zeros).
  std::vector<float> matrices(48);
  for (size_t i = 0; i < matrices.size(); ++i) matrices[i] = static_cast<float>(i + 1);
  EXPECT_EQ(Filled(GlProgramId::kMesh, vs, 0, &matrices), matrices);
  EXPECT_EQ(Filled(GlProgramId::kMesh, vs, 0, &matrices, 188), std::vector<float>(48, 0.0f));
  EXPECT_EQ(Filled(GlProgramId::kMesh, vs, 0, nullptr), std::vector<float>(48, 0.0f));

  // The palette: whole matrices only; an index past them takes the first, or the identity without any.
  const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<float> two(32);
  for (size_t i = 0; i < two.size(); ++i) two[i] = static_cast<float>(100 + i);
  const std::vector<float> first(two.begin(), two.begin() + 16), second(two.begin() + 16, two.end());
  auto matrix = [](const std::vector<float>& block, size_t m) {
    return std::vector<float>(block.begin() + 16 * m, block.begin() + 16 * (m + 1));
  };
  std::vector<float> palette = Filled(GlProgramId::kSkinnedMesh, vs, 2, &two);
  ASSERT_EQ(palette.size(), 256u * 16u);
  EXPECT_EQ(matrix(palette, 0), first);
  EXPECT_EQ(matrix(palette, 1), second);
  EXPECT_EQ(matrix(palette, 2), first);
  EXPECT_EQ(matrix(palette, 255), first);
  palette = Filled(GlProgramId::kSkinnedMesh, vs, 2, &two, 124);  // the second matrix cut short
  EXPECT_EQ(matrix(palette, 1), first);
  palette = Filled(GlProgramId::kSkinnedMesh, vs, 2, nullptr);
  EXPECT_EQ(matrix(palette, 0), identity);
  EXPECT_EQ(matrix(palette, 255), identity);

  // Sun and fog: off without whole blocks; the fog switch is the reference device's decision.
  const std::vector<float> light = {0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0, 0.25f, 0.125f, 0, 0};
  EXPECT_EQ(Filled(GlProgramId::kMesh, vs, 4, &light), light);
  EXPECT_EQ(Filled(GlProgramId::kMesh, vs, 4, &light, 44), std::vector<float>(12, 0.0f));
  const float inf = INFINITY;
  const struct {
    const char* what;
    std::vector<float> words;
    uint32_t bytes;
    std::vector<float> expected;
  } fogs[] = {
      {"on", {-0.5f, 10, 7, 3, 0.25f, 0.5f, 0.75f}, 28, {-0.5f, 10, 7, 1, 0.25f, 0.5f, 0.75f, 0}},
      {"switch off", {-0.5f, 10, 7, 0, 0.25f, 0.5f, 0.75f}, 28, {-0.5f, 10, 7, 0, 0.25f, 0.5f, 0.75f, 0}},
      {"scale not below 0", {0.5f, 10, 7, 1, 0.25f, 0.5f, 0.75f}, 28, {0.5f, 10, 7, 0, 0.25f, 0.5f, 0.75f, 0}},
      {"end not finite", {-0.5f, inf, 7, 1, 1, 1, 1}, 28, {-0.5f, inf, 7, 0, 1, 1, 1, 0}},
      {"short", {-0.5f, 10, 7, 1, 0.25f, 0.5f, 0.75f}, 24, std::vector<float>(8, 0.0f)},
  };
  for (const auto& f : fogs) EXPECT_EQ(Filled(GlProgramId::kMesh, vs, 3, &f.words, f.bytes), f.expected) << f.what;

  float value[4];
  hal::gpu::detail::GlAttributeDefault(GlProgramId::kMesh, 1, value);
  EXPECT_EQ(std::vector<float>(value, value + 4), std::vector<float>({1, 1, 1, 1}));  // no colour: white
  hal::gpu::detail::GlAttributeDefault(GlProgramId::kSkinnedMesh, 3, value);
  EXPECT_EQ(std::vector<float>(value, value + 4), std::vector<float>({0, 0, 0, 0}));  // no weights: not skinned
  hal::gpu::detail::GlMissingTexel(GlProgramId::kTexture2D, value);
  EXPECT_EQ(std::vector<float>(value, value + 4), std::vector<float>({1, 1, 1, 1}));
}


// Pictures: one draw per program on the reference device and with the program in a plain GL
// setup of the device's conventions (clip control upper left, zero to one; texture row 0 on top),
// from the same vertices, constants and texture.
constexpr uint32_t kSide = 32;
constexpr float kClear[4] = {0.1f, 0.2f, 0.3f, 1.0f};

// The 3D vertex of the demo layout.
struct PictureVertex {
  float x, y, z, w;
  uint8_t rgba[4];
  float u, v;
  uint8_t weights[4];
  uint8_t bones[4];
};
static_assert(sizeof(PictureVertex) == 36);

// The textured 2D vertex (the coloured one is its last 16 bytes).
struct PictureVertex2D {
  float u, v;
  uint8_t rgba[4];
  float x, y, z;
};
static_assert(sizeof(PictureVertex2D) == 24);

struct PictureConstant {
  gpu::Stage stage;
  uint32_t slot;
  std::vector<float> words;
};

// Constant buffers hold whole 16-byte registers: the words padded with zeros, for both devices.
std::vector<float> Padded(std::vector<float> words) {
  words.resize((words.size() + 3) / 4 * 4, 0.0f);
  return words;
}

struct Picture {
  const char* name;
  GlProgramId program;
  gpu::FixedProgram fixed = gpu::FixedProgram::kNone;
  const char* creator = nullptr;
  std::vector<uint8_t> vertices;
  uint32_t stride = 0;
  std::vector<PictureConstant> constants;
  gpu::Filter filter = gpu::Filter::kLinear;
  gpu::AddressMode address = gpu::AddressMode::kClamp;
  bool frontCcw = false;
  uint32_t elements = 0x1F;  // of kPictureLayout, by bit: the 3D layout's elements
  const char* pixelCreator = nullptr;  // a post program's pixel program
};

// A 4 x 4 texture of RGBA words (0xAABBGGRR) with colour and alpha varying over it.
std::vector<uint32_t> PictureTexels() {
  std::vector<uint32_t> texels(16);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      texels[y * 4 + x] = (60 * x + 20) | (60 * y + 10) << 8 | (255 - 50 * (x + y)) << 16 | (255 - 40 * x - 20 * y) << 24;
  return texels;
}

const gpu::InputElement kPictureLayout[] = {
    {"POSITION", 0, gpu::Format::kR32G32B32A32Float, 0, 0, false, 0},
    {"COLOR", 0, gpu::Format::kR8G8B8A8Unorm, 0, 16, false, 0},
    {"TEXCOORD", 0, gpu::Format::kR32G32Float, 0, 20, false, 0},
    {"BLENDWEIGHT", 0, gpu::Format::kR8G8B8A8Unorm, 0, 28, false, 0},
    {"BLENDINDICES", 0, gpu::Format::kR8G8B8A8Uint, 0, 32, false, 0}};

std::vector<uint32_t> DrawOnReference(const Picture& p) {
  gpu::ResetDefaultDeviceOptions();
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  std::vector<uint32_t> pixels;
  if (gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context) != gpu::kOk) {
    ADD_FAILURE() << "no reference device";
    return pixels;
  }
  std::vector<gpu::Object*> owned;
  gpu::Texture2DDesc desc;
  desc.width = desc.height = kSide;
  desc.format = gpu::Format::kR8G8B8A8Unorm;
  desc.bindFlags = gpu::kBindRenderTarget;
  gpu::Texture2D* target = nullptr;
  gpu::RenderTargetView* view = nullptr;
  EXPECT_EQ(device->CreateTexture2D(desc, nullptr, &target), gpu::kOk);
  EXPECT_EQ(device->CreateRenderTargetView(target, nullptr, &view), gpu::kOk);
  owned.insert(owned.end(), {target, view});
  context->SetRenderTargets(1, &view, nullptr);
  const gpu::Viewport viewport{0, 0, kSide, kSide, 0, 1};
  context->SetViewports(1, &viewport);
  context->ClearRenderTargetView(view, kClear);
  if (p.fixed != gpu::FixedProgram::kNone) {
    context->SetFixedProgram(p.fixed);
  } else {
    const std::vector<uint8_t> code = MakeShaderContainer({{"Matrices", 0, 0, 192}}, p.creator);
    gpu::Shader* shader = nullptr;
    EXPECT_EQ(device->CreateShader(gpu::Stage::kVertex, code.data(), code.size(), &shader), gpu::kOk);
    context->SetShader(gpu::Stage::kVertex, shader);
    owned.push_back(shader);
    const std::vector<uint8_t> layoutCode = MakeShaderContainer({});
    std::vector<gpu::InputElement> elements;
    for (int e = 0; e < 5; ++e)
      if (p.elements & (1u << e)) elements.push_back(kPictureLayout[e]);
    gpu::InputLayout* layout = nullptr;
    EXPECT_EQ(device->CreateInputLayout(elements.data(), static_cast<uint32_t>(elements.size()), layoutCode.data(),
                                        layoutCode.size(), &layout),
              gpu::kOk);
    context->SetInputLayout(layout);
    owned.push_back(layout);
    if (p.pixelCreator) {
      const std::vector<uint8_t> pixelCode = MakeShaderContainer({}, p.pixelCreator);
      gpu::Shader* pixel = nullptr;
      EXPECT_EQ(device->CreateShader(gpu::Stage::kPixel, pixelCode.data(), pixelCode.size(), &pixel), gpu::kOk);
      context->SetShader(gpu::Stage::kPixel, pixel);
      owned.push_back(pixel);
    }
  }
  const gpu::BufferDesc vb{static_cast<uint32_t>(p.vertices.size()), gpu::Usage::kDefault, gpu::kBindVertexBuffer, 0, 0, 0};
  const gpu::SubresourceData vertexData{p.vertices.data(), 0, 0};
  gpu::Buffer* vertices = nullptr;
  EXPECT_EQ(device->CreateBuffer(vb, &vertexData, &vertices), gpu::kOk);
  owned.push_back(vertices);
  const uint32_t offset = 0;
  context->SetVertexBuffers(0, 1, &vertices, &p.stride, &offset);
  context->SetTopology(gpu::Topology::kTriangleList);
  for (const PictureConstant& c : p.constants) {
    const std::vector<float> words = Padded(c.words);
    const gpu::BufferDesc cb{static_cast<uint32_t>(words.size() * 4), gpu::Usage::kDefault, gpu::kBindConstantBuffer,
                             0, 0, 0};
    const gpu::SubresourceData data{words.data(), 0, 0};
    gpu::Buffer* buffer = nullptr;
    EXPECT_EQ(device->CreateBuffer(cb, &data, &buffer), gpu::kOk);
    context->SetConstantBuffers(c.stage, c.slot, 1, &buffer);
    owned.push_back(buffer);
  }
  const std::vector<uint32_t> texels = PictureTexels();
  gpu::Texture2DDesc td;
  td.width = td.height = 4;
  td.format = gpu::Format::kR8G8B8A8Unorm;
  td.bindFlags = gpu::kBindShaderResource;
  const gpu::SubresourceData texelData{texels.data(), 16, 0};
  gpu::Texture2D* texture = nullptr;
  gpu::ShaderResourceView* srv = nullptr;
  EXPECT_EQ(device->CreateTexture2D(td, &texelData, &texture), gpu::kOk);
  EXPECT_EQ(device->CreateShaderResourceView(texture, nullptr, &srv), gpu::kOk);
  gpu::SamplerDesc sd;
  sd.filter = p.filter;
  sd.addressU = sd.addressV = p.address;
  gpu::SamplerState* sampler = nullptr;
  EXPECT_EQ(device->CreateSamplerState(sd, &sampler), gpu::kOk);
  context->SetShaderResources(gpu::Stage::kPixel, 0, 1, &srv);
  context->SetSamplers(gpu::Stage::kPixel, 0, 1, &sampler);
  gpu::RasterizerDesc rd;
  rd.cull = gpu::CullMode::kNone;
  rd.frontCounterClockwise = p.frontCcw;
  gpu::RasterizerState* rasterizer = nullptr;
  EXPECT_EQ(device->CreateRasterizerState(rd, &rasterizer), gpu::kOk);
  context->SetRasterizerState(rasterizer);
  owned.insert(owned.end(), {texture, srv, sampler, rasterizer});
  context->Draw(static_cast<uint32_t>(p.vertices.size() / p.stride), 0);
  const gpu::Subresource& level = target->Level(0);
  pixels.resize(kSide * kSide);
  for (uint32_t y = 0; y < kSide; ++y) std::memcpy(&pixels[y * kSide], level.bytes + y * level.rowPitch, kSide * 4);
  context->ClearState();
  for (gpu::Object* o : owned) o->Release();
  context->Release();
  device->Release();
  return pixels;
}

// The attribute format of an input element, as the device sets it.
void PictureAttribute(GLuint location, gpu::Format format, uint32_t offset, GLsizei stride) {
  GLint size = 4;
  GLenum type = GL_FLOAT;
  GLboolean normalised = GL_FALSE;
  switch (format) {
    case gpu::Format::kR32G32B32A32Float: break;
    case gpu::Format::kR32G32B32Float: size = 3; break;
    case gpu::Format::kR32G32Float: size = 2; break;
    case gpu::Format::kR32Float: size = 1; break;
    case gpu::Format::kR8G8B8A8Unorm: type = GL_UNSIGNED_BYTE, normalised = GL_TRUE; break;
    case gpu::Format::kB8G8R8A8Unorm: size = GL_BGRA, type = GL_UNSIGNED_BYTE, normalised = GL_TRUE; break;
    case gpu::Format::kR8G8B8A8Uint: type = GL_UNSIGNED_BYTE; break;
    default: ADD_FAILURE() << "format " << static_cast<int>(format); return;
  }
  glEnableVertexAttribArray(location);
  glVertexAttribPointer(location, size, type, normalised, stride, reinterpret_cast<const void*>(uintptr_t{offset}));
}

std::vector<uint32_t> DrawWithProgram(const Picture& p, GLuint program) {
  GLuint target = 0, framebuffer = 0, vao = 0, vbo = 0, texture = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &target);
  glTextureStorage2D(target, 1, GL_RGBA8, kSide, kSide);
  glCreateFramebuffers(1, &framebuffer);
  glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
  EXPECT_EQ(glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glViewport(0, 0, kSide, kSide);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  // Which winding is the front, as the facing of the lit programs sees it.
  glFrontFace(p.frontCcw ? GL_CCW : GL_CW);
  glClearColor(kClear[0], kClear[1], kClear[2], kClear[3]);
  glClear(GL_COLOR_BUFFER_BIT);

  glCreateVertexArrays(1, &vao);
  glBindVertexArray(vao);
  glCreateBuffers(1, &vbo);
  glNamedBufferData(vbo, static_cast<GLsizeiptr>(p.vertices.size()), p.vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, vbo);
  const GLsizei stride = static_cast<GLsizei>(p.stride);
  hal::gpu::detail::GlFixedAttribute fixed[4];
  const int fixedCount = hal::gpu::detail::GlFixedAttributes(p.program, fixed);
  for (int a = 0; a < fixedCount; ++a) {
    const GLuint location = static_cast<GLuint>(fixed[a].location);
    glEnableVertexAttribArray(location);
    const GLint size = fixed[a].type == hal::gpu::detail::GlFixedAttribute::kUnorm8Bgra ? GL_BGRA : fixed[a].components;
    const bool bytes = fixed[a].type != hal::gpu::detail::GlFixedAttribute::kFloat;
    glVertexAttribPointer(location, size, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT, bytes ? GL_TRUE : GL_FALSE, stride,
                          reinterpret_cast<const void*>(uintptr_t{fixed[a].offset}));
  }
  for (GLuint location = 0; fixedCount == 0 && location < 5; ++location) {
    if (p.elements & (1u << location)) {
      PictureAttribute(location, kPictureLayout[location].format, kPictureLayout[location].offset, stride);
      continue;
    }
    float value[4];
    hal::gpu::detail::GlAttributeDefault(p.program, static_cast<int>(location), value);
    glDisableVertexAttribArray(location);
    glVertexAttrib4fv(location, value);
  }

  GlBlock blocks[8];
  const int blockCount = hal::gpu::detail::GlProgramBlocks(p.program, blocks);
  std::vector<GLuint> buffers(static_cast<size_t>(blockCount));
  for (int b = 0; b < blockCount; ++b) {
    std::vector<float> words;
    bool bound = false;
    for (const PictureConstant& c : p.constants)
      if (c.stage == blocks[b].stage && c.slot == blocks[b].slot) words = Padded(c.words), bound = true;
    const uint8_t* data = bound ? reinterpret_cast<const uint8_t*>(words.data()) : nullptr;
    const uint32_t size = static_cast<uint32_t>(words.size() * 4);
    std::vector<uint8_t> bytes(blocks[b].bytes);
    hal::gpu::detail::GlFillBlock(p.program, blocks[b], data, size, bytes.data());
    glCreateBuffers(1, &buffers[static_cast<size_t>(b)]);
    glNamedBufferData(buffers[static_cast<size_t>(b)], static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, blocks[b].binding, buffers[static_cast<size_t>(b)]);
  }

  const std::vector<uint32_t> texels = PictureTexels();
  glCreateTextures(GL_TEXTURE_2D, 1, &texture);
  glTextureStorage2D(texture, 1, GL_RGBA8, 4, 4);
  glTextureSubImage2D(texture, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  const GLint filter = p.filter == gpu::Filter::kPoint ? GL_NEAREST : GL_LINEAR;
  const GLint wrap = p.address == gpu::AddressMode::kWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, filter);
  glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, filter);
  glTextureParameteri(texture, GL_TEXTURE_WRAP_S, wrap);
  glTextureParameteri(texture, GL_TEXTURE_WRAP_T, wrap);
  glBindTextureUnit(0, texture);

  glUseProgram(program);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(p.vertices.size() / p.stride));
  std::vector<uint32_t> pixels(kSide * kSide);
  glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  glUseProgram(0);
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  glDeleteBuffers(1, &vbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteTextures(1, &texture);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &target);
  return pixels;
}

template <typename V>
std::vector<uint8_t> PictureBytes(const std::vector<V>& list) {
  std::vector<uint8_t> out(list.size() * sizeof(V));
  std::memcpy(out.data(), list.data(), out.size());
  return out;
}

PictureVertex2D At2D(float px, float py, uint32_t rgba, float u, float v) {
  PictureVertex2D out{u, v, {}, px / kSide * 2 - 1, 1 - py / kSide * 2, 0.5f};
  for (int c = 0; c < 4; ++c) out.rgba[c] = static_cast<uint8_t>(rgba >> (8 * c));
  return out;
}

// The coloured 2D vertices: the textured ones without u and v.
std::vector<uint8_t> Coloured(const std::vector<PictureVertex2D>& list) {
  std::vector<uint8_t> out;
  for (const PictureVertex2D& v : list) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p + 8, p + 24);
  }
  return out;
}

PictureVertex At3D(float x, float y, float z, uint32_t rgba, float u, float v, uint8_t bone0 = 0, uint8_t bone1 = 0,
                   uint8_t weight0 = 255) {
  PictureVertex out{x, y, z, 1, {}, u, v, {weight0, static_cast<uint8_t>(255 - weight0), 0, 0}, {bone0, bone1, 0, 0}};
  for (int c = 0; c < 4; ++c) out.rgba[c] = static_cast<uint8_t>(rgba >> (8 * c));
  return out;
}

// World (moved 2.5 away), view (identity) and a perspective projection (near 0.5, far 10) as rows.
std::vector<float> PictureMatrices() {
  const float n = 0.5f, f = 10.0f;
  return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2.5f, 1,
          1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
          1.5f, 0, 0, 0, 0, 1.5f, 0, 0, 0, 0, f / (f - n), 1, 0, 0, -n * f / (f - n), 0};
}

TEST_F(GlPrograms, EachProgramDrawsTheReferenceDevicesPicture) {
  const gpu::Stage vs = gpu::Stage::kVertex, ps = gpu::Stage::kPixel;
  const std::vector<PictureVertex2D> triangle2D = {At2D(1, 2, 0xFF2040E0u, -0.1f, 0.05f),
                                                   At2D(30.5f, 6.3f, 0x80E06020u, 1.05f, 0.2f),
                                                   At2D(9.7f, 30.2f, 0x4040E080u, 0.3f, 1.1f)};
  std::vector<PictureVertex2D> wrapped = triangle2D;
  for (PictureVertex2D& v : wrapped) v.u *= 2, v.v *= 2;
  const std::vector<PictureVertex> triangle3D = {At3D(-1.2f, 1.0f, -0.6f, 0xFFFFFFFFu, 0, 0),
                                                 At3D(1.1f, 0.9f, 0.8f, 0xC080FF40u, 1, 0),
                                                 At3D(-0.2f, -1.2f, 0.3f, 0xFF40A0FFu, 0.2f, 1)};
  std::vector<PictureVertex> turned = triangle3D;  // the same face, wound the other way
  std::swap(turned[1], turned[2]);
  // Two bones: one turns about z by 30 degrees, one moves right; each corner blends them differently.
  const float c30 = 0.8660254f, s30 = 0.5f;
  const std::vector<float> palette = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                      c30, s30, 0, 0, -s30, c30, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                      1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.3f, -0.2f, 0.1f, 1};
  const std::vector<PictureVertex> skinned = {At3D(-1.0f, 0.9f, -0.4f, 0xFFFFFFFFu, 0, 0, 1, 2, 255),
                                              At3D(1.0f, 0.7f, 0.5f, 0xFFC0C0C0u, 1, 0, 1, 2, 100),
                                              At3D(-0.3f, -1.1f, 0.2f, 0xFFFFFFFFu, 0.5f, 1, 2, 7, 180)};
  std::vector<float> turnFirst = palette;  // matrix 0 turns: indices read as 0 would move the corners
  std::copy(palette.begin() + 16, palette.begin() + 32, turnFirst.begin());
  const std::vector<float> sun = {0.3f, -0.4f, -0.866f, 1, 0.6f, 0.5f, 0.4f, 0, 0.3f, 0.25f, 0.2f, 0};
  const std::vector<float> fog = {-1.0f / 3.0f, 4.0f, 0, 1, 0.2f, 0.6f, 0.9f};
  const Picture pictures[] = {
      {"colour 2D: scale, offset, multiply", GlProgramId::kColor2D, gpu::FixedProgram::kColor2D, nullptr,
       Coloured(triangle2D), 16,
       {{vs, 0, {0.9f, 1, 0.8f, 1, 0.05f, 0, 0.1f, 0}}, {ps, 0, {0, 1, 0}}}},
      {"texture 2D: alpha test, opaque", GlProgramId::kTexture2D, gpu::FixedProgram::kTexture2D, nullptr,
       PictureBytes(triangle2D), 24, {{ps, 0, {0.3f, 0, 1}}}},
      {"copy: point, wrap", GlProgramId::kCopy, gpu::FixedProgram::kNone, gpu::kCopyShaderCreator,
       PictureBytes(wrapped), 24, {{ps, 0, {0.9f, 1, 1}}}, gpu::Filter::kPoint, gpu::AddressMode::kWrap},
      {"composite: brightness", GlProgramId::kComposite, gpu::FixedProgram::kNone, gpu::kCompositeShaderCreator,
       PictureBytes(triangle2D), 24, {{ps, 1, {0.6f}}}},
      {"mesh: perspective, multiplier and offset", GlProgramId::kMesh, gpu::FixedProgram::kNone,
       gpu::kMeshShaderCreator, PictureBytes(triangle3D), 36,
       {{vs, 0, PictureMatrices()}, {vs, 1, {1, 0.8f, 0.9f, 1, 0.05f, 0, 0, 0}}}},
      {"mesh: sun and fog", GlProgramId::kMesh, gpu::FixedProgram::kNone, gpu::kMeshShaderCreator,
       PictureBytes(triangle3D), 36, {{vs, 0, PictureMatrices()}, {vs, 3, fog}, {vs, 4, sun}}},
      {"mesh: sun on the other winding", GlProgramId::kMesh, gpu::FixedProgram::kNone, gpu::kMeshShaderCreator,
       PictureBytes(turned), 36, {{vs, 0, PictureMatrices()}, {vs, 3, fog}, {vs, 4, sun}}},
      {"mesh: sun, counter-clockwise fronts", GlProgramId::kMesh, gpu::FixedProgram::kNone, gpu::kMeshShaderCreator,
       PictureBytes(triangle3D), 36, {{vs, 0, PictureMatrices()}, {vs, 4, sun}}, gpu::Filter::kPoint,
       gpu::AddressMode::kClamp, true},
      {"skinned: two bones, an index past the palette", GlProgramId::kSkinnedMesh, gpu::FixedProgram::kNone,
       gpu::kSkinnedMeshShaderCreator, PictureBytes(skinned), 36,
       {{vs, 0, PictureMatrices()}, {vs, 2, palette}, {ps, 0, {0.2f, 1, 0}}}},
      {"skinned: a layout without indices is not skinned", GlProgramId::kSkinnedMesh, gpu::FixedProgram::kNone,
       gpu::kSkinnedMeshShaderCreator, PictureBytes(skinned), 36, {{vs, 0, PictureMatrices()}, {vs, 2, turnFirst}},
       gpu::Filter::kLinear, gpu::AddressMode::kClamp, false, 0x0F},
      {"mesh: a layout without colour is white", GlProgramId::kMesh, gpu::FixedProgram::kNone,
       gpu::kMeshShaderCreator, PictureBytes(triangle3D), 36, {{vs, 0, PictureMatrices()}}, gpu::Filter::kLinear,
       gpu::AddressMode::kClamp, false, 0x1D},
      // The post programs, each with a vertex program of their own kind.
      {"glare: power, strength, colour kept", GlProgramId::kPostGlare, gpu::FixedProgram::kNone, "velmarch glare_vv",
       PictureBytes(triangle2D), 24, {{ps, 0, {0.5f, 0, 2.0f, 1.5f}}}, gpu::Filter::kLinear,
       gpu::AddressMode::kClamp, false, 0x1F, "velmarch glare_p"},
      {"lumi2: a slanted blur step", GlProgramId::kPostLumi2, gpu::FixedProgram::kNone, "velmarch lumi2_vv",
       PictureBytes(triangle2D), 24, {{vs, 0, {0.3f, 0.1f}}, {ps, 0, {0.1f}}}, gpu::Filter::kLinear,
       gpu::AddressMode::kWrap, false, 0x1F, "velmarch lumi2_p"},
      {"aa: steps mixed across", GlProgramId::kPostAa, gpu::FixedProgram::kNone, "velmarch aa_vv",
       PictureBytes(triangle2D), 24, {}, gpu::Filter::kPoint, gpu::AddressMode::kClamp, false, 0x1F, "velmarch aa_p"},
      {"grad: the sun's glow and the horizon", GlProgramId::kPostGrad, gpu::FixedProgram::kNone, "velmarch grad_vv",
       Coloured(triangle2D), 16,
       {{ps, 0, {0.9f, 0.7f, 0.3f, 12.0f, 0.2f, 0.4f, 0.8f, 10.0f, 10.0f, 8.0f, 20.0f, 0.8f}}},
       gpu::Filter::kLinear, gpu::AddressMode::kClamp, false, 0x1F, "velmarch grad_p"},
  };
  std::vector<std::vector<uint32_t>> references;
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.name);
    const std::vector<uint32_t> expected = DrawOnReference(p);
    references.push_back(expected);
    const std::vector<uint32_t> drawn = DrawWithProgram(p, programs_[static_cast<int>(p.program)]);
    ASSERT_EQ(expected.size(), drawn.size());
    size_t covered = 0, off = 0;
    int worst = 0;
    std::string where;
    const uint32_t clear = expected[0];
    for (size_t i = 0; i < expected.size(); ++i) {
      covered += expected[i] != clear;
      int most = 0;
      for (int c = 0; c < 4; ++c)
        most = std::max(most, std::abs(static_cast<int>((expected[i] >> (8 * c)) & 0xFF) -
                                       static_cast<int>((drawn[i] >> (8 * c)) & 0xFF)));
      worst = std::max(worst, most);
      if (most > 3 && ++off <= 8) {
        char line[96];
        std::snprintf(line, sizeof line, " (%zu, %zu) %08X vs %08X", i % kSide, i / kSide, expected[i], drawn[i]);
        where += line;
      }
    }
    EXPECT_GT(covered, expected.size() / 8) << "the draw covers too little to tell";
    // At least 99.5 % of the pixels within 3 levels per channel.
    EXPECT_LE(off * 200, expected.size()) << off << " pixels off, the worst by " << worst << ":" << where;
    std::printf("[ picture  ] %-48s %zu covered, %zu off by more than 3, worst %d\n", p.name, covered, off, worst);
  }
  // The sun lights one side of the face only: the windings must tell apart for the facing to be checked.
  EXPECT_NE(references[5], references[6]);
}

}  // namespace gl_programs_test
