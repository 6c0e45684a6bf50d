// Records a frame of the field's pass lists as readable text: the draw commands recorded into
// the kernel's current row (markers, states, target selections, viewports, constants, the
// rasterizer variant, the program) interleaved with the calls the pass lists make through FrameDrawHooks
// and into the effect system, each call placed before the commands it records itself. Target records print by the names
// the test gives them.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/golden_file.h"
#include "effect/effect_area.h"
#include "field/field_area.h"
#include "field/frame_hooks.h"
#include "field/render_targets.h"
#include "game/game_context.h"
#include "game/context_services.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/draw_command_internal.h"
#include "render/kernel/pass_commands.h"
#include "render/kernel/render_context.h"
#include "render/kernel/shader_list.h"
#include "render/texture/tex_base.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "support/golden_file.h"
#include "support/text_cat.h"

class RecordingFrameHooks {
 public:
  explicit RecordingFrameHooks(RenderContext* kernel) : kernel_(kernel) { Self() = this; }
  ~RecordingFrameHooks() {
    EffectRequestRecorder& effects = GetEffectArea().requests;
    effects.on = false;
    effects.answer = nullptr;
    effects.calls.clear();
    Self() = nullptr;
  }

  // Answers of the query hooks.
  bool effectsPending = false;
  bool menuPlayerOpen = false;
  int32_t instancedDrawn = 0;

  void Install() {
    FrameDrawHooks& h = GetFieldArea().frameHooks;
    h.pass = [](GameScene*, FramePass pass, int32_t arg) { Self()->Note(std::string(FramePassName(pass)) + Arg(arg)); };
    // The effect system's frame calls come through its request recorder.
    EffectRequestRecorder& effects = GetEffectArea().requests;
    effects.on = true;
    effects.answer = [](const EffectRequest& r) -> uint64_t {
      switch (r.kind) {
        case kEffectRequestCuesWaiting: return Self()->effectsPending ? 1 : 0;
        case kEffectRequestUpdate: Self()->Note("EffectsUpdate"); break;
        case kEffectRequestSync: Self()->Note("EffectsSync"); break;
        case kEffectRequestDrawLayer: {
          const EffectLayerDraw& d = r.layer;
          char text[160];
          std::snprintf(text, sizeof text, "EffectsDraw group %d flag %d a %dx%d b %dx%d", d.group, d.flag, d.wA,
                        d.hA, d.wB, d.hB);
          Self()->Note(text);
          break;
        }
        default: break;
      }
      return 0;
    };
    h.menuPlayerOpen = [](GameScene*) { return Self()->menuPlayerOpen; };
    h.cameraApplyView = [](GameScene*, int32_t i) { Self()->Note("CameraApplyView " + std::to_string(i)); };
    h.cameraBuildView = [](GameScene*, int32_t kind, int32_t i) {
      Self()->Note("CameraBuildView " + std::to_string(kind) + " " + std::to_string(i));
    };
    h.objectShadows = [](GameScene*, const Matrix44*, const Matrix44*) { Self()->Note("ObjectShadows"); };
    h.instancedGroups = [](GameScene*, const Matrix44*, const Matrix44*, int32_t mask, const Vec4*) {
      Self()->Note("InstancedGroups mask " + std::to_string(mask));
      return Self()->instancedDrawn;
    };
    h.sprite = [](GameContext*, const FrameSprite& s) {
      char text[200];
      std::snprintf(text, sizeof text, "sprite tex %s (%g %g)-(%g %g) uv (%g %g)-(%g %g) alpha %g",
                    Self()->Tex(s.texture).c_str(), s.x0,
                    s.y0, s.x1, s.y1, s.u0, s.v0, s.u1, s.v1, s.alpha);
      Self()->Note(text);
    };
    h.rect = [](GameContext*, float x0, float y0, float x1, float y1, uint32_t rgb, float alpha) {
      char text[160];
      std::snprintf(text, sizeof text, "rect (%g %g)-(%g %g) %06X alpha %.4f", x0, y0, x1, y1, rgb, alpha);
      Self()->Note(text);
    };
    h.strip = [](GameContext*, int32_t texture, TexturedVertex2D* v, int32_t count) {
      Self()->stripVertices.assign(v, v + count);
      Self()->Note("strip tex " + Self()->Tex(texture) + " vertices " + std::to_string(count));
    };
    h.colourRect = [](GameContext*, int32_t texture, const float* src, const float* dst, uint32_t argb,
                      const float* k) {
      char text[240];
      std::snprintf(text, sizeof text, "colour rect tex %s (%g %g)-(%g %g) to (%g %g)-(%g %g) %08X factors %g %g %g %g",
                    Self()->Tex(texture).c_str(), src[0], src[1], src[2], src[3], dst[0], dst[1], dst[2], dst[3], argb,
                    k[0], k[1], k[2], k[3]);
      Self()->Note(text);
    };
    h.text = [](GameContext*, const char* text, float x, float y, float scale, float alpha) {
      char line[200];
      std::snprintf(line, sizeof line, "text \"%s\" %g %g scale %g alpha %.3f", text ? text : "", x, y, scale, alpha);
      Self()->Note(line);
    };
  }

