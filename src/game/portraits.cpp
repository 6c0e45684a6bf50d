#include "game/portraits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/jobs.h"
#include "libmisc/paths.h"
#include "platform/button_glyphs.h"
#include "render/kernel/atode.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/texture/tex_mgr.h"

namespace {

constexpr float kPortraitPi = 3.141593f;
constexpr float kPortraitDiagonal = 0.70710677f;
constexpr char kPortraitScreenshotName[] = "PRSS";

bool PortraitIndexValid(int32_t n) { return n >= 0 && n < kPortraitCount; }
bool KomaIndexValid(int32_t panel) { return panel >= 1 && panel <= kKomaCount; }

uint8_t PortraitChannelByte(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // NaN too
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}
float PortraitChannelOf(uint32_t argb, int32_t shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; }

// Values 1-4 as red, green, blue and alpha.
uint32_t PortraitPackColour(const float v[4]) {
  return static_cast<uint32_t>(PortraitChannelByte(v[3])) << 24 | static_cast<uint32_t>(PortraitChannelByte(v[0])) << 16 |
         static_cast<uint32_t>(PortraitChannelByte(v[1])) << 8 | PortraitChannelByte(v[2]);
}
void PortraitUnpackColour(uint32_t argb, float out[4]) {
  out[0] = PortraitChannelOf(argb, 16);
  out[1] = PortraitChannelOf(argb, 8);
  out[2] = PortraitChannelOf(argb, 0);
  out[3] = PortraitChannelOf(argb, 24);
}

// Direction codes 0-7 clockwise from up (y grows downward); others no direction.
void PortraitSlideDirection(float code, float* dx, float* dy) {
  static constexpr float kDirs[8][2] = {{0.0f, -1.0f},     {kPortraitDiagonal, -kPortraitDiagonal}, {1.0f, 0.0f},
                                        {kPortraitDiagonal, kPortraitDiagonal}, {0.0f, 1.0f},     {-kPortraitDiagonal, kPortraitDiagonal},
                                        {-1.0f, 0.0f},    {-kPortraitDiagonal, -kPortraitDiagonal}};
  const float rounded = code + 0.5f;
  const int32_t index = rounded >= 0.0f && rounded < 8.0f ? static_cast<int32_t>(rounded) : -1;
  *dx = index >= 0 ? kDirs[index][0] : 0.0f;
  *dy = index >= 0 ? kDirs[index][1] : 0.0f;
}

// The present value of the property an animation kind drives (kinds 8 and 9 take the position).
void PortraitReadProperty(const Portrait& p, int32_t kind, float out[4]) {
  std::memset(out, 0, sizeof(float) * 4);
  switch (kind) {
    case kPortraitAnimeScale: out[0] = p.scaleX; out[1] = p.scaleY; break;
    case kPortraitAnimeColour: PortraitUnpackColour(p.colour, out); break;
    case kPortraitAnimeColour2: PortraitUnpackColour(p.colour2, out); break;
    case kPortraitAnimeSource: std::memcpy(out, p.source, sizeof p.source); break;
    case kPortraitAnimeAlpha: out[0] = PortraitChannelOf(p.colour, 24); break;
    case kPortraitAnimeBlur: out[0] = p.blur; break;
    default: out[0] = p.x; out[1] = p.y; break;
  }
}

void PortraitWriteProperty(Portrait& p, int32_t kind, const float v[4]) {
  switch (kind) {
    case kPortraitAnimeScale: p.scaleX = v[0]; p.scaleY = v[1]; break;
    case kPortraitAnimeColour: p.colour = PortraitPackColour(v); break;
    case kPortraitAnimeColour2: p.colour2 = PortraitPackColour(v); break;
    case kPortraitAnimeSource: std::memcpy(p.source, v, sizeof p.source); break;
    case kPortraitAnimeAlpha:
      p.colour = (p.colour & 0x00FFFFFFu) | static_cast<uint32_t>(PortraitChannelByte(v[0])) << 24;
      break;
    case kPortraitAnimeBlur: p.blur = v[0]; break;
    default: p.x = v[0]; p.y = v[1]; break;
  }
}

// The exponent each kind eases with (kind 10 carries it in value 2, kinds 6 and 7 in value 3).
float PortraitAnimeExponent(const PortraitAnime& a) {
  return a.kind == kPortraitAnimeAlpha ? a.target[1] : a.target[2];
}

void PortraitStepAnime(PortraitSet* set, PortraitAnime& a, float step) {
  Portrait& p = set->portraits[a.portrait];
  a.timer += step;
  const float linear = std::min(a.timer / static_cast<float>(a.frames), 1.0f);
  const float e = PortraitEase(a.kind, PortraitAnimeExponent(a), linear);
  float v[4];
  if (a.kind == kPortraitAnimeSlideIn || a.kind == kPortraitAnimeSlideOut) {
    float dx, dy;
    PortraitSlideDirection(a.target[2], &dx, &dy);
    const float travel = a.kind == kPortraitAnimeSlideIn ? 1.0f - std::pow(linear, 0.65f) : std::pow(linear, 0.65f);
    v[0] = a.target[0] + dx * travel * a.target[3];
    v[1] = a.target[1] + dy * travel * a.target[3];
    v[2] = v[3] = 0.0f;
  } else {
    // Only the first value of kinds 10 and 11 is a property; the others are left as they are.
    const int32_t count = a.kind == kPortraitAnimeAlpha || a.kind == kPortraitAnimeBlur ? 1 : 4;
    PortraitReadProperty(p, a.kind, v);
    for (int32_t i = 0; i < count; ++i) v[i] = a.start[i] + (a.target[i] - a.start[i]) * e;
    if (a.kind == kPortraitAnimePosition || a.kind == kPortraitAnimePositionPow ||
        a.kind == kPortraitAnimePositionSine || a.kind == kPortraitAnimeScale)
      v[2] = v[3] = 0.0f;
  }
  PortraitWriteProperty(p, a.kind, v);
  if (a.timer >= static_cast<float>(a.frames)) a = PortraitAnime{};
}

uint8_t PortraitShakeByte(int32_t value, int32_t limit) { return static_cast<uint8_t>(std::clamp(value, 0, limit)); }

// Amplitude in tenths of a pixel, capped so the signed offset can reach it; step = amplitude x
// speed / 5.
void PortraitStartShake(ShakeState& s, const int32_t amplitude[2], const int32_t speed[2], int32_t randomAmplitude,
                int32_t randomSpeed, int32_t frames) {
  for (int32_t axis = 0; axis < 2; ++axis) {
    const int64_t a = amplitude[axis];
    int32_t amp = static_cast<int32_t>(std::clamp<int64_t>(a * 10, 0, 127));
    int32_t step = static_cast<int32_t>(std::clamp<int64_t>(a * 10 * speed[axis] / 5, 0, 255));
    if (s.offset[axis] == 0) s.falling[axis] = 0;
    if (randomAmplitude) {
      const int32_t base = static_cast<int32_t>(std::clamp<int64_t>(a * 75 / 10, 0, 127));
      const int32_t spread = static_cast<int32_t>(std::clamp<int64_t>(a * 25 / 10, 0, 127));
      amp = std::min(base + (spread > 0 ? RandomInt() % spread : 0), 127);
      s.falling[axis] = static_cast<uint8_t>(RandomInt() & 1);
    }
    if (randomSpeed) {
      const int32_t spread = step / 2 + step / 4;
      step = step / 2 + (spread > 0 ? RandomInt() % spread : 0);
    }
    s.amplitude[axis] = PortraitShakeByte(amp, 127);
    s.step[axis] = PortraitShakeByte(step, 255);
  }
  s.count = frames;
}

void PortraitStepShake(ShakeState& s) {
  for (int32_t axis = 0; axis < 2; ++axis) {
    int32_t offset = s.offset[axis];
    const int32_t amp = s.amplitude[axis];
    if (s.count > 0) {
      if (s.falling[axis]) {
        offset -= s.step[axis];
        if (offset <= -amp) offset = -amp, s.falling[axis] = 0;
      } else {
        offset += s.step[axis];
        if (offset >= amp) offset = amp, s.falling[axis] = 1;
      }
    } else if (offset != 0) {
      // Settles back by the step (at least a tenth a frame so a zero step still ends).
      const int32_t by = std::max<int32_t>(s.step[axis], 1);
      offset = offset > 0 ? std::max(offset - by, 0) : std::min(offset + by, 0);
    }
    s.offset[axis] = static_cast<int8_t>(std::clamp(offset, -127, 127));
  }
  if (s.count > 0) --s.count;
}

void PortraitFreeScreenshot(Portrait& p) {
  if (!p.screenshot) return;
  // The block may still be the target of a queued capture.
  if (GetAtodeRecord()) SetAtode(kAtodeMemory, p.screenshot, 1);
  else if (RenderContext* kernel = GetRenderContext()) FreeAfterDraw(kernel, p.screenshot);
  else MemFree(p.screenshot);
  p.screenshot = nullptr;
  p.screenshotPending = 0;
}

// The blurred copy reads the texture: it goes with it.
void PortraitDropBlur(PortraitSet* set, int32_t n) {
  Portrait& p = set->portraits[n];
  if (!p.hasBlur) return;
  if (auto release = GetPortraitHooks().releaseBlur) release(set, n);
  p.hasBlur = p.blurDirty = 0;
}

void PortraitReleaseTexture(GameContext* context, PortraitSet* set, int32_t n) {
  PortraitDropBlur(set, n);
  ReleaseHeldTexture(context, &set->portraits[n].texture);
}

void PortraitReleaseOne(GameContext* context, PortraitSet* set, int32_t n) {
  Portrait& p = set->portraits[n];
  PortraitFreeScreenshot(p);
  PortraitReleaseTexture(context, set, n);
  ReleaseHeldTexture(context, &p.previousTexture);
  p.fadeCount = p.fadeLength = 0;
  // An empty path drops whatever the cache kept for the number.
  GetUiTextureCache().Register(n, "");
  GetHelpGlyphOverlay(0).picturesInUse.erase(n);
}

}  // namespace

