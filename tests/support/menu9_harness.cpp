#include "support/menu9_harness.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "game/scene_hooks.h"
#include "libmisc/heap.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/literal.h"
#include "libmisc/paths.h"
#include "platform/action_bindings.h"
#include "platform/input.h"
#include "platform/settings.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/sprite2d.h"
#include "render/text/font_renderer.h"
#include "render/texture/tex_mgr_internal.h"

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

void Add(const std::string& line) {
  if (RecordingMenuRenderer* r = RecordingMenuRenderer::Current()) r->lines.push_back(line);
}

std::string Quoted(const char* text) {
  std::string out;
  out.reserve(2 + (text ? std::strlen(text) : 0));
  out.push_back('"');
  if (text) out.append(text);
  out.push_back('"');
  return out;
}

std::string Colour4(const float* c) {
  if (!c) return "-";
  return Format("%g,%g,%g,%g", c[0], c[1], c[2], c[3]);
}

std::string Clip(const ClipFadeRect* clip) {
  return clip ? Format(" clip %g,%g,%g,%g", clip->left, clip->top, clip->right, clip->bottom) : "";
}

// The bounding box of a vertex list: x and y at the given offsets of each vertex.
std::string Box(const void* vertices, int32_t stride, int32_t count, size_t xAt, size_t uAt) {
  if (!vertices || count <= 0) return "empty";
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f, u0 = 1e30f, v0 = 1e30f, u1 = -1e30f, v1 = -1e30f;
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  for (int32_t i = 0; i < count; ++i) {
    float xy[2], uv[2];
    std::memcpy(xy, bytes + static_cast<size_t>(i) * stride + xAt, sizeof xy);
    std::memcpy(uv, bytes + static_cast<size_t>(i) * stride + uAt, sizeof uv);
    x0 = std::min(x0, xy[0]), y0 = std::min(y0, xy[1]), x1 = std::max(x1, xy[0]), y1 = std::max(y1, xy[1]);
    u0 = std::min(u0, uv[0]), v0 = std::min(v0, uv[1]), u1 = std::max(u1, uv[0]), v1 = std::max(v1, uv[1]);
  }
  return Format("%g,%g-%g,%g uv %g,%g-%g,%g", x0, y0, x1, y1, u0, v0, u1, v1);
}