  // A target prints by name, and so does its texture slot wherever one is passed.
  void Name(const UserRenderTarget* target, const std::string& name) {
    names_[target] = name;
    if (target && target->texture >= 0) texNames_[target->texture] = name;
  }
  void NameSlot(int32_t slot, const std::string& name) { texNames_[slot] = name; }
  // The frame's targets by their row names, and the scene target's depth as "_rtg1 depth".
  void NameFrameTargets(const GameContext* context) {
    for (int32_t i = 0; i < kFrameTargetCount; ++i) Name(context->frameTargets[i], FrameTargetRow(i, 1, 1, 1, 1).name);
    if (const UserRenderTarget* scene = context->frameTargets[0]; scene && scene->depth)
      NameSlot(scene->depth->slot, "_rtg1 depth");
  }
  std::string Tex(int32_t slot) const {
    auto it = texNames_.find(slot);
    return it == texNames_.end() ? std::to_string(slot) : it->second;
  }
  // The row position the trace starts from.
  void Start() {
    GetEffectArea().requests.calls.clear();
    from_ = Pos();
    notes_.clear();
  }

  // The trace since Start, one line per command or call.
  std::string Trace() const {
    std::ostringstream out;
    size_t note = 0;
    const int32_t row = kernel_->draw.recordingRow;
    const int32_t end = Pos();
    for (int32_t i = from_; i != end; i = (i + 1) % kRowCommands) {
      while (note < notes_.size() && notes_[note].first == i) out << notes_[note++].second << "\n";
      const std::string line = Command(kernel_->draw.commands.commands[row][i]);
      if (!line.empty()) out << line << "\n";
    }
    while (note < notes_.size()) out << notes_[note++].second << "\n";
    return out.str();
  }

  // Lines that start with the prefix (markers: "begin ").
  static std::vector<std::string> Lines(const std::string& trace, const std::string& prefix = "") {
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
      if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
    return out;
  }

  std::vector<TexturedVertex2D> stripVertices;

 private:
  static RecordingFrameHooks*& Self() {
    static RecordingFrameHooks* self = nullptr;
    return self;
  }
  static std::string Arg(int32_t arg) { return arg ? Cat(" ", arg) : ""; }
  int32_t Pos() const { return kernel_->draw.commands.writePos[kernel_->draw.recordingRow].load(); }
  void Note(const std::string& text) { notes_.emplace_back(Pos(), text); }

  std::string ViewName(const hal::gpu::ShaderResourceView* view) const {
    if (!view) return "none";
    if (!kernel_->textureManager) return "?";
    auto viewOf = [&](int32_t slot) {
      const CTexBase* texture = ReadyTexSlot(kernel_->textureManager, slot);
      return texture ? texture->view : nullptr;
    };
    for (const auto& [slot, name] : texNames_)
      if (viewOf(slot) == view) return name;
    if (kernel_->whiteTexture >= 0 && viewOf(kernel_->whiteTexture) == view) return "white";
    return "?";
  }

