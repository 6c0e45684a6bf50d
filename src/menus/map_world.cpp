// The world view of the map menu: the revealed areas of the world map, their model nodes, the
// hexagonal fog over the 400 x 400 world picture and the view's bounds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "game/map_rules.h"
#include "game/map_services.h"
#include "game/map_tables.h"
#include "libmisc/errorlog.h"
#include "libmisc/heap.h"
#include "libmisc/syslock.h"
#include "game/game_scene.h"
#include "menus/map_menu.h"
#include "menus/menus_area.h"
#include "model/mesh_hit.h"
#include "model/node.h"
#include "party/canvas2d.h"

namespace {

constexpr int32_t kFogRows = 78;
constexpr int32_t kFogColumns = 69;
constexpr int32_t kWorldRevealFirst = 0x100001;

bool WorldRevealed(GameScene* scene, const MapOpenRecord& r) {
  return r.revealId >= kWorldRevealFirst && GetMapMenuHooks().worldRevealed &&
         GetMapMenuHooks().worldRevealed(scene, r.revealId);
}

const MapMenuRecord* WorldMenuRecord(int32_t mapId, int32_t floor, int32_t* index) {
  int32_t count = 0;
  const MapMenuRecord* records = MapMenuRecords(&count);
  for (int32_t i = 0; records && i < count; ++i)
    if (records[i].mapId == mapId && records[i].floor == floor) {
      if (index) *index = i;
      return &records[i];
    }
  return nullptr;
}

const MapDataSetRecord* WorldCurrentSet() {
  int32_t count = 0;
  const MapDataSetRecord* sets = MapDataSetRecords(&count);
  const int32_t id = MapFlag(595);
  for (int32_t i = 0; sets && i < count; ++i)
    if (sets[i].setId == id) return &sets[i];
  return nullptr;
}

// A node name starting with "@" names the first node whose name begins with the rest.
CNode* FindAreaNode(CNode* root, const char* name) {
  if (!root || !name || !*name) return nullptr;
  int32_t counter = 0;
  return name[0] == '@' ? root->FindNodePrefix(name + 1, &counter) : root->FindNode(name, &counter);
}

void NodeCentre(const CNode* node, float* x, float* y) {
  *x = (node->m_bboxmin.x + node->m_bboxmax.x) / 2.0f;
  *y = -node->m_bboxmin.y / 2.0f - node->m_bboxmax.y / 2.0f;
}

void SetFlagsDeep(CNode* node, uint32_t bits, bool set) {
  if (set)
    MapSetFlagsTree(node, bits);
  else
    node->ClearFlags(bits);
}

}  // namespace

void WorldMapRelease(MapMenuState* state) {
  if (state->worldModel) {
    state->worldModel->Release(1);
    delete state->worldModel;
  }
  state->worldModel = nullptr;
  state->worldModels[0] = state->worldModels[1] = nullptr;
  state->worldModelLoaded = 0;
  if (state->worldPicture >= 0 && GetMapMenuHooks().releaseTexture)
    GetMapMenuHooks().releaseTexture(state->worldPicture);
  state->worldPicture = -1;
  MemFree(state->worldFog);
  state->worldFog = nullptr;
  state->worldFogCount = 0;
  state->worldReady = 0;
  MemFree(state->worldAreas);
  state->worldAreas = nullptr;
  state->worldAreaCount = 0;
  state->secondCount = 0;
}

