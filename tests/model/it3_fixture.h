// Small .it3 files made by the writer, served from the file cache, with the texture manager
// that holds the shared model caches.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "libmisc/file.h"
#include "libmisc/filecache.h"
#include "libmisc/filesystem.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "model/it3_reader.h"
#include "model/model_area.h"
#include "model/node.h"
#include "model/vpack.h"
#include "render/texture/tex_mgr.h"
#include "support/capture.h"
#include "support/it3_writer.h"

namespace it3test {

using it3::Bytes;
using it3::Writer;

inline const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

inline Bytes Info(const std::string& name, uint32_t flags = 0, float x = 0, float y = 0, float z = 0) {
  float m[16];
  std::memcpy(m, kIdentity, sizeof(m));
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return it3::InfoBody(name, m, flags);
}

inline Bytes Children(const std::vector<std::string>& names) {
  Writer w;
  w.Name("", 64).U32(static_cast<uint32_t>(names.size()));
  for (const std::string& n : names) w.Name(n, 64);
  return w.Data();
}

// Packed vertices on a line; weight 4 (the strip-restart field) set unless listed as a marker.
inline Bytes PackedVertices(int32_t n, const std::vector<int32_t>& markers = {}) {
  Bytes out;
  for (int32_t v = 0; v < n; ++v) {
    it3::PackedVertex pv;
    pv.pos[0] = static_cast<float>(v);
    pv.pos[1] = static_cast<float>(v % 2);
    pv.weights[3] = 1;
    for (int32_t m : markers)
      if (m == v) pv.weights[3] = 0;
    const Bytes b = it3::PackedVertexBytes(pv);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A VPA5 (or VPA6 / VPA7) body of one pack of n packed vertices and the given 16-bit indices
// (for VPA6 only the count is written).
inline Bytes StreamPack(const char* tag, int32_t n, const std::vector<uint16_t>& indices, int32_t indexCount = -1,
                        const std::vector<int32_t>& markers = {}) {
  it3::OldPackHeader h;
  h.vertexCount = n;
  const Bytes vertices = PackedVertices(n, markers);
  Writer w;
  w.U32(1).U32(static_cast<uint32_t>(vertices.size()));
  w.U32(0).Raw(it3::PackHeaderBytes(h));
  w.Pieced(vertices, false);
  Bytes idx;
  for (uint16_t i : indices) {
    idx.push_back(static_cast<uint8_t>(i));
    idx.push_back(static_cast<uint8_t>(i >> 8));
  }
  const bool vpa6 = std::strcmp(tag, "VPA6") == 0;
  w.U32(vpa6 ? 0 : static_cast<uint32_t>(idx.size()));
  w.U32(static_cast<uint32_t>(indexCount >= 0 ? indexCount : static_cast<int32_t>(indices.size())));
  if (!vpa6) w.Pieced(idx, false);
  return w.Data();
}

// A KAN5 body: one translation track with the given keys (frame, x), others empty.
inline Bytes Kan5(const std::vector<std::pair<int32_t, float>>& keys, uint32_t scaleKeys = 0) {
  Writer w;
  w.U32(static_cast<uint32_t>(keys.size())).U32(0).U32(scaleKeys).U32(0).U32(0);
  for (int i = 0; i < 5; ++i) w.U32(0);
  if (!keys.empty()) {
    for (const auto& k : keys) w.I32(k.first);
    for (const auto& k : keys) w.Vec4(k.second, 0, 0, 0);
    for (size_t i = 0; i < keys.size(); ++i) w.U8(0);
  }
  for (uint32_t i = 0; i < scaleKeys; ++i) w.I32(static_cast<int32_t>(i) * 10);
  for (uint32_t i = 0; i < scaleKeys; ++i) w.Vec4(1, 1, 1, 0);
  for (uint32_t i = 0; i < scaleKeys; ++i) w.U8(0);
  return w.Data();
}

inline CNode* NewNode() { return new (MemAlloc(sizeof(CNode))) CNode(); }
inline void DeleteNode(CNode* n) {
  if (!n) return;
  n->Release(0);
  n->~CNode();
  MemFree(n);
}

// Lines the error log wrote into a captured text.
inline int32_t ErrorLines(const std::string& log) {
  int32_t n = 0;
  for (size_t at = log.find("!Err! "); at != std::string::npos; at = log.find("!Err! ", at + 1)) ++n;
  return n;
}

inline int32_t CountNodes(const CNode* n) {
  int32_t c = 1;
  for (int32_t i = 0; i < n->m_childcount; ++i)
    if (n->m_children[i]) c += CountNodes(n->m_children[i]);
  return c;
}

// The file system, a texture manager with its model caches, and files in the file cache under
// the names the loaders resolve.
class It3Env : public testing::Test {
 protected:
  void SetUp() override {
    CaptureStdout([] { FileSystemStart(); });
    textures_ = std::make_unique<CTexMgr>();
    // A test that runs a kernel hands the manager to it: the kernel's start-up initialises it.
    if (!kernelStartsTextures_) CTexMgr::Init(textures_.get(), nullptr);
  }
  void TearDown() override {
    if (open_) FileClose(&file_);
    CTexMgr::Shutdown(textures_.get());
    textures_.reset();
    FileCacheReset();
    FileSystemEnd();
  }
  // The path a loader makes of name.
  static std::string Resolved(const std::string& name) { return CurrentPath(GetPathState(), name.c_str()); }
  void Put(const std::string& name, const Bytes& bytes) {
    auto* block = static_cast<uint8_t*>(MemAlloc(bytes.size() ? bytes.size() : 1));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    ASSERT_EQ(FileCacheAdd(Resolved(name).c_str(), block, static_cast<int32_t>(bytes.size()), 1), 0);
  }
  FileRecord* Open(const std::string& name, const Bytes& bytes) {
    Put(name, bytes);
    open_ = FileOpen(&file_, Resolved(name).c_str(), "rb") != 0;
    EXPECT_TRUE(open_);
    return &file_;
  }
  // Reads bytes into root with Load2; the result, with the log captured into log_.
  int32_t Read(CNode* root, const Bytes& bytes, uint32_t loadFlags = 0, TexHandOver* textures = nullptr) {
    FileRecord* f = Open("model.it3", bytes);
    It3ReadOptions options;
    options.loadFlags = loadFlags;
    options.textures = textures;
    int32_t result = 0;
    log_ = CaptureStdout([&] { result = CNode::Load2(root, f, options); });
    FileClose(&file_);
    open_ = false;
    FileCacheRemove(Resolved("model.it3").c_str());
    return result;
  }

  std::unique_ptr<CTexMgr> textures_;
  bool kernelStartsTextures_ = false;
  FileRecord file_;
  bool open_ = false;
  std::string log_;
};

}  // namespace it3test
