// A data root on disk with the file system, a texture manager, a game context and a field
// scene, the recording field hooks, and small models and trees made in code.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "field/field_area.h"
#include "field/field_map.h"
#include "field/map_arg.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/node.h"
#include "render/texture/tex_mgr.h"
#include "table/item_tables.h"
#include "table/minimap_table.h"
#include "table/motion_pool.h"
#include "table/object_set.h"
#include "writers/arb_writer.h"
#include "writers/ccsv_writer.h"
#include "support/capture.h"
#include "support/fake_field_hooks.h"
#include "support/it3_writer.h"
#include "support/kernel_harness.h"
#include "support/temp_dir.h"

namespace fieldtest {

inline const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// An .it3 model of a root and the named children (node flags as given).
inline it3::Bytes Model(const std::string& root, const std::vector<std::pair<std::string, uint32_t>>& children) {
  it3::Writer w;
  w.Chunk("INFO", it3::InfoBody(root, kIdentity, 0));
  it3::Writer names;
  names.Name("", 64).U32(static_cast<uint32_t>(children.size()));
  for (const auto& c : children) names.Name(c.first, 64);
  w.Chunk("CHID", names.Data());
  for (const auto& c : children) w.Chunk("INFO", it3::InfoBody(c.first, kIdentity, c.second));
  return w.Data();
}

inline CNode* NewNode(const char* name) {
  CNode* n = new (MemAlloc(sizeof(CNode))) CNode();
  n->Init();
  std::snprintf(n->m_name, sizeof(n->m_name), "%s", name);
  return n;
}

inline CNode* Child(CNode* parent, const char* name, uint32_t flags = 0) {
  CNode* c = parent->AddChild(name);
  if (c) c->m_flags |= flags;
  return c;
}

class FieldWorld : public testing::Test {
 protected:
  void SetUp() override {
    PathStateClear(&paths_);
    PathStateSetAllFolders(&paths_, dir_.path().c_str());
    InstallPathState(&paths_);
    CaptureStdout([] { FileSystemStart(); });
    if (WithDevice()) {
      // The kernel starts the fixture's manager on the reference device: textures get surfaces.
      textures_ = std::make_unique<CTexMgr_Y>();
      harness_ = std::make_unique<KernelHarness>(KernelHarness::WithTexMgr(textures_.get()));
      ASSERT_EQ(harness_->Start(), 1);
    } else {
      textures_ = std::make_unique<CTexMgr>();
      CTexMgr::Init(textures_.get(), nullptr);
    }
    ResetFieldArea();
    hooks_.Install();
    context_ = std::make_unique<GameContext>();
    scene_ = std::make_unique<FieldScene>();
    FieldSceneInit(scene_.get(), context_.get());
  }
  void TearDown() override {
    CaptureStdout([&] { FieldSceneFree(scene_.get()); });
    scene_.reset();
    MinimapTableFree(context_->minimap.get());
    FreeMapNameTable(context_->mapNames.get());
    if (GamePool(kPoolMotScr).items) MotionPoolDestroy(&GamePool(kPoolMotScr));
    if (harness_) harness_.reset();
    else CTexMgr::Shutdown(textures_.get());
    textures_.reset();
    CaptureStdout([] { FileSystemEnd(); });
    InstallPathState(nullptr);
    ResetFieldArea();
  }
  std::string Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
    return dir_.Write(relative, bytes);
  }
  // The game's map list (text/minimap.csv) from data rows: map id, storey step, floor count,
  // scale, angle in degrees, tint flag, event text, layer model, attached file, floor names.
  void UseMapList(const ccsv::Rows& rows) {
    Put("text/minimap.tbb", ccsv::Plain(ccsv::FromRows(rows)));
    LoadMinimapTable(context_->minimap.get(), TableLoadContext{}, DataPath(GetPathState(), "text/minimap.csv"));
  }
  // The area-name table (text/mapname.csv): area id, name, a text, seal id.
  void UseAreaNames(const ccsv::Rows& rows) {
    Put("text/mapname.tbb", ccsv::Plain(ccsv::FromRows(rows)));
    LoadMapNameTable(context_->mapNames.get(), nullptr);
  }
  // The game's motion-set pool, which the map's motion-set lists load into, and compiled sets
  // for the given definition paths (their ".mtb" twins, a few bytes each).
  void UseMotionPool(const std::vector<std::string>& definitions) {
    CreateGamePool(kPoolMotScr);
    MotionPoolBind(&GamePool(kPoolMotScr));
    for (const std::string& d : definitions) Put(d.substr(0, d.size() - 1) + "b", {1, 2, 3, 4});
  }
  // The pool's sets in load order, as "key lifetime".
  static std::vector<std::string> MotionSets() {
    std::vector<std::string> out;
    TCMemMgr& pool = GamePool(kPoolMotScr);
    for (int32_t i = 0; pool.items && i < pool.count; ++i) {
      const auto* reader = static_cast<const CMotionScr*>(pool.items[i]);
      out.push_back(std::string(reader->fileKey) + " " + std::to_string(reader->lifetime));
    }
    return out;
  }
  // Writes map/<name>/<name>.arb and loads it; the log in log_.
  int32_t Load(const std::string& name, const arb::Writer& w) {
    const std::string path = Put("map/" + name + "/" + name + ".arb", w.Data());
    int32_t result = 0;
    log_ = CaptureStdout([&] { result = LoadMapArg(scene_.get(), path.c_str()); });
    return result;
  }

  // True for a fixture whose texture manager must create real textures.
  virtual bool WithDevice() const { return false; }

  TempDir dir_{"FieldWorld"};
  PathState paths_{};
  std::unique_ptr<CTexMgr> textures_;
  std::unique_ptr<KernelHarness> harness_;
  FakeFieldHooks hooks_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<FieldScene> scene_;
  std::string log_;
};

}  // namespace fieldtest