void WorldMapSetup(GameScene* scene, MapMenuState* state, int32_t mapId) {
  WorldMapRelease(state);
  std::memset(state->worldAreaNodes, 0, sizeof state->worldAreaNodes);
  std::memset(state->areaHighlight, 0, sizeof state->areaHighlight);
  std::memset(state->secondNodes, 0, sizeof state->secondNodes);
  state->worldAreas = static_cast<int32_t*>(MemCalloc(kMapWorldAreas, sizeof(int32_t)));
  state->worldBounds[0] = state->worldBounds[1] = state->worldBounds[2] = state->worldBounds[3] = 0;
  state->worldCursor[0] = state->worldCursor[1] = 0;
  state->worldZoom = 3.0f;
  state->worldSelection = state->secondSelection = -1;
  state->requestedMap = mapId;
  for (Matrix44* m : {&state->worldPlane[0], &state->worldPlane[1], &state->worldView, &state->worldIcon,
                      &state->worldProjection})
    MatrixIdentity(m);

  state->worldStart[0] = state->worldStart[1] = 0;
  const int32_t point = GetMapMenuHooks().worldPoint
                            ? GetMapMenuHooks().worldPoint(scene, &state->worldStart[0], &state->worldStart[1])
                            : -1;
  state->worldStartMap = GetMapMenuHooks().currentMap ? GetMapMenuHooks().currentMap(scene) : -1;
  int32_t openCount = 0;
  const MapOpenRecord* opens = MapOpenRecords(&openCount);
  for (int32_t i = 0; opens && i < openCount; ++i)
    if (opens[i].revealId == point) {
      state->worldStart[0] = opens[i].worldX;
      state->worldStart[1] = opens[i].worldY;
      state->worldStartMap = opens[i].mapId;
      break;
    }

  LoadWorldAreaModel(state);
  BindWorldAreaNodes(state);

  const MapTable& sets = GetMapTable(MapTableKind::kDataSet);
  const MapDataSetRecord* set = WorldCurrentSet();
  const char* picture = set ? MapTableText(sets, set->worldTexture) : "";
  if (!picture || !*picture) picture = "visual/map/mp_world.itp";
  state->worldPicture = GetMapMenuHooks().loadTexture ? GetMapMenuHooks().loadTexture(picture) : -1;

  BuildWorldFogGrid(scene, state);

  if (mapId == state->worldStartMap) {
    state->worldCursor[0] = state->worldStart[0];
    state->worldCursor[1] = state->worldStart[1];
  } else {
    state->worldCursor[0] = state->worldCursor[1] = 200.0f;
    for (int32_t i = 0; i < state->worldAreaCount; ++i)
      if (state->worldAreas[i] == mapId && state->worldAreaNodes[i]) {
        state->worldCursor[0] = 2.0f * state->worldAreaCentres[i][0] + 200.0f;
        state->worldCursor[1] = 2.0f * state->worldAreaCentres[i][1] + 200.0f;
        break;
      }
  }

  // A sub-area of the requested map nearest the page's scroll takes the cursor.
  const MapPage& page = state->page[0];
  if (state->secondCount > 0 && page.record >= 0) {
    int32_t count = 0;
    const MapMenuRecord* records = MapMenuRecords(&count);
    float best = 0;
    for (int32_t i = 0; i < state->secondCount; ++i) {
      const int32_t r = state->secondRecords[i];
      if (!records || r < 0 || r >= count || records[r].mapId != mapId || !state->secondNodes[i]) continue;
      float px, py;
      MapWorldToPage(page, records[r].cursorX, records[r].cursorY, &px, &py);
      const float d = (px - page.scrollX) * (px - page.scrollX) + (py - page.scrollY) * (py - page.scrollY);
      if (best > 0 && d >= best) continue;
      best = std::max(d, 1e-30f);
      const CNode* n = state->secondNodes[i];
      state->worldCursor[0] = (n->m_bboxmin.x + n->m_bboxmax.x) / 2.0f * 2.0f + 200.0f;
      state->worldCursor[1] = (-n->m_bboxmin.y / 2.0f - n->m_bboxmax.y / 2.0f) * 2.0f + 200.0f;
    }
  }

  // A home marker whose area has a warp on page 0's map moves the cursor to it.
  int32_t markerCount = 0;
  const EventMarkerRecord* markers = EventMarkerRecords(&markerCount);
  int32_t warpCount = 0;
  const WarpRecord* warps = WarpRecords(&warpCount);
  for (int32_t i = 0; markers && i < markerCount; ++i) {
    const EventMarkerRecord& m = markers[i];
    if ((m.type != 18 && m.type != 19 && m.type != 36) || !CheckFlagCondition(&m)) continue;
    const MapMenuRecord* area = WorldMenuRecord(m.param, 0, nullptr);
    if (!area) continue;
    for (int32_t w = 0; warps && w < warpCount; ++w)
      if (warps[w].warpGroup == area->warpGroup && (warps[w].kind == 10 || warps[w].kind == 1) &&
          warps[w].mapId == page.mapId) {
        state->worldCursor[0] = m.worldX;
        state->worldCursor[1] = m.worldY;
        break;
      }
  }

  state->worldScroll[0] = state->worldCursor[0];
  state->worldScroll[1] = state->worldCursor[1];
  state->worldPick = state->worldModelLoaded
                         ? MapWorldPick(state->worldModels[0], state->worldModels[1], state->worldStart[0],
                                        state->worldStart[1])
                         : 0;
  if (int32_t* flags = GetMapServices().flags) flags[630] &= ~1;
  state->mode = 1;
}

