// demosheet DATA RECIPE OUT.png
// A contact sheet of the demo data folder DATA: every picture of the recipe loaded by name
// through the texture manager (the system pictures from the mounted subast99.xai), each in a
// grid cell with its name, and one line of text, all in the demo font, drawn on the reference
// device and saved as PNG.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/pictures.h"
#include "common/sheet.h"
#include "common/usage.h"
#include "hal/gpu.h"
#include "libmisc/asset.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "platform/settings.h"
#include "render/draw2d/tex_draw.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/kernel/render_state.h"
#include "render/kernel/shader_list.h"
#include "render/text/font_renderer.h"
#include "render/texture/tex_mgr.h"

namespace {

// The shader programs come from the data folder, as the game's come from its own folder.
std::string g_dataFolder;  // tool-only: what the kernel's list hook reads
void LoadDataShaderList(RenderContext* kernel) { LoadShaderListFrom(kernel, g_dataFolder.c_str()); }

void SetFolders(RenderContext* kernel, const std::string& base, const std::string& data) {
  PathState* paths = &kernel->paths;
  SysLockGuard guard(&paths->kernelLock);
  std::snprintf(paths->baseFolder, sizeof(paths->baseFolder), "%s", base.c_str());
  std::snprintf(paths->dataFolder, sizeof(paths->dataFolder), "%s", data.c_str());
}

// 0 when the sheet was written.
int Draw(RenderContext* kernel, CTexMgr_Y* mgr, const std::string& data, const std::vector<pictures::Spec>& specs,
         const char* out) {
  std::vector<int32_t> ids;
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (const pictures::Spec& spec : specs) {
    // The screen-shot logos are found in the base folder by their key.
    const bool png = spec.form == pictures::Form::Png;
    SetFolders(kernel, png ? data + "/savefile" : data, data);
    const int32_t id = mgr->LoadTexFile(spec.name.c_str(), 0, 0);
    if (id < 0) {
      std::fprintf(stderr, "demosheet: %s does not load\n", spec.name.c_str());
      return 1;
    }
    ids.push_back(id);
    sizes.emplace_back(spec.width, spec.height);
  }
  SetFolders(kernel, data, data);
  const std::vector<sheet::Cell> cells = sheet::Layout(sizes);
  if (cells.size() != specs.size()) {
    std::fprintf(stderr, "demosheet: more pictures than the sheet has cells\n");
    return 1;
  }

  FontRenderer font;
  if (!InitFontRenderer(&font, kernel, (data + "/system/fontdat/sjisutf8.dat").c_str(),
                        (data + "/system/fontdat/utf8sjis.dat").c_str()))
    std::fprintf(stderr, "demosheet: the dictionaries of %s/system/fontdat do not load\n", data.c_str());
  font.currentFont = LoadFont(&font, (data + "/system/fontdat/font.itf").c_str());
  int result = 1;
  if (font.currentFont < 0) {
    std::fprintf(stderr, "demosheet: %s/system/fontdat/font.itf does not load\n", data.c_str());
  } else if (MessagePump(kernel)) {
    SetState(kernel, SS_DMA_SET, 0, 0);
    SetState(kernel, kStateClear, static_cast<int32_t>(0xFF000000u | sheet::kBackground), 0);
    SetState(kernel, kStateFilter, 0, 0);
    SetState(kernel, kStateAddressing, 2, 0);
    // Pictures opaque, so each shows its colour whatever its alpha; text blended.
    SetState(kernel, kStateBlend, 4, 0);
    for (size_t i = 0; i < cells.size(); ++i) {
      const sheet::Cell& c = cells[i];
      DrawSprite2D(mgr, ids[i], c.x0, c.y0, c.x1, c.y1, 0, 0, 1, 1, 0, 1, 0, 0xFFFFFF, 0);
    }
    SetState(kernel, kStateBlend, 0, 0);
    for (size_t i = 0; i < cells.size(); ++i) {
      const std::string& name = specs[i].name;
      DrawFontText(&font, cells[i].labelX, cells[i].labelY, name.substr(name.find('/') + 1).c_str(), sheet::kTextColour,
                   0, 1.0f, sheet::kLabelSize, 1.0f, 0.0f, nullptr);
    }
    DrawFontText(&font, sheet::kTextX, sheet::kTextY, sheet::kText, sheet::kTextColour, 0, 1.0f, sheet::kTextSize, 1.0f,
                 0.0f, nullptr);
    SetState(kernel, SS_DMA_START, 0, 0);
    SetState(kernel, 34, 0, 0);
    EndFrame(kernel);
    FlushDrawCommands(kernel);
    if (kernel->gpu.screen.swapChain && kernel->gpu.screen.swapChain->SaveBackBufferPng(out) == hal::gpu::kOk)
      result = 0;
    else
      std::fprintf(stderr, "demosheet: cannot write %s\n", out);
  } else {
    std::fprintf(stderr, "demosheet: no frame could be drawn\n");
  }
  ReleaseFontRenderer(&font);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const tools::Usage usage{"demosheet", "usage: demosheet DATA RECIPE OUT.png",
                           "Draws a contact sheet of the pictures of the recipe, loaded from the data folder "
                           "DATA, as PNG."};
  if (tools::UsageHelpAsked(argc, argv, usage)) return 0;
  if (argc != 4) {
    std::fprintf(stderr, "%s\n", usage.line);
    return 2;
  }
  if (tools::UsageRefusesPaths(usage, {argv[1], argv[2], argv[3]})) return 2;
  const std::string data = argv[1];
  std::string text, error;
  std::vector<pictures::Spec> specs;
  if (!tools::ReadFile(argv[2], &text)) {
    std::fprintf(stderr, "demosheet: cannot read %s\n", argv[2]);
    return 1;
  }
  if (!pictures::ParseRecipe(text, &specs, &error)) {
    std::fprintf(stderr, "demosheet: %s: %s\n", argv[2], error.c_str());
    return 1;
  }

  Settings& settings = GetSettings();
  settings.screenMode = 2;
  SettingsWorkArea(settings, sheet::kWidth, sheet::kHeight);
  settings.samplingRate = 1.0f;

  AssetManagerInstall();
  FileSystemStart();
  auto mgr = std::make_unique<CTexMgr_Y>();
  auto* kernel = static_cast<RenderContext*>(MemAlloc(sizeof(RenderContext)));
  int result = 1;
  if (kernel) {
    ConstructRenderContext(kernel);
    static KernelServices services = *TexMgrServices();
    services.loadShaderList = LoadDataShaderList;
    g_dataFolder = data;
    kernel->services = &services;
    if (CreateDeviceAndWindow(kernel, mgr.get(), 0) == 1) {
      // The archive as the boot mounts it: the data folder as its prefix, then into memory.
      const int32_t archive = AssetMount((data + "/subast99.xai").c_str(), data.c_str(), true, true);
      if (!archive)
        std::fprintf(stderr, "demosheet: %s/subast99.xai does not mount\n", data.c_str());
      else if (!AssetLoadToMemory(archive, true))
        AssetCloseFile(archive);
      result = Draw(kernel, mgr.get(), data, specs, argv[3]);
      if (archive) AssetUnmount(archive, true);
      KernelShutdown(kernel);
    } else {
      std::fprintf(stderr, "demosheet: the graphics kernel did not start\n");
    }
    DestroyRenderContext(kernel);
    MemFree(kernel);
  }
  mgr.reset();
  FileSystemEnd();
  ReleaseSettings();
  return result;
}
