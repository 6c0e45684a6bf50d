// The menus' drawing as a picture: the fourteen window styles at three sizes, a plate with its
// caption, gauges and a text cue drawn from a system sheet whose cells can be told apart, on the
// reference device compared with the stored picture (VELMARCH_WRITE_PICTURES=1 writes it anew),
// and on the OpenGL device compared with the reference device's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_context.h"
#include "hal/gpu.h"
#include "hal/image.h"
#include "libmisc/filesystem.h"
#include "menu9/draw_prims.h"
#include "menu9/draw_widgets.h"
#include "menu9/menu9_area.h"
#include "menu9/menu_text.h"
#include "menu9/windows.h"
#include "render/draw2d_fixture.h"
#include "render/kernel/shader_list.h"
#include "render/render_area.h"
#include "render/text/font_renderer.h"
#include "support/bare_menu9_system.h"
#include "support/capture.h"
#include "support/gl_required.h"
#include "support/kernel_harness.h"
#include "support/picture_parity.h"
#include "support/temp_dir.h"
#include "writers/itf_writer.h"
#include "writers/itp_writer.h"
#include "menu9/dialogs.h"
#include "libmisc/libmisc_area.h"
#include "rsf_fixture.h"
#include "game/game_scene.h"
#include "game/scene_start.h"
#include "menu9/rsf_menu.h"

// Named, so that the test files of one unity batch keep their helpers apart.
namespace menu9_picture {

namespace gpu = hal::gpu;

// Half the virtual screen: the menus' projection maps their 1920 x 1080 onto any target.
constexpr uint32_t kW = 960, kH = 540;
const std::string kStored = std::string(VELMARCH_SOURCE_DIR) + "/tests/data/menu9/menu9_drawing.png";
const std::string kDialogStored = std::string(VELMARCH_SOURCE_DIR) + "/tests/data/menu9/menu9_yesno_dialog.png";

// Printable ASCII 3/8 of the glyph size wide, as the render tests' font.
itf::Bytes PictureFont() {
  std::vector<itf::Glyph> glyphs;
  for (uint32_t c = 0x20; c < 0x7F; ++c) glyphs.push_back(itf::Solid(c, 4, 10, 3, 1, 5));
  glyphs.push_back(itf::Solid(kFontFallbackCode, 12, 12, 2, 2, 14));
  return itf::Font(glyphs, 16);
}

// The 512 x 1024 system sheet: a red ramp across, a green ramp down and an 8-texel checker in
// blue, so that every cell a builder cuts shows where it came from and which way up it is.
std::vector<uint32_t> SheetTexels() {
  std::vector<uint32_t> t(512u * 1024u);
  for (uint32_t y = 0; y < 1024; ++y)
    for (uint32_t x = 0; x < 512; ++x) {
      const auto r = static_cast<uint8_t>(x / 2);
      const auto g = static_cast<uint8_t>(y / 4);
      const uint8_t b = ((x / 8 + y / 8) % 2) ? 220 : 40;
      t[y * 512 + x] = Rgba(r, g, b, 255);
    }
  return t;
}

// A kernel on one device with the sheet and a font, and the menus bound to them.
class PictureRig {
 public:
  explicit PictureRig(gpu::Backend backend)
      : mgr_(std::make_unique<CTexMgr_Y>()), harness_(Options(mgr_.get())) {
    ResetRenderArea();
    GetSettings().anisotropic = 0;
    gpu::DefaultDeviceOptions().backend = backend;
  }
  ~PictureRig() {
    ResetMenu9Area();
    if (fontReady_) ReleaseFontRenderer(&font_);
    harness_.Stop();
    if (startedFiles_) FileSystemEnd();
    ResetRenderArea();
  }
  PictureRig(const PictureRig&) = delete;
  PictureRig& operator=(const PictureRig&) = delete;