void LoadWorldAreaModel(MapMenuState* state) {
  if (state->worldModel) {
    state->worldModel->Release(1);
    delete state->worldModel;
    state->worldModel = nullptr;
  }
  state->worldModelLoaded = 0;
  state->worldModels[0] = state->worldModels[1] = nullptr;
  const MapTable& sets = GetMapTable(MapTableKind::kDataSet);
  const MapDataSetRecord* set = WorldCurrentSet();
  const char* name = set ? MapTableText(sets, set->worldModel) : "";
  if (!name || !*name) name = "visual/map/wmaparea.it3";
  auto* node = new (std::nothrow) CNode();
  if (!node) return;
  node->Init();
  if (!node->LoadIt3(name, 0, 0, 0, nullptr)) {
    node->Release(1);
    delete node;
    return;
  }
  node->SetupMatrix(0);
  node->BuildNodeList();
  node->ResetColor();
  node->BackupFlags();
  node->BackupState();
  int32_t counter = 0;
  state->worldModels[0] = node->FindNode("_south", &counter);
  counter = 0;
  state->worldModels[1] = node->FindNode("_north", &counter);
  for (CNode* m : state->worldModels)
    if (m) {
      m->BuildNodeList();
      m->ClearFlags(4);
    }
  Matrix44 model = IdentityMatrix;
  model.m[0] = 2.0f;
  model.m[5] = -2.0f;
  model.m[10] = 0.0f;
  model.m[12] = 200.0f;
  model.m[13] = 200.0f;
  MatrixMultiply(&model, &state->worldPlane[0], &state->worldPlane[0]);
  node->ResetColor();
  node->Animate(0.0f, 0);
  // The file's state words may mark matrices as done: they are worked out here from the model
  // matrix (and the draw skips nodes whose matrices were never made).
  node->ClearState(kStateFinal);
  node->CalcMatrix(&state->worldPlane[0], nullptr);
  state->worldModel = node;
  state->worldModelLoaded = 1;
}

