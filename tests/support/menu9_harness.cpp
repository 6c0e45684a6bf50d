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

}  // namespace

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
  if (f.pointerMode >= 0) mouse->pointerMode = static_cast<uint8_t>(f.pointerMode);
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
  if (RecordingMenu9Canvas* r = RecordingMenu9Canvas::Current()) r->Note(Format("draw %s f=%g", name, factor));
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
  canvas_ = std::make_unique<RecordingMenu9Canvas>();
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
  canvas_.reset();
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
  ++canvas_->frame;
  for (int32_t layer = 0; layer < 3; ++layer) Menu9UpdateLayer(system(), layer, 1.0f);
  canvas_->Clear();
  for (int32_t layer = 0; layer < 3; ++layer) Menu9DrawLayer(system(), layer, 1.0f);
  drawList_ = canvas_->Log();
}

void Menu9Harness::Frames(int32_t count) {
  for (int32_t i = 0; i < count; ++i) Frame();
}

std::string Menu9Harness::DrawLayer(int32_t layer, float factor) {
  canvas_->Clear();
  Menu9DrawLayer(system(), layer, factor);
  return canvas_->Log();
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