  bool Start() {
    if (!FileSystemStarted()) {
      CaptureStdout([] { FileSystemStart(); });
      startedFiles_ = true;
    }
    if (harness_.Start() != 1) return false;
    // The demo data's programs, as the game loads them: the menus' vertex list is drawn by the
    // renderer's custom-buffer program.
    LoadShaderListFrom(kernel(), VELMARCH_DEMO_DIR);
    InitFontRenderer(&font_, kernel(), nullptr, nullptr);
    fontReady_ = true;
    const int32_t index = LoadFont(&font_, dir_.Write("font.itf", PictureFont()).c_str());
    if (index < 0) return false;
    font_.currentFont = index;
    SetFontSpacing(&font_, index, 0);
    std::vector<uint32_t> texels = SheetTexels();
    std::vector<uint8_t> colour(texels.size() * 3), alpha(texels.size() * 3);
    for (size_t p = 0; p < texels.size(); ++p) {
      colour[p * 3 + 0] = static_cast<uint8_t>(texels[p] >> 16);
      colour[p * 3 + 1] = static_cast<uint8_t>(texels[p] >> 8);
      colour[p * 3 + 2] = static_cast<uint8_t>(texels[p]);
      alpha[p * 3] = static_cast<uint8_t>(texels[p] >> 24);
    }
    sheet_ = CreateTex(mgr_.get(), "ui_win", 512, 1024, colour.data(), alpha.data(), 0);
    if (sheet_ < 0) return false;
    ResetMenu9Area();
    context_.kernel = kernel();
    context_.textures = mgr_.get();
    context_.font = &font_;
    GetMenu9Area().game = &context_;
    system_.MakeCurrent();
    system_.SetSheet(sheet_);
    return true;
  }

  // The sheet also as the file "system/ui_win.itp" of a data folder of its own, for the widgets
  // that load their sheet by name.
  bool UseSheetFile() {
    std::vector<uint32_t> texels = SheetTexels();
    itp::Bytes linear(texels.size() * 4);
    for (size_t p = 0; p < texels.size(); ++p)
      for (int32_t b = 0; b < 4; ++b) linear[p * 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(texels[p] >> (8 * b));
    itp::Options o;
    o.width = 512;
    o.height = 1024;
    dir_.Write("data/system/ui_win.itp", itp::Write(o, {linear}));
    PathState* paths = &kernel()->paths;
    SysLockGuard guard(&paths->kernelLock);
    std::snprintf(paths->baseFolder, sizeof paths->baseFolder, "%s", dir_.path().c_str());
    std::snprintf(paths->dataFolder, sizeof paths->dataFolder, "%s/data", dir_.path().c_str());
    return true;
  }
  std::function<void()> pieces;  // in place of the drawing pieces when set
  int32_t sheet() const { return sheet_; }

  // One frame of every piece; the presented picture as 0xAABBGGRR words, alpha set.
  std::vector<uint32_t> Draw() {
    RenderContext* k = kernel();
    MessagePump(k);
    SetState(k, SS_DMA_SET, 0, 0);
    if (pieces) pieces();
    else DrawPieces();
    SetState(k, SS_DMA_START, 0, 0);
    SetState(k, 34, 0, 0);
    EndFrame(k);
    gpu::Texture2D* back = nullptr;
    k->gpu.screen.swapChain->GetBuffer(0, &back);
    k->gpu.device->ReadBackTexture(back);
    std::vector<uint32_t> out(size_t{kW} * kH);
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) out[size_t{y} * kW + x] = KernelHarness::Pixel(back, x, y) | 0xFF000000u;
    back->Release();
    return out;
  }

 private:
  static KernelHarness::Options Options(CTexMgr* mgr) {
    KernelHarness::Options o = KernelHarness::WithTexMgr(mgr);
    o.width = kW;
    o.height = kH;
    return o;
  }
  RenderContext* kernel() const { return harness_.kernel(); }