void BindWorldAreaNodes(MapMenuState* state) {
  if (!state->worldAreas) state->worldAreas = static_cast<int32_t*>(MemCalloc(kMapWorldAreas, sizeof(int32_t)));
  if (!state->worldAreas) return;
  state->worldAreaCount = 0;
  state->secondCount = 0;
  if (!state->worldModelLoaded) ErrorLog("WORLD MAP SELECT IT3 NO LOAD.");

  GameScene* scene = nullptr;  // the reveal hook reads the running game's state
  int32_t openCount = 0;
  const MapOpenRecord* opens = MapOpenRecords(&openCount);
  bool full = false;
  for (int32_t i = 0; opens && i < openCount; ++i) {
    if (!WorldRevealed(scene, opens[i])) continue;
    const int32_t m = opens[i].mapId;
    if (std::find(state->worldAreas, state->worldAreas + state->worldAreaCount, m) !=
        state->worldAreas + state->worldAreaCount)
      continue;
    if (state->worldAreaCount >= kMapWorldAreas) {
      if (!full) ErrorLog("world map: more than %d revealed areas; the rest are left out\n", kMapWorldAreas);
      full = true;
      continue;
    }
    state->worldAreas[state->worldAreaCount++] = m;
  }
  if (state->worldAreaCount == 0) state->worldAreas[state->worldAreaCount++] = 0;
  if (!state->worldModelLoaded) return;

  CNode* root = state->worldModel;
  SetFlagsDeep(root, 4, false);
  SetFlagsDeep(root, 0x20, true);
  const MapTable& menus = GetMapTable(MapTableKind::kMenu);
  for (int32_t i = 0; i < state->worldAreaCount; ++i) {
    state->worldAreaNodes[i] = nullptr;
    state->worldAreaCentres[i][0] = state->worldAreaCentres[i][1] = 0;
    const MapMenuRecord* record = WorldMenuRecord(state->worldAreas[i], 0, nullptr);
    CNode* node = record ? FindAreaNode(root, MapTableText(menus, record->nodeName)) : nullptr;
    if (node) {
      node->ClearFlags(0x20);
      state->worldAreaNodes[i] = node;
      NodeCentre(node, &state->worldAreaCentres[i][0], &state->worldAreaCentres[i][1]);
    }
    for (int32_t f = -1; state->secondCount < kMapWorldAreas; --f) {
      int32_t index = -1;
      const MapMenuRecord* sub = WorldMenuRecord(state->worldAreas[i], f, &index);
      if (!sub) break;
      CNode* subNode = FindAreaNode(root, MapTableText(menus, sub->nodeName));
      if (!subNode) continue;
      subNode->ClearFlags(0x20);
      state->secondRecords[state->secondCount] = index;
      state->secondNodes[state->secondCount++] = subNode;
    }
  }
}

