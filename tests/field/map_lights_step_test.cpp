// The map-light frame step against a plain per-light version written here: a seeded scene with
// fades, follows, flicker, culling, budget changes and a moving camera, every light record and
// the draw list compared bit for bit after each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "field/map_lights.h"
#include "field/sine_batch.h"
#include "hal/crt_rand.h"

namespace {

struct Frame {
  float dt;
  bool smooth;
  Matrix44 view;
  Vec4 eye;
  float fovY, aspect, nearZ, farZ;
};

struct Reference {
  std::vector<MapLight> lights;
  std::vector<DrawPointLight> draw;
};

bool Visible(const Frame& f, const Vec4& v, float r) {
  const float t = std::tan(f.fovY * 0.5f);
  const float a = 1.0f / (t * f.aspect), b = 1.0f / t;
  const float la = std::sqrt(a * a + 1.0f), lb = std::sqrt(b * b + 1.0f);
  if (v.z + r < f.nearZ || v.z - r > f.farZ) return false;
  if (-std::fabs(v.x) * (a / la) + v.z * (1.0f / la) + r < 0.0f) return false;
  return -std::fabs(v.y) * (b / lb) + v.z * (1.0f / lb) + r >= 0.0f;
}

void Hide(MapLight& l) {
  l.culled = 1;
  l.leaving = 1;
  l.drawFade = 0.0f;
  l.inDrawList = 0;
}

// One light's animation and cull; true when it is in view.
bool StepLight(MapLight& l, const Frame& f) {
  l.phase += f.dt * l.animSpeed * 0.10472f;
  while (l.phase >= kTwoPi) l.phase -= kTwoPi;
  float s = 0.0f;
  if (l.animMode != 1 && (l.radiusAmp != 0.0f || l.intensityAmp != 0.0f)) SineBatch(&l.phase, &s, 1);
  if (l.fadeOn) {
    l.level = std::min(l.level + f.dt, l.fadeTime);
  } else {
    l.level -= f.dt;
    if (l.level < 0.0f) {
      l.level = 0.0f;
      l.culled = 1;
      return false;
    }
  }
  const float fade = l.fadeTime > 0.0f ? l.level / l.fadeTime : 1.0f;
  float i;
  if (l.animMode == 1) {
    const float k = std::min(f.dt * l.animSpeed * 0.066667f, 1.0f);
    const float u = RandomUnitFloat();
    l.radius += ((2.0f * u - 1.0f) * l.radiusAmp + l.radiusBase - l.radius) * k;
    const float u2 = RandomUnitFloat();
    i = l.intensity + ((2.0f * u2 - 1.0f) * l.intensityAmp + l.intensityBase - l.intensity) * k;
  } else {
    l.radius = s * l.radiusAmp + l.radiusBase;
    i = s * l.intensityAmp + l.intensityBase;
  }
  l.intensity = i * fade;
  if (l.radius <= 0.0f || l.intensity <= 0.0f) {
    Hide(l);
    return false;
  }
  Vec4 p = l.position;
  if (l.followPos) {
    if (l.followAngle) {
      const float a = l.angleSign ? *l.followAngle : -*l.followAngle;
      const float x = p.x * std::cos(a) - p.y * std::sin(a);
      const float y = p.y * std::cos(a) + p.x * std::sin(a);
      p.x = x;
      p.y = y;
    }
    p.x += l.followPos->x;
    p.y += l.followPos->y;
    p.z += l.followPos->z;
  }
  const float* m = f.view.m;
  l.viewPosition = Vec4{p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                        p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14], 1.0f};
  if (!Visible(f, l.viewPosition, l.radius)) {
    Hide(l);
    return false;
  }
  l.culled = 0;
  const float dx = p.x - f.eye.x, dy = p.y - f.eye.y, dz = p.z - f.eye.z;
  l.sortKey = dx * dx + dy * dy + dz * dz - l.radius * l.radius;
  if (!l.leaving) {
    l.drawFade = f.smooth ? std::min(l.drawFade + f.dt, 10.0f) : 10.0f;
  } else {
    l.drawFade -= f.dt;
    if (!f.smooth || l.drawFade < 0.0f) {
      l.drawFade = 0.0f;
      l.inDrawList = 0;
    }
  }
  return true;
}