  void DrawPieces() {
    Menu9Vertex v[216];
    // Each style at 20 x 20 (under most borders), 120 x 80 and 240 x 150, seven to a row.
    const float sizes[3][2] = {{20, 20}, {120, 80}, {240, 150}};
    for (int32_t s = 0; s < kMenu9WindowStyles; ++s) {
      Menu9WindowStyle style;
      Menu9GetWindowStyle(&style, s);
      const float x = 20.0f + static_cast<float>(s % 7) * 270.0f;
      const float y = 20.0f + static_cast<float>(s / 7) * 300.0f;
      const float at[3][2] = {{x, y}, {x + 40, y}, {x, y + 100}};
      for (int32_t i = 0; i < 3; ++i) {
        const int32_t n = Menu9BuildWindow(v, &style, at[i][0], at[i][1], sizes[i][0], sizes[i][1], nullptr);
        Menu9DrawQuad(sheet_, v, n, sizeof v, style.colour, nullptr);
      }
    }
    const float tint[4] = {1.0f, 0.9f, 0.8f, 1.0f};
    Menu9DrawPlate(40, 640, 400, 64, "Plate", tint);
    Menu9DrawPlate(480, 640, 200, 64, "Narrow", nullptr);
    const float gauges[3] = {0.25f, 0.6f, 1.0f};
    for (int32_t kind = 0; kind < 3; ++kind) {
      const int32_t n = Menu9DrawGauge(v, kind, 760, 650 + 30.0f * kind, 300, 16, gauges[kind], nullptr);
      Menu9DrawQuad(sheet_, v, n, sizeof v, nullptr, nullptr);
    }
    Menu9TextCue cue;
    cue.x = 1160;
    cue.y = 640;
    cue.width = 600;
    cue.text = "A cue\nin two lines";
    cue.fontSize = 32;
    cue.lineHeight = 44;
    cue.alignment = 1;
    cue.shadowX = 3;
    cue.shadowY = 3;
    cue.colour[1] = 0.8f;
    Menu9DrawTextCue(&cue);
  }