void BuildWorldFogGrid(GameScene* scene, MapMenuState* state) {
  MemFree(state->worldFog);
  state->worldFog = nullptr;
  state->worldFogCount = 0;
  state->worldReady = 0;

  int32_t openCount = 0;
  const MapOpenRecord* opens = MapOpenRecords(&openCount);
  std::vector<uint8_t> revealed(static_cast<size_t>(std::max(openCount, 0)), 0);
  for (int32_t i = 0; opens && i < openCount; ++i) {
    if (opens[i].revealId != -1) {
      revealed[i] = WorldRevealed(scene, opens[i]);
      continue;
    }
    // A record without its own reveal id follows every record of its map that has one.
    if (i > 0 && opens[i - 1].revealId == -1 && opens[i - 1].mapId == opens[i].mapId) {
      revealed[i] = revealed[i - 1];
      continue;
    }
    bool all = true;
    for (int32_t j = 0; j < openCount && all; ++j)
      if (opens[j].mapId == opens[i].mapId && opens[j].revealId != -1 && !WorldRevealed(scene, opens[j])) all = false;
    revealed[i] = all;
  }

  const MapDataSetRecord* set = WorldCurrentSet();
  const int32_t mode = set ? set->filterMode : 0;
  float region[4] = {};
  if (mode == 2 && set) {
    float w = 0, h = 0;
    if (state->worldPicture >= 0) CanvasTextureSize(state->worldPicture, &w, &h);
    const float sx = w > 0 ? 400.0f / w : 1.0f / 2048.0f, sy = h > 0 ? 400.0f / h : 1.0f / 2048.0f;
    region[0] = set->region[0] * sx;
    region[1] = set->region[1] * sy;
    region[2] = set->region[2] * sx;
    region[3] = set->region[3] * sy;
  }

  std::vector<MapFogVertex> grid(static_cast<size_t>(kFogRows) * kFogColumns);
  float box[4] = {1e30f, 1e30f, -1e30f, -1e30f};
  auto extend = [&](float x0, float y0, float x1, float y1) {
    box[0] = std::min(box[0], x0);
    box[1] = std::min(box[1], y0);
    box[2] = std::max(box[2], x1);
    box[3] = std::max(box[3], y1);
  };
  for (int32_t i = 0; i < kFogRows; ++i)
    for (int32_t j = 0; j < kFogColumns; ++j) {
      const bool shifted = j >= 1 && (i % 2 == 0 || j == kFogColumns - 1);
      MapFogVertex& v = grid[static_cast<size_t>(i) * kFogColumns + j];
      v.x = 6.0f * j - 3.0f - (shifted ? 3.0f : 0.0f);
      v.y = 5.196152f * i;
      v.z = 0;
      v.u = 0.05818732f * j - 0.0074626864f - (shifted ? 0.02909366f : 0.0f);
      v.v = 0.051282052f * i;
      bool clear = (state->openFlags & kMapOpenNoFog) != 0;
      if (!clear && mode == 2) {
        clear = v.x >= region[0] && v.x <= region[2] && v.y >= region[1] && v.y <= region[3];
      } else if (!clear) {
        for (int32_t r = 0; opens && r < openCount && !clear; ++r) {
          if (!revealed[r]) continue;
          const MapOpenRecord& o = opens[r];
          if (v.x < o.outer[0] || v.x > o.outer[2] || v.y < o.outer[1] || v.y > o.outer[3]) continue;
          const float dx = v.x - o.centreX, dy = v.y - o.centreY;
          clear = (v.x >= o.inner[0] && v.x <= o.inner[2] && v.y >= o.inner[1] && v.y <= o.inner[3]) ||
                  std::fabs(dx) + std::fabs(dy) <= o.diamondRadius || dx * dx + dy * dy <= o.circleRadiusSq;
        }
      }
      v.rgba[0] = v.rgba[1] = v.rgba[2] = 255;
      v.rgba[3] = clear ? 0 : 255;
      if (clear) extend(v.x - 2.0f, v.y - 2.0f, v.x + 2.0f, v.y + 2.0f);
    }

  if (mode != 2) {
    {
      MapIconEntry* list = GetMapMenuHooks().iconList ? GetMapMenuHooks().iconList(scene) : nullptr;
      if (list && scene) CRWLock::ReadLock(&scene->markerLock);
      for (int32_t i = 0; list && i < kMapIconListSize; ++i) {
        float x, y;
        if (list[i].type > 0 && MapIconWorldPos(scene, &list[i], &x, &y)) extend(x, y, x, y);
      }
      if (list && scene) CRWLock::ReadUnlock(&scene->markerLock);
    }
    int32_t markerCount = 0;
    const EventMarkerRecord* markers = EventMarkerRecords(&markerCount);
    for (int32_t i = 0; markers && i < markerCount; ++i) {
      const EventMarkerRecord& m = markers[i];
      if (!m.hidden && m.onWorldMap && CheckFlagCondition(&m)) extend(m.worldX, m.worldY, m.worldX, m.worldY);
    }
  }
  if (box[0] > box[2]) {
    box[0] = box[1] = 190.0f;
    box[2] = box[3] = 210.0f;
  }
  std::memcpy(state->worldBounds, box, sizeof box);

  auto* strip = static_cast<MapFogVertex*>(MemCalloc(kWorldFogVertices, sizeof(MapFogVertex)));
  if (!strip) {
    ErrorLog("world map fog: out of memory\n");
    return;
  }
  int32_t out = 0;
  auto put = [&](int32_t row, int32_t column) {
    if (out < kWorldFogVertices) strip[out++] = grid[static_cast<size_t>(row) * kFogColumns + column];
  };
  for (int32_t p = 0; p < kFogRows - 1; ++p) {
    const int32_t first = p % 2 == 0 ? p : p + 1, second = p % 2 == 0 ? p + 1 : p;
    if (p > 0) put(first, 0);  // joins the previous pair's last vertex to this one's first
    for (int32_t j = 0; j < kFogColumns; ++j) {
      put(first, j);
      put(second, j);
    }
    if (p < kFogRows - 2) put(second, kFogColumns - 1);
  }
  state->worldFog = strip;
  state->worldFogCount = out;
  state->worldReady = 1;
}