float PortraitEase(int32_t kind, float exponent, float p) {
  p = std::clamp(p, 0.0f, 1.0f);
  // A zero or negative exponent has no curve (and would run off to infinity at an end): linear.
  if (!(exponent > 0.0f)) return p;
  switch (kind) {
    case kPortraitAnimePositionPow:
    case kPortraitAnimeAlpha:
      return exponent >= 1.0f ? std::pow(p, 2.0f * exponent) : 1.0f - std::pow(1.0f - p, 2.0f / exponent);
    case kPortraitAnimePositionSine:
      if (p >= 0.5f) return (2.0f - std::pow(1.0f - std::sin((p - 0.5f) * kPortraitPi), exponent)) * 0.5f;
      return std::pow(1.0f - std::sin((0.5f - p) * kPortraitPi), exponent) * 0.5f;
    default:
      return p;
  }
}

void PortraitEnsureBlur(PortraitSet* set, int32_t n) {
  if (!PortraitIndexValid(n)) return;
  const Portrait& p = set->portraits[n];
  if (p.hasBlur || !(p.blur > 0.0f)) return;
  if (auto make = GetPortraitHooks().makeBlur) make(set, n);
}

bool PortraitSetAnime(PortraitSet* set, int32_t n, int32_t kind, const float values[4], int32_t frames) {
  if (!PortraitIndexValid(n)) {
    ErrorLog("Portrait SetAnime no okashi");
    return false;
  }
  if (kind < kPortraitAnimePosition || kind > kPortraitAnimeBlur) return true;
  Portrait& p = set->portraits[n];
  if (frames <= 0) {
    if (kind == kPortraitAnimeSlideIn || kind == kPortraitAnimeSlideOut) return true;
    float v[4];
    PortraitReadProperty(p, kind, v);
    const int32_t count = kind == kPortraitAnimeAlpha || kind == kPortraitAnimeBlur       ? 1
                          : kind == kPortraitAnimeColour || kind == kPortraitAnimeColour2 ||
                                  kind == kPortraitAnimeSource
                              ? 4
                              : 2;
    for (int32_t i = 0; i < count; ++i) v[i] = values[i];
    PortraitWriteProperty(p, kind, v);
    PortraitEnsureBlur(set, n);
    return true;
  }
  for (PortraitAnime& a : set->animes) {
    if (a.kind != kPortraitAnimeFree) continue;
    a = PortraitAnime{};
    a.kind = kind;
    a.portrait = n;
    a.frames = frames;
    std::memcpy(a.target, values, sizeof a.target);
    if (kind != kPortraitAnimeSlideIn) PortraitReadProperty(p, kind, a.start);
    if (kind == kPortraitAnimeSlideOut) {
      a.target[0] = p.x;
      a.target[1] = p.y;
    }
    PortraitEnsureBlur(set, n);
    return true;
  }
  PortraitEnsureBlur(set, n);
  return true;  // no free slot: dropped
}