  TempDir dir_{"Menu9Picture"};
  std::unique_ptr<CTexMgr_Y> mgr_;
  KernelHarness harness_;
  FontRenderer font_;
  GameContext context_{};
  int32_t sheet_ = -1;
  BareMenu9System system_;
  bool fontReady_ = false;
  bool startedFiles_ = false;
};

std::vector<uint32_t> DrawOn(gpu::Backend backend, bool* made) {
  PictureRig rig(backend);
  *made = rig.Start();
  return *made ? rig.Draw() : std::vector<uint32_t>{};
}

bool OpenGLAvailable(std::string* why) {
  gpu::ResetDefaultDeviceOptions();
  gpu::DefaultDeviceOptions().backend = gpu::Backend::kOpenGL;
  gpu::Device* device = nullptr;
  gpu::Context* context = nullptr;
  const bool made = gpu::CreateDevice(gpu::FeatureLevel::k11_0, &device, nullptr, &context) == gpu::kOk;
  *why = gpu::LastDeviceError();
  if (context) context->Release();
  if (device) device->Release();
  gpu::ResetDefaultDeviceOptions();
  return made;
}

// The stored picture holds ARGB words; the devices' pixels are 0xAABBGGRR.
std::vector<uint32_t> AsDevicePixels(const std::vector<uint32_t>& argb) {
  std::vector<uint32_t> out(argb.size());
  for (size_t p = 0; p < argb.size(); ++p) {
    const uint32_t s = argb[p];
    out[p] = (s >> 16 & 0xFF) | (s & 0xFF00) | (s & 0xFF) << 16 | 0xFF000000u;
  }
  return out;
}

TEST(Menu9Picture, ReferenceDeviceDrawsTheStoredPicture) {
  bool made = false;
  const std::vector<uint32_t> got = DrawOn(gpu::Backend::kReference, &made);
  ASSERT_TRUE(made);
  const char* write = std::getenv("VELMARCH_WRITE_PICTURES");
  if (write && write[0] == '1') {
    ASSERT_EQ(hal::image::WritePngFile(kStored.c_str(), reinterpret_cast<const uint8_t*>(got.data()), kW, kH, kW * 4),
              hal::image::Status::kOk);
  }
  hal::image::Picture stored;
  ASSERT_EQ(hal::image::DecodePngFile(kStored.c_str(), 4096, &stored), hal::image::Status::kOk) << kStored;
  ASSERT_EQ(stored.width, static_cast<int32_t>(kW));
  ASSERT_EQ(stored.height, static_cast<int32_t>(kH));
  const parity::Report report = parity::Compare(got, AsDevicePixels(stored.argb), kW, kH, 3);
  EXPECT_TRUE(report.Holds()) << parity::Describe(report);
  // Every piece drew: more than a quarter of the picture is lit.
  int64_t lit = 0;
  for (uint32_t p : got) lit += (p & 0xFFFFFFu) != 0;
  EXPECT_GT(lit, int64_t{kW} * kH / 4);
}

TEST(Menu9Picture, OpenGLDeviceDrawsTheReferencePicture) {
  std::string why;
  if (!OpenGLAvailable(&why)) VELMARCH_SKIP_WITHOUT_GL(why);
  bool made = false;
  const std::vector<uint32_t> want = DrawOn(gpu::Backend::kReference, &made);
  ASSERT_TRUE(made);
  const std::vector<uint32_t> got = DrawOn(gpu::Backend::kOpenGL, &made);
  ASSERT_TRUE(made);
  const parity::Report report = parity::Compare(got, want, kW, kH, 3);
  EXPECT_TRUE(report.Holds()) << parity::Describe(report);
}

// A tree made outside a menu system: the system's sweep would free it, node by node.
void DeleteTree(CMenu9BaseNode* node) {
  while (CMenu9BaseNode* child = node->firstChild) {
    Menu9Unlink(child);
    DeleteTree(child);
  }
  delete node;
}

// The yes/no dialog over a dimmed frame: the frame is the sheet stretched over the screen, the
// dialog (question window, choice window with its arrow, half-black shade) is drawn from the
// same sheet loaded by name, on the reference device against the stored picture.
TEST(Menu9Picture, TheYesNoDialogOverADimmedFrame) {
  PictureRig rig(gpu::Backend::kReference);
  ASSERT_TRUE(rig.Start());
  ASSERT_TRUE(rig.UseSheetFile());
  const char** literal = GetLibmiscArea().literalTexts;
  const char* kept[2] = {literal[kMenu9TextYes], literal[kMenu9TextNo]};
  literal[kMenu9TextYes] = "Yes";
  literal[kMenu9TextNo] = "No";
  auto* dialog = new CMenu9YesNoNull();
  Menu9DialogSetQuestion(dialog, "Leave the field?");
  dialog->backdropColour[3] = 0.5f;
  dialog->defaultRow = 1;
  dialog->OpenTree(true, true, false, 0);
  for (int32_t i = 0; i < 12; ++i) dialog->UpdateTree(1.0f, 0);
  literal[kMenu9TextYes] = kept[0];
  literal[kMenu9TextNo] = kept[1];
  ASSERT_NE(dialog->choiceWindow, nullptr);
  ASSERT_GE(dialog->choiceWindow->texture, 0) << "the window sheet did not load by name";
  rig.pieces = [dialog] {
    Menu9Vertex v[6];
    Menu9BuildQuad(v, 0, 0, 1920, 1080, 0, 0, 0, 0, 1, 1, nullptr);
    Menu9DrawQuad(dialog->choiceWindow->texture, v, 6, sizeof v, nullptr, nullptr);
    dialog->DrawTree(1.0f, true);
  };
  const std::vector<uint32_t> got = rig.Draw();
  DeleteTree(dialog);
  const char* write = std::getenv("VELMARCH_WRITE_PICTURES");
  if (write && write[0] == '1') {
    ASSERT_EQ(hal::image::WritePngFile(kDialogStored.c_str(), reinterpret_cast<const uint8_t*>(got.data()), kW, kH,
                                       kW * 4),
              hal::image::Status::kOk);
  }
  hal::image::Picture stored;
  ASSERT_EQ(hal::image::DecodePngFile(kDialogStored.c_str(), 4096, &stored), hal::image::Status::kOk) << kDialogStored;
  const parity::Report report = parity::Compare(got, AsDevicePixels(stored.argb), kW, kH, 3);
  EXPECT_TRUE(report.Holds()) << parity::Describe(report);
  // The shade halves the frame away from the dialog: a corner pixel is darker than the sheet's.
  const uint32_t corner = got[size_t{5} * kW + 5];
  EXPECT_LT(corner & 0xFF, 0x40u);
}

// The sheet's slot and size for the UI scene's textures (the runtime's loaders are plain functions).
int32_t gSceneSheet = -1;

void SceneTextures(RsfRuntime* runtime) {
  runtime->loadTexture = [](const char*) { return gSceneSheet; };
  runtime->textureWidth = [](int32_t) { return 512; };
  runtime->textureHeight = [](int32_t) { return 1024; };
}

// A whole-sheet image of the UI scene at (x, y), w x h, opaque, colour multiplier (r, g, b).
RsbWriter::Element SceneImage(float x, float y, float w, float h, float r = 1, float g = 1, float b = 1) {
  RsbWriter::Element e;
  e.kind = 1;
  e.resource = 1;
  e.Float(0, x).Float(1, y).Float(9, 1).Float(10, 1).Float(11, 1);
  e.Float(12, r).Float(13, g).Float(14, b).Float(15, 1).Float(22, 1).Float(23, 1).Float(24, w).Float(25, h);
  e.Int(46, 0).Int(47, 0);
  return e;
}

// Red, green and blue of a device pixel (0xAABBGGRR).
struct Rgb {
  uint32_t r, g, b;
};
Rgb At(const std::vector<uint32_t>& px, int32_t x, int32_t y) {  // x, y in the 1920 x 1080 screen
  const uint32_t p = px[size_t(y / 2) * kW + size_t(x / 2)];
  return {p & 0xFF, p >> 8 & 0xFF, p >> 16 & 0xFF};
}

// A UI scene drawn by its player on the reference device: the sheet's image where the scene puts
// it and black around; a red-only image whose draw-order key puts it after the green-only image
// over it; an image straddling its clip window's top cut at the window.
TEST(Menu9Picture, AUiSceneDrawsItsImagesOnTheReferenceDevice) {
  PictureRig rig(gpu::Backend::kReference);
  ASSERT_TRUE(rig.Start());
  gSceneSheet = rig.sheet();
  RsbWriter w;
  w.resources.push_back({kRsfTexture, 0, 1});
  RsbWriter::Element red = SceneImage(800, 100, 400, 300, 1, 0, 0);
  red.Int(46, 1);  // drawn after element 1
  RsbWriter::Element clipped = SceneImage(1400, 100, 400, 300);
  clipped.Float(42, 250).Float(43, 600);
  w.elements = {red, SceneImage(800, 100, 400, 300, 0, 1, 0), SceneImage(100, 100, 400, 300), clipped};
  w.timelines[0].length = 100;
  w.timelines[0].keep = 1;
  Played scene(w, SceneTextures);
  ASSERT_NE(scene.player.top, nullptr);
  scene.Update();
  rig.pieces = [&scene] { scene.player.Draw(); };
  const std::vector<uint32_t> got = rig.Draw();
  gSceneSheet = -1;

  // The plain image shows the sheet: its red ramp grows to the right, its green ramp downwards.
  const Rgb left = At(got, 140, 150), right = At(got, 460, 150), low = At(got, 140, 380);
  EXPECT_GT(left.r + left.g + left.b, 40u);
  EXPECT_GT(right.r, left.r + 100);
  EXPECT_GT(low.g, left.g + 100);
  for (const auto& [x, y] : {std::pair{60, 60}, std::pair{600, 250}, std::pair{300, 700}}) {
    const Rgb c = At(got, x, y);
    EXPECT_EQ(c.r + c.g + c.b, 0u) << x << "," << y;
  }
  // The red-only image lies over the green-only one: no green where both stand.
  for (const auto& [x, y] : {std::pair{1100, 150}, std::pair{1150, 350}}) {
    const Rgb c = At(got, x, y);
    EXPECT_GT(c.r, 100u) << x << "," << y;
    EXPECT_EQ(c.g, 0u) << x << "," << y;
  }
  // Above the clip window's top nothing, below it the image.
  const Rgb above = At(got, 1700, 200), below = At(got, 1700, 300);
  EXPECT_EQ(above.r + above.g + above.b, 0u);
  EXPECT_GT(below.r, 100u);
}

// Render to texture on the reference device: an image drawn only into render target 0, shown
// by a quarter-size image of the target; the image itself is not in the main pass.
void SceneWithTargets(RsfRuntime* runtime) {
  // The game's sizes of textures and targets; the scene's texture is the sheet.
  RsfBindGameHooks(runtime);
  runtime->loadTexture = [](const char*) { return gSceneSheet; };
  runtime->flags |= kRsfFlagRenderToTexture | kRsfFlagWantTarget0;
}

std::vector<uint32_t> DrawTargetScene(PictureRig& rig, std::vector<RsbWriter::Element> elements,
                                      void (*setUp)(RsfRuntime*)) {
  gSceneSheet = rig.sheet();
  RsbWriter w;
  w.resources.push_back({kRsfTexture, 0, 1});
  w.elements = std::move(elements);
  w.timelines[0].length = 100;
  w.timelines[0].keep = 1;
  Played scene(w, setUp);
  EXPECT_NE(scene.player.top, nullptr);
  scene.Update();
  rig.pieces = [&scene] { scene.player.Draw(); };
  std::vector<uint32_t> got = rig.Draw();
  gSceneSheet = -1;
  RsfReleaseTargets();
  return got;
}

TEST(Menu9Picture, AUiSceneDrawsIntoItsRenderTargetAndShowsIt) {
  PictureRig rig(gpu::Backend::kReference);
  ASSERT_TRUE(rig.Start());
  RsbWriter::Element inTarget = SceneImage(300, 300, 400, 300);
  inTarget.Int(47, 0x100000);
  RsbWriter::Element shows = SceneImage(1000, 700, 480, 270);
  shows.Int(47, 0x800000);
  const std::vector<uint32_t> got = DrawTargetScene(rig, {inTarget, shows}, SceneWithTargets);
  // The target's image at a quarter: x 1075-1175, y 775-850; the rest of the target is clear.
  for (const auto& [x, y] : {std::pair{1100, 800}, std::pair{1160, 840}}) {
    const Rgb c = At(got, x, y);
    EXPECT_GT(c.r + c.g + c.b, 60u) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{1030, 720}, std::pair{1400, 900}, std::pair{500, 450}}) {
    const Rgb c = At(got, x, y);
    EXPECT_EQ(c.r + c.g + c.b, 0u) << x << "," << y;
  }
}