int32_t CodePoints(const char* text, const char* end) {
  int32_t n = 0;
  for (const char* p = text; p < end; ++p)
    if ((static_cast<uint8_t>(*p) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// ---- The recording renderer ----------------------------------------------------------------

RecordingMenuRenderer*& RecordingMenuRenderer::Current() {
  static RecordingMenuRenderer* current = nullptr;  // test-only: the installed recorder
  return current;
}

float RecordingMenuRenderer::TextWidth(const char* text, float size, float xScale) {
  if (!text) return 0.0f;
  int32_t widest = 0;
  for (const char* line = text;;) {
    const char* end = std::strchr(line, '\n');
    const char* stop = end ? end : line + std::strlen(line);
    widest = std::max(widest, CodePoints(line, stop));
    if (!end) break;
    line = end + 1;
  }
  return static_cast<float>(widest) * size * 0.5f * xScale;
}

int32_t RecordingMenuRenderer::TextLines(const char* text) {
  if (!text) return 0;
  int32_t lines = 1;
  for (const char* p = text; *p; ++p) lines += *p == '\n';
  return lines;
}

RecordingMenuRenderer::RecordingMenuRenderer() {
  Current() = this;
  Menu9Renderer& r = GetMenu9Area().renderer;
  saved_ = r;
  r = Menu9Renderer{};
  r.textures = saved_.textures;
  r.frameNumber = [] { return Current()->frame; };
  r.getState = [](int32_t id, int32_t* a, int32_t* b) {
    RecordingMenuRenderer* self = Current();
    if (id < 0 || id >= 48) return -1;
    *a = self->states[id][0];
    *b = self->states[id][1];
    return *a;
  };
  r.setState = [](int32_t id, int32_t a, int32_t b) {
    RecordingMenuRenderer* self = Current();
    if (id < 0 || id >= 48) return;
    self->states[id][0] = a;
    self->states[id][1] = b;
    if (self->recordStates) Add(Format("state %d %d %d", id, a, b));
  };
  r.customDraw = [](int32_t slot, const Matrix44*, const Matrix44*, const void* vertices, int32_t stride,
                    int32_t count, int32_t kind, const float multiply[4], const float add[4]) {
    // Kind 0 is the UI vertex: u, v, colour, x, y, z.
    Add(Format("quads t%d n%d k%d %s m %s a %s", slot, count, kind, Box(vertices, stride, count, 12, 0).c_str(),
               Colour4(multiply).c_str(), Colour4(add).c_str()));
    return 1;
  };
  r.colorPrims = [](int32_t slot, TexturedVertex2D* vertices, int32_t count, int32_t kind, uint32_t multiply,
                    uint32_t add) {
    const int32_t n = PrimVertexCount(kind, count);
    Add(Format("prims t%d n%d k%d %s m %08x a %08x", slot, count, kind,
               Box(vertices, sizeof(TexturedVertex2D), n, offsetof(TexturedVertex2D, x),
                   offsetof(TexturedVertex2D, u)).c_str(), multiply, add));
    return 1;
  };
  r.shape2D = [](int32_t slot, const SliceShape* shape, float alpha, float scale) {
    std::string values;
    for (int32_t i = 0; shape && i < 14; ++i) values += Format(i ? ",%g" : "%g", shape->values[i]);
    Add(Format("shape t%d k%d a%g s%g %s", slot, shape ? shape->kind : -1, alpha, scale, values.c_str()));
    return 1;
  };
  r.colorRect = [](float l, float t, float rr, float b, uint32_t argb, float alpha) {
    Add(Format("rect %g,%g-%g,%g c%08x a%g", l, t, rr, b, argb, alpha));
    return 1;
  };
  r.sprite = [](int32_t slot, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                float alpha, uint32_t argb) {
    Add(Format("sprite t%d %g,%g-%g,%g uv %g,%g-%g,%g a%g c%08x", slot, x0, y0, x1, y1, u0, v0, u1, v1, alpha, argb));
    return 1;
  };
  r.formattedText = [](float x, float y, const char* text, float size, float alpha, float xScale, int32_t limit,
                       uint32_t argb, int32_t noShadow, int32_t align, const ClipFadeRect* clip) {
    Add(Format("text %g,%g s%g a%g x%g l%d c%08x n%d al%d%s ", x, y, size, alpha, xScale, limit, argb, noShadow, align,
               Clip(clip).c_str()) + Quoted(text));
    return 1;
  };
  r.measureText = [](const char* text, float size, float xScale, int32_t* lines, float* lineHeight) {
    if (lines) *lines = TextLines(text);
    if (lineHeight) *lineHeight = size;
    return TextWidth(text, size, xScale);
  };
  r.fontWidth = [](const char* text, float size, float xScale) { return TextWidth(text, size, xScale); };
  r.fontText = [](float x, float y, const char* text, uint32_t argb, float alpha, float size, float xScale,
                  const ClipFadeRect* clip) {
    Add(Format("font %g,%g s%g a%g x%g c%08x%s ", x, y, size, alpha, xScale, argb, Clip(clip).c_str()) + Quoted(text));
    return TextWidth(text, size, xScale);
  };
  r.fontSpacing = [](int32_t font, int32_t percent) {
    Add(Format("spacing %d %d", font, percent));
    return 100;
  };
  r.viewport = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Add(Format("viewport %d,%d-%d,%d", x0, y0, x1, y1));
  };
}

RecordingMenuRenderer::~RecordingMenuRenderer() {
  GetMenu9Area().renderer = saved_;
  Current() = nullptr;
}

void RecordingMenuRenderer::Note(const std::string& line) { lines.push_back(line); }

std::string RecordingMenuRenderer::Text() const {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// ---- Scripted input --------------------------------------------------------------------------

namespace {

// The button a pad slot of the default bindings reads (decide and cancel through their remap).
int32_t SlotButton(int32_t slot) {
  if (slot == 12) slot = 0;
  if (slot == 13) slot = 3;
  static constexpr int32_t kButtons[18] = {kBtnEast, kBtnNorth, kBtnWest, kBtnSouth, kBtnL1,   kBtnR1,
                                           kBtnStart, kBtnBack, kBtnLeft, kBtnRight, kBtnUp,   kBtnDown,
                                           -1,        -1,       kBtnL2,   kBtnR2,    kBtnL3,   kBtnR3};
  return slot >= 0 && slot < 18 ? kButtons[slot] : -1;
}

int32_t DirectionOf(int32_t slot) {
  switch (slot) {
    case 8: return kDirLeft;
    case 9: return kDirRight;
    case 10: return kDirUp;
    case 11: return kDirDown;
    default: return -1;
  }
}

}  // namespace

ScriptedMenuInput::ScriptedMenuInput(GameContext* context) : context_(context) {
  ResetPadBindings(*context->padBindings, &pad_);
  context->padState = &pad_;
  savedGame_ = GetGamePadBindings();
  SetGamePadBindings(context->padBindings.get());
  savedPrompts_ = GetSettings().buttonPrompts;
  savedAuto_ = GetSettings().autoPrompts;
}

ScriptedMenuInput::~ScriptedMenuInput() {
  context_->padState = nullptr;
  SetGamePadBindings(savedGame_);
  GetSettings().buttonPrompts = savedPrompts_;
  GetSettings().autoPrompts = savedAuto_;
  MouseInput* mouse = GetMouseInput();
  mouse->current = mouse->previous = MouseBlock{};
  GetInputDeviceState()->lastDevice = kDevicePad;
}

void ScriptedMenuInput::Apply(const MenuInputFrame& f) {
  keys_.Press(f.actions);
  KeyboardInput* keyboard = GetKeyboardInput();
  for (const auto& [code, ticks] : f.keys)
    if (code > 0 && code < 256) {
      keyboard->held[code] = ticks;
      keyboard->heldPrev[code] = ticks > 1 ? ticks - 1 : 0;
      keyboard->down[code] = ticks > 0 ? 1 : 0;
    }
  pad_ = PadState{};
  for (int32_t slot : f.held)
    if (const int32_t b = SlotButton(slot); b >= 0) pad_.held[b] = 1;
  for (int32_t slot : f.triggered)
    if (const int32_t b = SlotButton(slot); b >= 0) pad_.held[b] = pad_.pressed[b] = 1;
  for (int32_t slot : f.repeated)
    if (const int32_t d = DirectionOf(slot); d >= 0) pad_.dirPressed[d] = 1;
  MouseInput* mouse = GetMouseInput();
  mouse->previous = mouse->current;
  mouse->current = MouseBlock{};
  mouse->current.x = f.mouseX;
  mouse->current.y = f.mouseY;
  mouse->current.wheel = f.wheel;
  for (int32_t b : f.mouseButtons)
    if (b >= 0 && b < 8) mouse->current.button[b] = 1;
  if (f.glyphFamily >= 0) {
    static constexpr int32_t kPrompts[5] = {0, 1, 3, 4, 2};
    GetSettings().autoPrompts = 0;
    GetSettings().buttonPrompts = kPrompts[f.glyphFamily > 4 ? 4 : f.glyphFamily];
  }
}

// ---- The probe node --------------------------------------------------------------------------

Menu9ProbeNode::Menu9ProbeNode(const char* text, int32_t id) {
  SetName(text);
  classId = id;
}

void Menu9ProbeNode::OnDraw(float factor) {
  if (RecordingMenuRenderer* r = RecordingMenuRenderer::Current()) r->Note(Format("draw %s f=%g", name, factor));
}

void Menu9ProbeNode::OnUpdate(float) { ++updates; }

void Menu9ProbeNode::OnMessage(CMenu9BaseNode* sender, int32_t code, const Menu9Payload& payload) {
  messages.push_back({sender, code, payload});
}

// ---- The harness -------------------------------------------------------------------------------

Menu9Harness*& Menu9Harness::Current() {
  static Menu9Harness* current = nullptr;  // test-only: the running harness
  return current;
}

Menu9Harness::Menu9Harness() : Menu9Harness(Options{}) {}

Menu9Harness::Menu9Harness(const Options& options) {
  Current() = this;
  ResetMenu9Area();
  game_ = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
  scene_ = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  scene_->context = game_;
  game_->scene = scene_;
  textures_ = std::make_unique<FakeMenuTextures>();
  if (options.declareSheets) {
    textures_->Offer(kMenu9HarnessSheetSlot, "menu9_00.itp", 2048, 2048);
    textures_->Offer(kMenu9HarnessSheetSlot + 1, "menu9_01.itp", 2048, 2048);
    textures_->Offer(kMenu9HarnessSheetSlot + 2, "ui_win.itp", 512, 1024);
  }
  game_->textures = textures_.get();
  GetMenu9Area().renderer.textures = textures_.get();
  renderer_ = std::make_unique<RecordingMenuRenderer>();
  input_ = std::make_unique<ScriptedMenuInput>(game_);
  // Literal text n reads as "T" and its number.
  LibmiscArea& libmisc = GetLibmiscArea();
  literalTexts_.reserve(kLiteralTextCount);
  for (int32_t i = 0; i < kLiteralTextCount; ++i) {
    savedLiterals_.push_back(libmisc.literalTexts[i]);
    literalTexts_.push_back(Format("T%d", i));
  }
  for (int32_t i = 0; i < kLiteralTextCount; ++i) libmisc.literalTexts[i] = literalTexts_[static_cast<size_t>(i)].c_str();
  EffectRequestRecorder& effects = GetEffectArea().requests;
  effects.on = true;
  effects.answer = [](const EffectRequest& r) -> uint64_t { return r.kind == kEffectRequestLoadFile ? 0x5EF1 : 0; };
  effects.calls.clear();
  ResetSoundCalls();
  SceneHooks& hooks = GetSceneHooks();
  savedQueueScript_ = hooks.queueScript;
  hooks.queueScript = [](GameScene*, const char* call) { Current()->scriptCalls.emplace_back(call ? call : ""); };
  system_ = std::make_unique<Menu9System>();
  if (options.init) Menu9Init(system_.get(), game_);
}

Menu9Harness::~Menu9Harness() {
  Menu9Shutdown(system_.get());
  system_.reset();
  GetSceneHooks().queueScript = savedQueueScript_;
  EffectRequestRecorder& effects = GetEffectArea().requests;
  effects.on = false;
  effects.answer = nullptr;
  effects.calls.clear();
  LibmiscArea& libmisc = GetLibmiscArea();
  for (int32_t i = 0; i < kLiteralTextCount; ++i) libmisc.literalTexts[i] = savedLiterals_[static_cast<size_t>(i)];
  input_.reset();
  renderer_.reset();
  ResetMenu9Area();
  game_->scene = nullptr;
  MemFree(scene_);
  game_->~GameContext();
  MemFree(game_);
  textures_.reset();
  Current() = nullptr;
}

void Menu9Harness::Input(const MenuInputFrame& input) { input_->Apply(input); }

void Menu9Harness::Frame(const MenuInputFrame& input) {
  input_->Apply(input);
  ++renderer_->frame;
  for (int32_t layer = 0; layer < 3; ++layer) Menu9UpdateLayer(system(), layer, 1.0f);
  renderer_->Clear();
  for (int32_t layer = 0; layer < 3; ++layer) Menu9DrawLayer(system(), layer, 1.0f);
  drawList_ = renderer_->Text();
}

void Menu9Harness::Frames(int32_t count) {
  for (int32_t i = 0; i < count; ++i) Frame();
}

std::string Menu9Harness::DrawLayer(int32_t layer, float factor) {
  renderer_->Clear();
  Menu9DrawLayer(system(), layer, factor);
  return renderer_->Text();
}

std::vector<EffectRequest> Menu9Harness::Effects(int32_t kind) {
  EffectRequestRecorder& effects = GetEffectArea().requests;
  std::lock_guard<std::mutex> guard(effects.lock);
  std::vector<EffectRequest> out;
  for (const EffectRequest& r : effects.calls)
    if (kind < 0 || r.kind == kind) out.push_back(r);
  return out;
}

void Menu9Harness::ClearEffects() {
  EffectRequestRecorder& effects = GetEffectArea().requests;
  std::lock_guard<std::mutex> guard(effects.lock);
  effects.calls.clear();
}

std::vector<SoundCall> Menu9Harness::Sounds(int32_t kind) {
  std::vector<SoundCall> out;
  for (int32_t i = 0; i < SoundCallCount(); ++i) {
    SoundCall call;
    if (SoundCallAt(i, &call) && call.kind == kind) out.push_back(call);
  }
  return out;
}

::testing::AssertionResult Menu9Harness::Golden(const std::string& name, const std::string& text) {
  return MatchesGolden(std::string(VELMARCH_MENU9_GOLDEN) + "/" + name + ".txt", text);
}