DrawPointLight Draw(const MapLight& l) {
  const float k = l.intensity * (l.drawFade * 0.1f);
  return DrawPointLight{{l.viewPosition.x, l.viewPosition.y, l.viewPosition.z, l.radius},
                        {l.colour.x * k, l.colour.y * k, l.colour.z * k, l.falloff}};
}

// Lights that held a slot keep it, nearest first, while they rank within the budget among all
// visible lights; the nearest newcomers fill what is left.
void StepReference(Reference& r, const Frame& f, int32_t budget) {
  std::vector<int32_t> held, fresh;
  for (int32_t i = 0; i < static_cast<int32_t>(r.lights.size()); ++i) {
    MapLight& l = r.lights[i];
    if (l.free) continue;
    const bool visible = StepLight(l, f);
    if (l.level <= 0.0f && l.autoRelease) {
      l.free = 1;
      l.owner = nullptr;
      l.followPos = nullptr;
      l.followAngle = nullptr;
    }
    if (visible) (l.inDrawList ? held : fresh).push_back(i);
  }
  auto nearer = [&](int32_t a, int32_t b) { return r.lights[a].sortKey < r.lights[b].sortKey; };
  std::stable_sort(held.begin(), held.end(), nearer);
  std::stable_sort(fresh.begin(), fresh.end(), nearer);
  fresh.resize(std::min<size_t>(fresh.size(), static_cast<size_t>(budget)));
  r.draw.clear();
  for (size_t k = 0; k < held.size(); ++k) {
    MapLight& l = r.lights[held[k]];
    if (static_cast<int32_t>(r.draw.size()) >= budget) {
      l.inDrawList = 0;
      l.leaving = 1;
      continue;
    }
    const auto nearerFresh = std::count_if(fresh.begin(), fresh.end(),
                                           [&](int32_t j) { return r.lights[j].sortKey < l.sortKey; });
    r.draw.push_back(Draw(l));
    l.leaving = static_cast<int32_t>(k + static_cast<size_t>(nearerFresh)) >= budget ? 1 : 0;
  }
  for (int32_t j : fresh) {
    if (static_cast<int32_t>(r.draw.size()) >= budget) break;
    MapLight& l = r.lights[j];
    l.inDrawList = 1;
    l.leaving = 0;
    r.draw.push_back(Draw(l));
  }
}

Matrix44 LookFrom(float yaw, const Vec4& eye) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  Matrix44 v = IdentityMatrix;
  v.m[0] = c;
  v.m[2] = s;
  v.m[8] = -s;
  v.m[10] = c;
  v.m[12] = -(eye.x * c - eye.z * s);
  v.m[13] = -eye.y;
  v.m[14] = -(eye.x * s + eye.z * c);
  return v;
}