// A folded picture of one unturned panel on the reference device covers its rectangle (x 474 to
// 1856, y 60 to 1016) with the texture under it; the sheet stands in for the target.
TEST(Menu9Picture, AnUnfoldedPictureCoversItsRectangle) {
  PictureRig rig(gpu::Backend::kReference);
  ASSERT_TRUE(rig.Start());
  RsbWriter::Element folded;
  folded.kind = 7;
  folded.Float(9, 1).Float(10, 1).Float(11, 1).Float(15, 1).Float(20, 0).Int(21, 0).Float(22, 0).Float(23, 0);
  folded.Int(46, 0).Int(47, 0);
  const std::vector<uint32_t> got = DrawTargetScene(rig, {folded}, [](RsfRuntime* runtime) {
    SceneWithTargets(runtime);
    runtime->targetTexture = [](int32_t) { return gSceneSheet; };
  });
  for (const auto& [x, y] : {std::pair{560, 400}, std::pair{1800, 980}, std::pair{1200, 100}}) {
    const Rgb c = At(got, x, y);
    EXPECT_GT(c.r + c.g + c.b, 30u) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{440, 400}, std::pair{1200, 40}, std::pair{1890, 500}}) {
    const Rgb c = At(got, x, y);
    EXPECT_EQ(c.r + c.g + c.b, 0u) << x << "," << y;
  }
}

