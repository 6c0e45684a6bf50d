// The OpenGL device's GLSL programs: each compiles and links in a headless OpenGL 4.5 core
// context, its uniform blocks and attributes are where the tables say, the block bytes follow the
// reference device's reads and defaults, and one draw per program gives the reference device's
// picture within rounding.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "hal/gpu_gl_programs.h"
#include "support/shader_container.h"

namespace gpu = hal::gpu;
using hal::gpu::detail::GlBlock;
using hal::gpu::detail::GlProgramId;

namespace gl_programs_test {

constexpr int kProgramCount = static_cast<int>(GlProgramId::kCount);

const char* ProgramName(GlProgramId id) {
  static const char* const kNames[] = {"color2d", "texture2d", "copy", "composite", "mesh", "skinned"};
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
    eglTerminate(display);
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
    if (gl_->context == EGL_NO_CONTEXT) GTEST_SKIP() << "no headless OpenGL 4.5 core context: " << gl_->why;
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
  const std::vector<int> expectedInputs[kProgramCount] = {{0, 1}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2},
                                                          {0, 1, 2, 3, 4}};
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
      {FixedProgram::kNone, static_cast<KnownShader>(99), false, GlProgramId::kCount},
  };
  for (const auto& c : cases) {
    GlProgramId id = GlProgramId::kCount;
    EXPECT_EQ(hal::gpu::detail::GlProgramOf(c.fixed, c.known, &id), c.draws)
        << static_cast<int>(c.fixed) << " " << static_cast<int>(c.known);
    if (c.draws) EXPECT_EQ(id, c.id) << static_cast<int>(c.fixed) << " " << static_cast<int>(c.known);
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
      {"3D switches: none", GlProgramId::kMesh, ps, 0, nullptr, 0, {0, 0, 0, 0}},
      {"3D switches: short", GlProgramId::kMesh, ps, 0, &three, 8, {0.5f, 1, 0, 0}},
      {"3D switches: full", GlProgramId::kSkinnedMesh, ps, 0, &three, 12, {0.5f, 1, 1, 0}},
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

}  // namespace gl_programs_test