void PortraitVibrate(PortraitSet* set, int32_t n, int32_t selector, int32_t amplitudeX, int32_t amplitudeY,
                     int32_t speedX, int32_t speedY, int32_t randomAmplitude, int32_t randomSpeed, int32_t frames) {
  const int32_t amplitude[2] = {amplitudeX, amplitudeY};
  const int32_t speed[2] = {speedX, speedY};
  if (n != -1) {
    if (!PortraitIndexValid(n)) {
      ErrorLog("Portrait Vibrate portrait_no okashi");
      return;
    }
    if (!set->portraits[n].shown) {
      ErrorLog("Portrait Vibrate not create portrait");
      return;
    }
    PortraitStartShake(set->portraits[n].shake, amplitude, speed, randomAmplitude, randomSpeed, frames);
    return;
  }
  for (Portrait& p : set->portraits) {
    if (!p.shown) continue;
    const bool inPanel = p.panel != 0 && p.panel != kPortraitNoPanel;
    const bool match = selector == -3 || (selector == -2 ? inPanel : p.panel == selector);
    if (match) PortraitStartShake(p.shake, amplitude, speed, randomAmplitude, randomSpeed, frames);
  }
}

void PortraitClose(PortraitSet* set, int32_t n) {
  for (int32_t i = 0; i < kPortraitCount; ++i) {
    if (n >= 0 ? i != n : !set->portraits[i].shown) continue;
    set->portraits[i].shown = 0;
    for (PortraitAnime& a : set->animes)
      if (a.kind != kPortraitAnimeFree && a.portrait == i) a = PortraitAnime{};
  }
}