// A folded picture of the real render target: the image drawn into target 0 shows through the
// unturned panel where the plain image of the target shows it, and the target's clear parts
// stay clear.
TEST(Menu9Picture, AFoldedPictureShowsWhatWasDrawnIntoTheTarget) {
  PictureRig rig(gpu::Backend::kReference);
  ASSERT_TRUE(rig.Start());
  RsbWriter::Element inTarget = SceneImage(900, 400, 600, 400);
  inTarget.Int(47, 0x100000);
  RsbWriter::Element folded;
  folded.kind = 7;
  folded.Float(9, 1).Float(10, 1).Float(11, 1).Float(15, 1).Float(20, 0).Int(21, 0).Float(22, 0).Float(23, 0);
  folded.Int(46, 0).Int(47, 0);
  const std::vector<uint32_t> got = DrawTargetScene(rig, {inTarget, folded}, SceneWithTargets);
  // Screen point (x, y) of the panel shows the target's texel (x, y).
  for (const auto& [x, y] : {std::pair{950, 450}, std::pair{1400, 700}}) {
    const Rgb c = At(got, x, y);
    EXPECT_GT(c.r + c.g + c.b, 30u) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{700, 300}, std::pair{1700, 950}}) {
    const Rgb c = At(got, x, y);
    EXPECT_EQ(c.r + c.g + c.b, 0u) << x << "," << y;
  }
}

