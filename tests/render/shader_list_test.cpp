#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw2d_fixture.h"
#include "render/kernel/shader_list.h"
#include "render/mesh/mesh_draw.h"
#include "support/capture.h"
#include "support/shader_container.h"
#include "support/temp_dir.h"

namespace {

using hal::gpu::Format;

TEST(SsfFormat, TypeSizeCountAndNormalisedPickTheFormat) {
  const struct {
    char type;
    int32_t size, count;
    bool norm;
    Format expected;
  } cases[] = {
      {'F', 32, 3, false, Format::kR32G32B32Float}, {'F', 32, 4, false, Format::kR32G32B32A32Float},
      {'S', 32, 1, false, Format::kR32Sint},        {'U', 32, 2, false, Format::kR32G32Uint},
      {'F', 32, 1, true, Format::kUnknown},  // no normalised 32-bit
      {'F', 16, 2, false, Format::kR16G16Float},    {'F', 16, 4, true, Format::kUnknown},
      {'S', 16, 1, true, Format::kR16Snorm},        {'U', 16, 4, true, Format::kR16G16B16A16Unorm},
      {'U', 16, 3, false, Format::kUnknown},        // no three-component 16-bit
      {'F', 8, 4, false, Format::kUnknown},         // no 8-bit float
      {'U', 8, 4, true, Format::kR8G8B8A8Unorm},    {'U', 8, 4, false, Format::kR8G8B8A8Uint},
      {'S', 8, 2, true, Format::kR8G8Snorm},        {'X', 32, 1, false, Format::kUnknown},
      {'F', 24, 1, false, Format::kUnknown},        {'F', 32, 5, false, Format::kUnknown},
      {'F', 32, 0, false, Format::kUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SsfElementFormat(c.type, c.size, c.count, c.norm), c.expected)
        << c.type << c.size << "x" << c.count << (c.norm ? "N" : "");
}

TEST(SsfParse, VersionComesFromTheLineAfterTheTag) {
  const struct {
    const char* text;
    int32_t version;
  } cases[] = {{"[INPUT]\r\n", 0}, {"[VERSION]\r\n0100\r\n", 100}, {"[VERSION]\r\n0042\r\n", 42}, {"[VERSION]\r\n", 0},
               {"[VERSION]\r\n1", 1}};
  for (const auto& c : cases) EXPECT_EQ(SsfVersion(c.text, std::strlen(c.text)), c.version) << c.text;
}

TEST(SsfParse, InstanceElementsGoToSlotOneAndSemanticIndicesAreSplitOff) {
  const std::string text =
      "[VERSION]\r\n0100\r\n[INPUT]\r\nF32,3,0,POSITION,PER_VERTEX\r\nF32,4,0,TEXCOORD1,INSTANCE_DATA\r\n";
  SsfElement e[kSsfMaxElements];
  ASSERT_EQ(ParseSsf(text.data(), text.size(), 0, e), 2);
  EXPECT_STREQ(e[0].semantic, "POSITION");
  EXPECT_EQ(e[0].semanticIndex, 0u);
  EXPECT_EQ(e[0].format, Format::kR32G32B32Float);
  EXPECT_EQ(e[0].inputSlot, 0u);
  EXPECT_FALSE(e[0].perInstance);
  EXPECT_STREQ(e[1].semantic, "TEXCOORD");
  EXPECT_EQ(e[1].semanticIndex, 1u);
  EXPECT_EQ(e[1].format, Format::kR32G32B32A32Float);
  EXPECT_EQ(e[1].inputSlot, 1u);
  EXPECT_TRUE(e[1].perInstance);
  EXPECT_EQ(e[1].stepRate, 1u);
  EXPECT_EQ(e[1].offset, kAppendAligned);
}

TEST(SsfParse, MaskedLayoutsCountTheMasksSlotsBelowEachElement) {
  // Version 0: four fields, the semantic fourth.
  const std::string text = "[INPUT]\r\nF32,4,0,POSITION\r\nU8N,4,0,NORMAL\r\nU8N,4,0,COLOR\r\nF32,2,0,TEXCOORD\r\n";
  SsfElement e[kSsfMaxElements];
  ASSERT_EQ(ParseSsf(text.data(), text.size(), kListLayoutMask, e), 4);
  const int32_t slots[4] = {0, 4, 6, 8};
  const uint32_t offsets[4] = {0, 32, 40, 48};  // slots 1, 5 and 7 of the mask count too
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(e[i].attributeSlot, slots[i]) << i;
    EXPECT_EQ(e[i].offset, offsets[i]) << i;
  }
  // Mask 0 appends; a second POSITION takes the next free position slot; an unknown name slot 15.
  const std::string more = "[INPUT]\r\nF32,4,0,POSITION\r\nF32,4,0,POSITION1\r\nF32,4,0,FOG\r\n";
  ASSERT_EQ(ParseSsf(more.data(), more.size(), 0, e), 3);
  EXPECT_EQ(e[1].offset, kAppendAligned);
  ASSERT_EQ(ParseSsf(more.data(), more.size(), 0xFFFF, e), 3);
  EXPECT_EQ(e[1].attributeSlot, 1);
  EXPECT_EQ(e[1].offset, 16u);
  EXPECT_EQ(e[2].attributeSlot, 15);
  EXPECT_EQ(e[2].offset, 16u * 4 + 4 * 4 + 16 * 4 + 4 * 3);
}

TEST(SsfParse, LinesOfTheWrongShapeAreDroppedAndExtraCommasOfVersionZeroLogged) {
  // Versions 1..99 name the semantic in the fifth field; a four-field line is ignored there.
  const std::string v1 = "[VERSION]\r\n0001\r\n[INPUT]\r\nF32,3,0,x,NORMAL\r\nF32,3,0,POSITION\r\n";
  SsfElement e[kSsfMaxElements];
  ASSERT_EQ(ParseSsf(v1.data(), v1.size(), 0, e), 1);
  EXPECT_STREQ(e[0].semantic, "NORMAL");
  // Version 0 with six commas: two messages, the line ignored; an unformattable type dropped.
  const std::string v0 = "[INPUT]\r\nF32,3,0,POSITION,a,b,c\r\nF32,3,0,NORMAL\r\nQ9,3,0,COLOR\r\n";
  int32_t count = 0;
  const std::string log = CaptureStdout([&] { count = ParseSsf(v0.data(), v0.size(), 0, e); });
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(e[0].semantic, "NORMAL");
  size_t messages = 0;
  for (size_t at = log.find("CreateInputLayout ssf file Error."); at != std::string::npos;
       at = log.find("CreateInputLayout ssf file Error.", at + 1))
    ++messages;
  EXPECT_EQ(messages, 2u);
  // The element lines stop at the next section; at most sixteen elements.
  std::string many = "[INPUT]\r\n";
  for (int32_t i = 0; i < 20; ++i) many += "F32,1,0,TEXCOORD\r\n";
  EXPECT_EQ(ParseSsf(many.data(), many.size(), 0, e), kSsfMaxElements);
  const std::string cut = "[INPUT]\r\nF32,1,0,PSIZE\r\n[OTHER]\r\nF32,1,0,PSIZE\r\n";
  EXPECT_EQ(ParseSsf(cut.data(), cut.size(), 0, e), 1);
}

class ShaderListParse : public testing::Test {
 protected:
  int32_t Parse(const std::string& text) { return ParseShaderList(text.data(), text.size(), programs_, files_.get()); }
  ShaderProgramRecord programs_[kShaderPrograms];
  std::unique_ptr<ShaderListFiles> files_ = std::make_unique<ShaderListFiles>();
};

TEST_F(ShaderListParse, ARowFillsRecordNPlusTen) {
  programs_[22].optionBits = 0x100;
  programs_[23].flags[1] = 1;
  Parse("n,v,h,d,g,p\r\n12,a_v.shd,,,,a_p.shd,1,0,0,3,1,0,1\r\n\"13\",\"b_v.shd\",h.shd\n");
  EXPECT_STREQ(files_->names[22][0], "a_v.shd");
  EXPECT_STREQ(files_->names[22][1], "");
  EXPECT_STREQ(files_->names[22][4], "a_p.shd");
  EXPECT_EQ(programs_[22].flags[0], 1);
  EXPECT_EQ(programs_[22].hullControlPoints, 3);
  EXPECT_EQ(programs_[22].optionBits, 0x5);  // bits 0 and 2; the earlier bits are cleared
  // Quotes are stripped; flags not given keep their start values.
  EXPECT_STREQ(files_->names[23][0], "b_v.shd");
  EXPECT_STREQ(files_->names[23][1], "h.shd");
  EXPECT_EQ(programs_[23].flags[1], 1);
}

// Rows outside the table are passed over, and the first one that is no program's row is told.
TEST_F(ShaderListParse, HeaderCommentsAndNumbersOutsideTheTableAreSkipped) {
  EXPECT_EQ(Parse("0,header.shd\n//,x_v.shd\n/1,y_v.shd\n256,z_v.shd\n-1,w_v.shd\n"
                  "255,last_v.shd,,,,,,,,,,,,,,,,,,,,,,,,1,1\nx,a_v.shd\n"),
            4);
  for (int32_t r = 0; r < kShaderPrograms - 1; ++r)
    for (int32_t s = 0; s < 5; ++s) EXPECT_STREQ(files_->names[r][s], "") << r;
  EXPECT_STREQ(files_->names[265][0], "last_v.shd");
  EXPECT_EQ(programs_[265].optionBits, 0x8000);  // cell 25 is bit 15; cell 26 is ignored
}

// The kernel with a "pcshader" folder of small containers.
class ShaderFiles : public Draw2DFixture {
 protected:
  void Write(const std::string& name, const std::vector<ShaderResourceSpec>& resources = {}) {
    dir_.Write("pcshader/" + name, MakeShaderContainer(resources));
  }
  std::string Path(const std::string& name) const { return dir_.Join("pcshader/" + name); }
  TempDir dir_{"ShaderFiles"};
};

TEST_F(ShaderFiles, EntriesAreSharedByNameAndStageAndCounted) {
  Write("basic_v.shd", {{"Globals", 0, 0, 192}, {"Albedo", 2, 0, 0}});
  dir_.Write("pcshader/basic_v.ssf", std::string("[INPUT]\r\nF32,4,0,POSITION\r\n"));
  RenderContext* k = kernel();
  const int32_t a = LoadShader(k, kShaderKindVertex, Path("basic_v.shd").c_str(), 0);
  const int32_t b = LoadShader(k, kShaderKindVertex, Path("BASIC_V.shd").c_str(), 0);
  ASSERT_GE(a, 0);
  EXPECT_EQ(b, a);
  const ShaderListEntry& entry = k->shaders.shaderList[a];
  EXPECT_EQ(entry.refCount, 2);
  EXPECT_STREQ(entry.name, "basic_v.shd");
  EXPECT_NE(entry.inputLayout, nullptr);
  ASSERT_EQ(entry.bindingCount, 2);
  EXPECT_STREQ(entry.bindings[1].name, "Albedo");
  EXPECT_EQ(entry.bindings[1].type, 2);
  const int32_t pixel = LoadShader(k, kShaderKindPixel, Path("basic_v.shd").c_str(), 0);
  EXPECT_NE(pixel, a);
  EXPECT_EQ(k->shaders.shaderList[pixel].inputLayout, nullptr);

  EXPECT_TRUE(ReleaseShader(k, a));
  EXPECT_EQ(k->shaders.shaderList[a].refCount, 1);
  EXPECT_TRUE(ReleaseShader(k, a));
  EXPECT_EQ(k->shaders.shaderList[a].kind, 0);
  EXPECT_FALSE(ReleaseShader(k, a));
  EXPECT_FALSE(ReleaseShader(k, kShaderListCapacity));
  EXPECT_TRUE(ReleaseShader(k, pixel));
  EXPECT_EQ(LoadShader(k, kShaderKindVertex, Path("missing.shd").c_str(), 0), -1);
  EXPECT_EQ(LoadShader(k, 1, Path("basic_v.shd").c_str(), 0), -1);
  EXPECT_EQ(LoadShader(k, 8, Path("basic_v.shd").c_str(), 0), -1);
}

TEST_F(ShaderFiles, TheListLoadsBuiltInAndListedProgramsAndReloads) {
  for (const char* name : {"basic_v.shd", "basic_p.shd", "a_v.shd", "a_p.shd", "a_h.shd"}) Write(name);
  dir_.Write("pcshader/shdlist.csv", std::string("n\r\n12,a_v.shd,a_h.shd,,,a_p.shd,1,0,0,3,1,0,1\r\n"
                                                 "13,a_v.shd,,,,missing_p.shd\r\n"));
  RenderContext* k = kernel();
  LoadShaderListFrom(k, dir_.path().c_str());
  const ShaderProgramRecord& basic = k->shaders.programs[3];
  ASSERT_GE(basic.vertex, 0);
  EXPECT_STREQ(k->shaders.shaderList[basic.vertex].name, "basic_v.shd");
  EXPECT_EQ(k->shaders.programs[1].vertex, -1);  // its files are not there
  const ShaderProgramRecord& listed = k->shaders.programs[22];
  ASSERT_GE(listed.vertex, 0);
  EXPECT_GE(listed.hull, 0);
  EXPECT_GE(listed.pixel, 0);
  EXPECT_EQ(listed.domain, -1);
  EXPECT_EQ(k->shaders.programs[23].vertex, listed.vertex);
  EXPECT_EQ(k->shaders.shaderList[listed.vertex].refCount, 2);
  EXPECT_EQ(k->shaders.programs[23].pixel, -1);
  // Loading again gives the same entries back with the same counts.
  LoadShaderListFrom(k, dir_.path().c_str());
  EXPECT_EQ(k->shaders.shaderList[k->shaders.programs[22].vertex].refCount, 2);
  ReleaseShaderList(k, -1);
  for (int32_t i = 0; i < kShaderListCapacity; ++i) EXPECT_EQ(k->shaders.shaderList[i].kind, 0) << i;
}

// A list, program or layout that is missing, empty or damaged is named in one line with what is
// wrong, and nothing of a damaged program is used.
TEST_F(ShaderFiles, MissingAndDamagedFilesAreNamedAndRefused) {
  const std::vector<uint8_t> program = MakeShaderContainer({{"Globals", 0, 0, 192}});
  auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  const struct {
    const char* name;
    const char* file;  // below pcshader/
    std::optional<std::vector<uint8_t>> bytes;  // none: the file is removed
    std::string why;
  } cases[] = {
      {"list missing", "shdlist.csv", std::nullopt, "not found; only the built-in programs are loaded"},
      {"list empty", "shdlist.csv", bytes(""), "empty file"},
      {"list zeroed", "shdlist.csv", std::vector<uint8_t>(40, 0), "damaged at byte 0 (a zero byte in a text)"},
      {"list garbage", "shdlist.csv", bytes("n\n12,a_v.shd\n\x9c#,a_v.shd\n"), "damaged at line 3"},
      {"program missing", "a_v.shd", std::nullopt, "/pcshader/shdlist.csv names it)"},
      {"program empty", "a_v.shd", bytes(""), "empty file"},
      {"program cut", "a_v.shd", std::vector<uint8_t>(program.begin(), program.end() - 1), "(cut short)"},
      {"program garbage", "a_v.shd", bytes("GARBAGE-GARBAGE-GARBAGE-GARBAGE-GARBAGE"),
       "damaged at byte 0 (no shader container tag)"},
      {"layout garbage", "a_v.ssf", bytes("#&%\r\n"), "no input element in it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("ShaderDamage");
    dir.Write("pcshader/shdlist.csv", std::string("n\r\n12,a_v.shd,,,,a_p.shd\r\n"));
    dir.Write("pcshader/a_v.shd", program);
    dir.Write("pcshader/a_p.shd", program);
    dir.Write("pcshader/a_v.ssf", std::string("[INPUT]\r\nF32,4,0,POSITION\r\n"));
    const std::string path = dir.Join(std::string("pcshader/") + c.file);
    if (c.bytes)
      dir.Write(std::string("pcshader/") + c.file, *c.bytes);
    else
      std::filesystem::remove(path);
    RenderContext* k = kernel();
    const std::string log = CaptureStdout([&] { LoadShaderListFrom(k, dir.path().c_str()); });
    const size_t at = log.find("cannot load " + path + ": ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(c.why, at), std::string::npos) << log;
    if (std::string(c.file) == "a_v.shd") {
      EXPECT_EQ(k->shaders.programs[22].vertex, -1);
    }
    ReleaseShaderList(k, -1);
  }
}

// A layout cut short parses into fewer rows: one without a row its program reads is refused
// and named (drawn with, the model would lose its texture); a whole one, or any layout of a
// program the devices do not know, is taken.
TEST_F(ShaderFiles, ALayoutWithoutARowItsProgramReadsIsRefused) {
  const std::string whole = "[INPUT]\r\nF32,4,0,POSITION\r\nU8N,4,0,COLOR\r\nF32,2,0,TEXCOORD\r\n";
  const struct {
    const char* name;
    const char* creator;
    std::string layout;
    const char* why;  // null: taken
  } cases[] = {
      {"whole", hal::gpu::kMeshShaderCreator, whole, nullptr},
      {"whole, in another order", hal::gpu::kBasic3DShaderCreator,
       "[INPUT]\r\nF32,2,0,TEXCOORD\r\nU8N,4,0,COLOR\r\nF32,3,0,POSITION\r\n", nullptr},
      {"cut in the texture row", hal::gpu::kMeshShaderCreator,
       "[INPUT]\r\nF32,4,0,POSITION\r\nU8N,4,0,COLOR\r\nF32,2,0,TEX", "no row for TEXCOORD, which"},
      {"second texture row only", hal::gpu::kMeshShaderCreator,
       "[INPUT]\r\nF32,4,0,POSITION\r\nU8N,4,0,COLOR\r\nF32,2,0,TEXCOORD1\r\n", "no row for TEXCOORD, which"},
      {"skinned, without its bones", hal::gpu::kSkinnedMeshShaderCreator, whole,
       "no row for BLENDWEIGHT, BLENDINDICES, which"},
      {"a program the devices do not know", "another program", "[INPUT]\r\nF32,4,0,POSITION\r\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("ShaderLayout");
    dir.Write("pcshader/m_v.shd", MakeShaderContainer({{"Matrices", 0, 0, 192}}, c.creator));
    dir.Write("pcshader/m_v.ssf", c.layout);
    RenderContext* k = kernel();
    int32_t index = -1;
    const std::string log = CaptureStdout(
        [&] { index = LoadShader(k, kShaderKindVertex, dir.Join("pcshader/m_v.shd").c_str(), kListLayoutMask); });
    ASSERT_GE(index, 0);
    const size_t at = log.find("cannot load " + dir.Join("pcshader/m_v.ssf") + ": ");
    if (c.why) {
      EXPECT_EQ(k->shaders.shaderList[index].inputLayout, nullptr);
      ASSERT_NE(at, std::string::npos) << log;
      EXPECT_NE(log.find(c.why, at), std::string::npos) << log;
    } else {
      EXPECT_NE(k->shaders.shaderList[index].inputLayout, nullptr);
      EXPECT_EQ(at, std::string::npos) << log;
    }
    ReleaseShader(k, index);
  }
}

TEST_F(ShaderFiles, ProgramObjectsReflectTheirConstantBuffers) {
  Write("fx_v.shd", {{"Matrices", 0, 0, 192}, {"Colors", 0, 2, 32}});
  Write("fx_p.shd", {{"Pixel", 0, 0, 16}});
  RenderContext* k = kernel();
  ShaderProgramObject program{};
  EXPECT_EQ(LoadShaderProgram(&program, k, Path("missing.shd").c_str(), Path("fx_p.shd").c_str()), 0);
  EXPECT_EQ(program.pixel, -1);
  ReleaseShaderProgram(&program, k);
  ASSERT_EQ(LoadShaderProgram(&program, k, Path("fx_v.shd").c_str(), Path("fx_p.shd").c_str()), 1);
  const ConstantLayout* layout = BuildProgramLayout(&program, k);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->counts[0], 3);  // registers 0..2, register 1 without a buffer
  EXPECT_NE(layout->buffers[0][0], nullptr);
  EXPECT_EQ(layout->buffers[0][1], nullptr);
  EXPECT_NE(layout->buffers[0][2], nullptr);
  EXPECT_EQ(layout->counts[1], -1);  // no hull shader
  EXPECT_EQ(layout->counts[4], 1);
  EXPECT_EQ(ReleaseShaderProgram(&program, k), 1);
  EXPECT_EQ(program.vertex, -1);
  EXPECT_EQ(program.layout, nullptr);
}

TEST_F(ShaderFiles, UnusableProgramsFallBackByPalette) {
  Write("m_v.shd");
  dir_.Write("pcshader/shdlist.csv", std::string("n\n20,m_v.shd\n255,m_v.shd\n"));
  RenderContext* k = kernel();
  LoadShaderListFrom(k, dir_.path().c_str());
  k->shaders.programs[30].flags[0] = 1;  // needs a palette
  const struct {
    int32_t program;
    bool palette;
    int32_t expected;
  } cases[] = {{10, true, 10},   {10, false, 18},  {-1, true, 10},   {266, false, 18},  {265, false, 265},
               {30, true, 30},   {30, false, 18},  {31, true, 10},   {256 + 10, true, 10}};
  for (const auto& c : cases)
    EXPECT_EQ(ResolveMeshProgram(k, c.program, c.palette), c.expected) << c.program << " " << c.palette;
}

}  // namespace
