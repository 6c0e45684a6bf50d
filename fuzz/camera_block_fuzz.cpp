// Arbitrary bytes as the camera's 200-byte save block, loaded against a small world: a floor,
// a pillar and two named map nodes the block may refer to, then a few updates.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "model/node.h"
#include "support/camera_world.h"

namespace {

struct Model {
  CNode eye, target;
  Model() {
    std::snprintf(eye.m_name, sizeof eye.m_name, "cam_eye");
    std::snprintf(target.m_name, sizeof target.m_name, "cam_target");
    eye.m_worldmatrix.m[14] = 3.0f;
    eye.m_worldmatrix.m[13] = -6.0f;
  }
};

Model* g_model = nullptr;

CNode* Find(GameScene*, const char* name, bool prefix) {
  for (CNode* n : {&g_model->eye, &g_model->target}) {
    const size_t len = std::strlen(name);
    if (prefix ? std::strncmp(n->m_name, name, len) == 0 : std::strcmp(n->m_name, name) == 0) return n;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (fuzz::Quiet(), true);
  (void)quiet;
  Model model;
  g_model = &model;
  camworld::World world;
  world.AddFloor(0.0f);
  world.AddBox(camworld::P(-1, -9, 0), camworld::P(1, -7, 5));
  GetCameraHooks().findMapNode = Find;
  world.Start();
  uint8_t block[kCameraBlockBytes] = {};
  std::memcpy(block, data, size < sizeof block ? size : sizeof block);
  if (size > 0 && (data[0] & 1)) world.context()->sceneState |= 0x4u;
  CameraLoadState(world.cam(), block);
  world.Tick(3);
  uint8_t out[kCameraBlockBytes];
  CameraSaveBlock(world.cam(), out);
  g_model = nullptr;
  return 0;
}
