#include "field/place_map_objects.h"

#include "field/chara_lights.h"
#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_model_ops.h"
#include "field/node_groups.h"
#include "field/place_objects.h"
#include "model/node.h"

namespace {

constexpr float kDegrees = 57.29578f;

// The light of a node the map does not have stays at the origin frame.
const Matrix44& IdentityFrame() {
  static const Matrix44 identity = [] {
    Matrix44 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
  }();
  return identity;
}

const char* Text(const ArgFieldTable& t, int32_t n) { return t.S(n) ? t.S(n) : ""; }

}  // namespace

bool PlaceFieldMapObject(FieldScene* scene, int32_t kind, const ArgFieldTable& t, const PlaceArgs& args) {
  if (!scene) return false;
  auto pos = [&](int32_t n) { return PlaceTransform(args, t.f[n], t.f[n + 1], t.f[n + 2]); };
  CNode* main = scene->map.mainModel;
  switch (kind) {
    case 0xD00000:
    case 0x8000000: {
      const Vec4 p = pos(3);
      AttachMapModel(scene, kind == 0xD00000 ? AttachTarget::kMainAndSecond : AttachTarget::kLayer, Text(t, 0),
                     Text(t, 1), Text(t, 2), p.x, p.y, p.z, t.f[6] + args.angle * kDegrees);
      return true;
    }
    case 0x1000000:
      if (main) CreateLoDNode(main, Text(t, 0), Text(t, 1), Text(t, 2), pos(3), t.f[6], t.f[7]);
      return true;
    case 0xF00000: {
      CNode* node = main && t.S(1) ? FindMapNode(main, t.S(1)) : nullptr;
      const Matrix44* frame = node ? &node->m_worldmatrix : &IdentityFrame();
      AddCharaLight(Text(t, 0), frame, pos(2), Vec4{t.f[6], t.f[7], t.f[8], 0.0f}, t.f[9], t.f[10], t.f[11]);
      return true;
    }
    default: return false;
  }
}