// A scene menu over a frame of the sheet: it captures that frame when it opens and draws it
// behind its scene, the blur rising by 2.5 a drawn frame to 12 and falling again under the
// manager's blur-out flag; closing it gives the captured texture back.
TEST(Menu9Picture, ASceneMenuDrawsTheScreenBehindItAndGivesItBack) {
  PictureRig rig(gpu::Backend::kReference);
  ASSERT_TRUE(rig.Start());
  const int32_t sheet = rig.sheet();
  rig.pieces = [sheet] {
    Menu9Vertex v[6];
    Menu9BuildQuad(v, 0, 0, 1920, 1080, 0, 0, 0, 0, 1, 1, nullptr);
    Menu9DrawQuad(sheet, v, 6, sizeof v, nullptr, nullptr);
  };
  rig.Draw();
  TempDir dir{"rsfbackground"};
  RsbWriter w;  // nothing drawn, a timeline that outlasts the test
  w.timelines[0].length = 1000;
  dir.Write("menu/empty.rsb", w.Build());
  InstallRsfMenuHooks();
  const RsfNameEntry rows[] = {{"FLA/MENU/MGALLERY", "menu/empty.rsb"}};
  RsfRuntime* runtime = RsfRuntimeCreate(rows, 1);
  std::snprintf(runtime->dataFolder, sizeof runtime->dataFolder, "%s", dir.path().c_str());
  RsfSetRuntime(runtime);
  runtime->context.step = 1.0f;
  auto scene = std::make_unique<GameScene>();
  scene->menuType = 14;
  ASSERT_EQ(RsfOpenMenu(scene.get(), nullptr), 0);
  auto* menu = static_cast<RsfMenu*>(scene->menuHandle);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->player, nullptr);
  ASSERT_EQ(menu->picturePresent, 1);
  const int32_t slot = menu->captureSlot;
  ASSERT_GE(slot, 0);
  CTexMgr* textures = GetMenu9Area().game->textures;
  EXPECT_EQ(TexSlotRefCount(textures, slot), 1);

  std::vector<float> levels;
  std::vector<uint32_t> got;
  rig.pieces = [&] {
    RsfMenuUpdate(menu);
    RsfDrawBackground(menu);
    levels.push_back(menu->blurLevel);
  };
  for (int32_t f = 0; f < 6; ++f) got = rig.Draw();
  GetRsfMenuArea().manager.flags |= kRsfManagerBlurOut;
  for (int32_t f = 0; f < 2; ++f) rig.Draw();
  GetRsfMenuArea().manager.flags &= ~kRsfManagerBlurOut;
  EXPECT_EQ(levels, (std::vector<float>{2.5f, 5.0f, 7.5f, 10.0f, 12.0f, 12.0f, 9.5f, 7.0f}));
  // The captured sheet stands behind, blurred: its red ramp still rises to the right.
  const Rgb left = At(got, 200, 540), right = At(got, 1700, 540);
  EXPECT_GT(right.r, left.r + 100);

  // Frames that no longer draw it, so its release does not meet a frame in flight.
  rig.pieces = [] {};
  rig.Draw();
  rig.Draw();
  CloseSceneMenu(scene.get());
  EXPECT_EQ(scene->menuHandle, nullptr);
  EXPECT_LE(TexSlotRefCount(textures, slot), 0);
  RsfSetRuntime(nullptr);
}

}  // namespace menu9_picture