void PortraitLoad(GameContext* context, PortraitSet* set, int32_t n, const char* path) {
  if (!PortraitIndexValid(n)) {
    ErrorLog("Portrait LoadTex no okashi");
    return;
  }
  Portrait& p = set->portraits[n];
  const std::string full = DataPath(GetPathState(), path);
  PortraitReleaseTexture(context, set, n);
  p.texture = context->textures ? context->textures->LoadTexFile(full.c_str(), 0, 0) : -1;
  ReleaseHeldTexture(context, &p.previousTexture);
  GetUiTextureCache().Register(n, full.c_str());
  // The help overlay keys its glyphs by the picture's base name without its extension.
  const size_t slash = full.rfind('/');
  std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
  if (base.size() > 4) base.resize(base.size() - 4);
  GetHelpGlyphOverlay(0).picturesInUse[n] = base;
}

void PortraitChange(GameContext* context, PortraitSet* set, int32_t n, const char* path, int32_t frames) {
  if (!PortraitIndexValid(n)) {
    ErrorLog("Portrait LoadTex no okashi");
    return;
  }
  Portrait& p = set->portraits[n];
  ReleaseHeldTexture(context, &p.previousTexture);
  PortraitDropBlur(set, n);
  p.previousTexture = p.texture;
  p.texture = context->textures ? context->textures->LoadTexFile(DataPath(GetPathState(), path), 0, 0) : -1;
  p.fadeCount = p.fadeLength = frames;
}

void PortraitLoadTex(GameContext* context, PortraitSet* set, int32_t n) {
  if (!PortraitIndexValid(n)) {
    ErrorLog("Portrait LoadTex no okashi");
    return;
  }
  Portrait& p = set->portraits[n];
  PortraitReleaseTexture(context, set, n);
  CTexMgr* textures = context->textures;
  const int32_t existing = textures ? FindTexByName(textures, kPortraitScreenshotName, 1) : -1;
  if (existing >= 0) {
    AddTexRef(textures, existing);
    p.texture = existing;
  } else if (context->kernel && textures) {
    if (!p.screenshot) p.screenshot = AllocScreenBuffer(-1, -1);
    if (p.screenshot) p.texture = CreateScreenTex(context->kernel, p.screenshot, kPortraitScreenshotName, -1, -1);
  }
  p.screenshotPending = 1;
  ReleaseHeldTexture(context, &p.previousTexture);
}

void PortraitRelease(GameContext* context, PortraitSet* set, int32_t n) {
  if (n < 0) {
    for (int32_t i = 0; i < kPortraitCount; ++i) PortraitReleaseOne(context, set, i);
  } else if (PortraitIndexValid(n)) {
    PortraitReleaseOne(context, set, n);
  }
}