TEST(MapLightStep, MatchesAPlainPerLightVersionBitForBit) {
  hal::CrtSrand(99);
  auto m = std::make_unique<MapLightManager>();
  ResetMapLights(m.get());
  Vec4 followPos[3] = {{1, 0, 5, 1}, {-3, 1, 20, 1}, {0, 0, 0, 1}};
  float followAngle[2] = {0.3f, -1.2f};
  std::vector<int32_t> ids;
  auto addLight = [&](int32_t n) {
    const Vec4 p{RandomUnitFloat() * 120.0f - 60.0f, RandomUnitFloat() * 30.0f - 15.0f,
                 RandomUnitFloat() * 150.0f - 30.0f, 1.0f};
    const int32_t id = AddMapLight(m.get(), "lamp", p, Vec4{1, 0.5f, 0.25f, 1}, 3.0f + RandomUnitFloat() * 3.0f,
                                   0.5f + RandomUnitFloat(), 0.5f);
    MapLight* l = GetMapLightById(m.get(), id);
    l->animSpeed = 0.5f + RandomUnitFloat() * 30.0f;
    l->radiusAmp = n % 5 == 0 ? 0.0f : RandomUnitFloat() * 2.0f;
    l->intensityAmp = n % 5 == 0 ? 0.0f : RandomUnitFloat() * 0.8f;
    l->animMode = n % 7 == 0 ? 1 : 0;
    if (n % 23 == 0) l->radiusBase = -1.0f;  // never lit
    if (n % 11 == 0) l->followPos = &followPos[n % 3];
    if (n % 22 == 0) {
      l->followAngle = &followAngle[n % 2];
      l->angleSign = static_cast<uint8_t>(n % 4 == 0);
    }
    ids.push_back(id);
  };
  for (int32_t n = 0; n < 700; ++n) addLight(n);

  Vec4 eye{0, 2, -10, 1};
  for (int32_t step = 0; step < 400; ++step) {
    // Changes between frames, as scripts and loaders make them.
    if (step % 37 == 5) SetMapLightBudget(m.get(), 1 + (step * 7) % 48);
    if (step % 13 == 3) {
      const int32_t id = ids[static_cast<size_t>(step * 31) % ids.size()];
      MapLightFadeById(m.get(), id, step % 2 == 0, step % 3 == 0 ? 0.0f : 5.0f + static_cast<float>(step % 40),
                       step % 4 == 1);
    }
    if (step % 29 == 7) ReleaseMapLight(m.get(), ids[static_cast<size_t>(step * 17) % ids.size()]);
    if (step % 19 == 0) addLight(step);
    followPos[0].z += 0.7f;
    followPos[2].x = std::sin(static_cast<float>(step) * 0.1f) * 30.0f;
    followAngle[0] += 0.05f;
    eye.z += 0.2f;
    Frame f{step % 17 == 0 ? 0.0f : 0.5f + static_cast<float>(step % 3) * 0.5f,
            step % 50 != 9,
            LookFrom(std::sin(static_cast<float>(step) * 0.02f) * 0.8f, eye),
            eye,
            1.0f,
            16.0f / 9.0f,
            0.1f,
            step % 60 < 30 ? 300.0f : 80.0f};

    Reference ref;
    ref.lights.resize(static_cast<size_t>(m->lightCount));
    if (!ref.lights.empty())
      std::memcpy(static_cast<void*>(ref.lights.data()), m->lights, sizeof(MapLight) * ref.lights.size());
    const int32_t budget = m->drawBudget;
    hal::CrtSrand(static_cast<uint32_t>(1000 + step));
    StepReference(ref, f, budget);
    hal::CrtSrand(static_cast<uint32_t>(1000 + step));
    UpdateMapLights(m.get(), f.dt, f.smooth, f.view, f.eye, f.fovY, f.aspect, f.nearZ, f.farZ);

    ASSERT_EQ(m->drawCount, static_cast<int32_t>(ref.draw.size())) << "step " << step;
    if (!ref.draw.empty()) {
      ASSERT_EQ(std::memcmp(m->drawLights, ref.draw.data(), sizeof(DrawPointLight) * ref.draw.size()), 0)
          << "step " << step;
    }
    for (size_t i = 0; i < ref.lights.size(); ++i) {
      const MapLight& a = m->lights[i];
      const MapLight& b = ref.lights[i];
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0)
          << "step " << step << " light " << i << ": level " << a.level << "/" << b.level << " fade " << a.drawFade
          << "/" << b.drawFade << " key " << a.sortKey << "/" << b.sortKey << " leaving " << int(a.leaving) << "/"
          << int(b.leaving) << " listed " << int(a.inDrawList) << "/" << int(b.inDrawList);
    }
  }
}

}  // namespace