void DrawWorldAreaModel(MapMenuState* state) {
  CNode* root = state->worldModel;
  if (!state->worldModelLoaded || !root) return;
  constexpr float kTwoPi = 6.28318530718f;
  const float s = std::sin(std::fmod(state->clock, 83.0f) * kTwoPi / 83.0f);
  auto draw = [&](const float colour[4]) {
    if (auto hook = GetMapMenuHooks().drawModel) {
      hook(root, &state->worldView, &state->worldProjection, colour);
      return;
    }
    const Vec4 c{colour[0], colour[1], colour[2], colour[3]};
    root->Draw(&state->worldView, &state->worldProjection, -1, &c, nullptr, 0, 0);
  };
  root->BackupFlags();
  // The areas first, the sub-areas left out; then the sub-areas alone, brighter.
  for (int32_t i = 0; i < state->secondCount; ++i)
    if (state->secondNodes[i]) SetFlagsDeep(state->secondNodes[i], 0x20, true);
  const float areas[4] = {0.5f, 0.5f, 0.75f, 0.65f + 0.15f * s};
  draw(areas);
  if (state->secondCount > 0) {
    SetFlagsDeep(root, 0x20, true);
    for (int32_t i = 0; i < state->secondCount; ++i)
      if (state->secondNodes[i]) SetFlagsDeep(state->secondNodes[i], 0x20, false);
    const float subAreas[4] = {0.7f, 0.7f, 1.0f, 0.65f + 0.3f * s};
    draw(subAreas);
  }
  root->RestoreFlags(0xFFFFFFFFu);
}

namespace {

void NearestMeshHit(CNode* node, const Vec4& a, const Vec4& b, float* bestSq, CNode** best) {
  MeshHit hit{};
  int32_t done = 0;
  float sq = *bestSq;
  if (CNode::HitCheckMesh(node, &done, &sq, kNodeCollidable, &a, &b, &hit, 2, 0, 0) != 0 && sq <= *bestSq) {
    *bestSq = sq;
    *best = hit.node ? hit.node : node;
  }
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children && node->m_children[i]) NearestMeshHit(node->m_children[i], a, b, bestSq, best);
}

}  // namespace

void MapSetFlagsTree(CNode* node, uint32_t bits) {
  node->m_flags |= bits;
  for (int32_t i = 0; i < node->m_childcount; ++i)
    if (node->m_children && node->m_children[i]) MapSetFlagsTree(node->m_children[i], bits);
}

CNode* MapNearestMeshHit(CNode* root, const Vec4& a, const Vec4& b) {
  float bestSq = kMeshHitFar;
  CNode* hit = nullptr;
  NearestMeshHit(root, a, b, &bestSq, &hit);
  return hit;
}

bool MapNodeWithin(const CNode* hit, const CNode* node) {
  for (const CNode* n = hit; n; n = n->m_parent)
    if (n == node) return true;
  return false;
}

int32_t MapWorldPickArea(const MapMenuState* state, float x, float y, bool second) {
  CNode* root = state->worldModel;
  if (!state->worldModelLoaded || !root) return -1;
  const int32_t count = second ? state->secondCount : state->worldAreaCount;
  CNode* const* nodes = second ? state->secondNodes : state->worldAreaNodes;
  // Only the listed nodes and what lies below them are pickable for this pick.
  root->BackupFlags();
  root->ClearFlags(kNodeCollidable);
  for (int32_t i = 0; i < count; ++i)
    if (nodes[i]) SetFlagsDeep(nodes[i], kNodeCollidable, true);
  const Vec4 a{x * 0.5f + 100.0f, 300.0f - y * 0.5f, 0.0f, 1.0f};
  const Vec4 b{a.x, a.y, -10.0f, 1.0f};
  const CNode* hit = MapNearestMeshHit(root, a, b);
  root->RestoreFlags(kNodeCollidable);
  for (int32_t i = 0; hit && i < count; ++i)
    if (nodes[i] && MapNodeWithin(hit, nodes[i])) return i;
  return -1;
}