  std::string TargetName(const void* target) const {
    if (!target) return "null";
    auto it = names_.find(target);
    return it == names_.end() ? "?" : it->second;
  }

  // Payloads sit unaligned in the row's arena: read them by copy.
  template <typename T>
  static T Read(const void* payload) {
    T value;
    std::memcpy(&value, payload, sizeof value);
    return value;
  }

  std::string Command(const DrawCommand& c) const {
    char text[256];
    switch (c.kind) {
      case kCmdFieldData: return std::string("begin ") + static_cast<const char*>(c.payload);
      case kCmdFieldMarker: return "end";
      // The frame's programs print by name; a program's constant layout goes with it.
      case kCmdShaderProgram: {
        const auto* program = Read<const ShaderProgramObject*>(c.payload);
        const FieldArea& area = GetFieldArea();
        if (program == &area.copyProgram) return "shader copy";
        if (program == &area.compositeProgram) return "shader composite";
        for (int32_t i = 0; i < kCustomShaderCount; ++i)
          if (program == &area.customPrograms.items[i]) return std::string("shader ") + kCustomShaderNames[i];
        return program ? "shader ?" : "shader none";
      }
      case kCmdConstantLayout: return "";
      // A bound texture prints by the name of the slot whose view it is.
      case kCmdBindTexture: {
        const auto p = Read<BindTexturePayload>(c.payload);
        return "bind " + std::to_string(p.slot) + " " + ViewName(p.view);
      }
      case kCmdRenderState: {
        const auto p = Read<RenderStatePayload>(c.payload);
        std::snprintf(text, sizeof text, "state %d %d %d", p.id, p.a, p.b);
        return text;
      }
      case kCmdRenderTarget: {
        const auto p = Read<RenderTargetPayload>(c.payload);
        return "target " + std::to_string(p.mode) + " " + TargetName(p.userTarget);
      }
      case kCmdAddRenderTarget: return "add " + TargetName(Read<const void*>(c.payload));
      case kCmdViewport: {
        const auto p = Read<ViewportPayload>(c.payload);
        std::snprintf(text, sizeof text, "viewport %d %d %d %d", p.left, p.top, p.right, p.bottom);
        return text;
      }
      case kCmdDepthBiasSet: {
        const auto p = Read<DepthBiasPayload>(c.payload);
        std::snprintf(text, sizeof text, "raster %d %d", p.ignored, p.value);
        return text;
      }
      case kCmdShaderConstants: {
        const auto p = Read<ShaderConstantsPayload>(c.payload);
        std::string line = "constants " + std::to_string(p.stage) + " " + std::to_string(p.reg) + ":";
        for (int32_t k = 0; k < p.count; ++k) {
          const float f = Read<float>(static_cast<const uint8_t*>(p.data) + 4 * k);
          std::snprintf(text, sizeof text, " %g", f);
          line += text;
        }
        return line;
      }
      case kCmdAmbientOcclusion: {
        const auto p = Read<AmbientOcclusionRequest>(c.payload);
        std::snprintf(text, sizeof text, "hbao intensity %g limit %g", p.intensity, p.depthLimit);
        return text;
      }
      default: return "command " + std::to_string(c.kind);
    }
  }

  RenderContext* kernel_;
  int32_t from_ = 0;
  std::vector<std::pair<int32_t, std::string>> notes_;
  std::map<const void*, std::string> names_;
  std::map<int32_t, std::string> texNames_;
};

// The post-process programs from the demo's files, as the frame loads them, so that the trace
// names the program each pass selects; the number that loaded.
inline int32_t LoadTraceCustomPrograms(RenderContext* kernel, const std::string& demoDir) {
  int32_t loaded = 0;
  for (int32_t i = 0; i < kCustomShaderCount; ++i) {
    char vertex[128], pixel[128];
    CustomShaderPaths(i, vertex, sizeof vertex, pixel, sizeof pixel);
    loaded += LoadShaderProgram(&GetFieldArea().customPrograms.items[i], kernel, (demoDir + "/" + vertex).c_str(),
                                (demoDir + "/" + pixel).c_str()) == 1;
  }
  return loaded;
}