void PortraitUpdate(GameContext* context, PortraitSet* set, float step) {
  for (PortraitAnime& a : set->animes)
    if (a.kind != kPortraitAnimeFree && PortraitIndexValid(a.portrait) && a.frames > 0) PortraitStepAnime(set, a, step);
  for (int32_t n = 0; n < kPortraitCount; ++n) {
    Portrait& p = set->portraits[n];
    PortraitStepShake(p.shake);
    if (p.fadeCount > 0 && --p.fadeCount == 0) {
      ReleaseHeldTexture(context, &p.previousTexture);
      p.fadeLength = 0;
    }
    if (p.shown) PortraitEnsureBlur(set, n);
  }
}

void PortraitCaptureScreens(RenderContext* kernel, PortraitSet* set) {
  if (!kernel) return;
  for (Portrait& p : set->portraits) {
    if (!p.screenshotPending || !p.screenshot || p.texture < 0) continue;
    CaptureScreenToTex(kernel, p.screenshot);
    UploadScreenBuffer(kernel, p.texture, p.screenshot, -1, -1, 1);
    p.screenshotPending = 0;
  }
}

void KomaMove(KomaSet* set, int32_t panel, int32_t mode, const float corners[8], float easing, int32_t frames) {
  if (!KomaIndexValid(panel)) return;
  KomaPanel& k = set->panels[panel - 1];
  if (frames <= 0) {
    if (mode == 1 || mode == 6 || mode == 7) std::memcpy(k.corners, corners, sizeof k.corners);
    return;
  }
  for (KomaMoveSlot& m : set->moves) {
    if (m.mode != 0) continue;
    m = KomaMoveSlot{};
    m.mode = mode == 0 ? -1 : mode;  // 0 marks a free slot; a mode-0 move is linear like any other
    m.panel = panel;
    m.easing = easing;
    m.frames = frames;
    std::memcpy(m.start, k.corners, sizeof m.start);
    std::memcpy(m.target, corners, sizeof m.target);
    return;
  }
}

void KomaVibrate(KomaSet* set, int32_t panel, int32_t amplitudeX, int32_t amplitudeY, int32_t speedX, int32_t speedY,
                 int32_t randomAmplitude, int32_t randomSpeed, int32_t frames) {
  const int32_t amplitude[2] = {amplitudeX, amplitudeY};
  const int32_t speed[2] = {speedX, speedY};
  if (panel == -3) {
    for (KomaPanel& k : set->panels)
      if (k.length > 0) PortraitStartShake(k.shake, amplitude, speed, randomAmplitude, randomSpeed, frames);
    return;
  }
  if (!KomaIndexValid(panel)) {
    ErrorLog("Koma Vibrate koma_no okashi");
    return;
  }
  KomaPanel& k = set->panels[panel - 1];
  if (k.length <= 0) {
    ErrorLog("Koma Vibrate not create koma");
    return;
  }
  PortraitStartShake(k.shake, amplitude, speed, randomAmplitude, randomSpeed, frames);
}

void KomaUpdate(KomaSet* set, float step) {
  for (KomaMoveSlot& m : set->moves) {
    if (m.mode == 0) continue;
    if (!KomaIndexValid(m.panel) || m.frames <= 0) {
      m = KomaMoveSlot{};
      continue;
    }
    m.timer += step;
    const float linear = std::min(m.timer / static_cast<float>(m.frames), 1.0f);
    // Modes 6 and 7 ease as the portraits' kinds 6 and 7.
    const float e = m.mode == 6 || m.mode == 7 ? PortraitEase(m.mode, m.easing, linear) : linear;
    const bool ended = m.timer >= static_cast<float>(m.frames);
    float* corners = set->panels[m.panel - 1].corners;
    for (int32_t i = 0; i < 8; ++i) corners[i] = ended ? m.target[i] : m.start[i] + (m.target[i] - m.start[i]) * e;
    if (ended) m = KomaMoveSlot{};
  }
  for (int32_t i = 0; i < kKomaCount; ++i) {
    KomaPanel& k = set->panels[i];
    if (k.length <= 0) continue;
    PortraitStepShake(k.shake);
    if (!k.closing) {
      if (k.timer < k.length) ++k.timer;
    } else if (--k.timer <= 0) {
      k = KomaPanel{};
      for (KomaMoveSlot& m : set->moves)
        if (m.mode != 0 && m.panel == i + 1) m = KomaMoveSlot{};
    }
  }
}
