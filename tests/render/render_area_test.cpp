// The render area's reset: the renderer's process-wide state back to its start, with what the
// area owns stopped or freed first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "libmisc/heap.h"
#include "render/draw2d/prim_batch.h"
#include "render/draw2d/ui_layout.h"
#include "render/kernel/atode.h"
#include "render/kernel/draw_thread.h"
#include "render/kernel/draw_thread_internal.h"
#include "render/kernel/frame.h"
#include "render/kernel/render_context.h"
#include "render/render_area.h"
#include "render/text/text_codec.h"
#include "render/text/text_codec_internal.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/user_target.h"
#include "support/capture.h"

namespace {

bool TakeConstants(RenderContext*, const DrawConstantsDesc*) { return true; }

TEST(RenderArea, ResetStopsTheDrawThreadFreesWhatItOwnsAndClearsEveryPart) {
  auto* kernel = static_cast<RenderContext*>(MemAlloc(sizeof(RenderContext)));
  ConstructRenderContext(kernel);
  SetRenderContext(kernel);
  FillSinCosTables();
  StartDrawThread(nullptr);  // no rows are handed to it, so it only waits
  static const FrameHooks kHooks{};
  SetFrameHooks(&kHooks);
  auto atode = std::make_unique<AtodeRecord>();
  SetAtodeRecord(atode.get());
  // The manager's start makes the model-load lock, a heap block the area then holds.
  auto textures = std::make_unique<CTexMgr>();
  CTexMgr::Init(textures.get(), kernel);
  GetUserTargetCounters().target = 5;
  SetGameDrawConstantsHook(TakeConstants);
  GetUiLayout()->scale = 2.0f;
  auto* dictionary = static_cast<uint8_t*>(MemAlloc(8));
  std::memset(dictionary, 0, 8);
  ReplaceTextDictionary(kDictSjisToUtf8, dictionary, 8);
  ASSERT_TRUE(DrawThreadRunning());
  ASSERT_NE(ModelLoadLock(), nullptr);
  ASSERT_NE(SinTable512()[128], 0.0f);

  ResetRenderArea();

  EXPECT_EQ(GetRenderContext(), nullptr);
  EXPECT_EQ(SinTable512()[128], 0.0f);
  EXPECT_FALSE(DrawThreadRunning());
  EXPECT_EQ(GetFrameHooks(), nullptr);
  EXPECT_EQ(GetAtodeRecord(), nullptr);
  EXPECT_EQ(CurrentTexMgr(), nullptr);
  EXPECT_EQ(ModelLoadLock(), nullptr);
  EXPECT_EQ(ModelCacheLockA(), nullptr);
  EXPECT_EQ(GetUserTargetCounters().target.load(), 0);
  EXPECT_EQ(GetGameDrawConstantsHook(), nullptr);
  EXPECT_EQ(GetUiLayout()->scale, 1.0f);
  EXPECT_EQ(SjisUtf8Dictionary()->data, nullptr);
  EXPECT_EQ(SjisUtf8Dictionary()->size, 0);

  // Nothing is left to stop or free a second time.
  ResetRenderArea();
  EXPECT_FALSE(DrawThreadRunning());
  CTexMgr::Shutdown(textures.get());
  DestroyRenderContext(kernel);
  MemFree(kernel);
}

// The model-load lock and the cache pointers are the process's: a second manager started while
// one runs would take them over, and the running one's shutdown could no longer free its lock.
TEST(RenderArea, ASecondTextureManagerIsRefusedWhileOneRuns) {
  auto first = std::make_unique<CTexMgr>();
  auto second = std::make_unique<CTexMgr>();
  ASSERT_EQ(CTexMgr::Init(first.get(), nullptr), 1);
  SysLock* loadLock = ModelLoadLock();
  ASSERT_NE(loadLock, nullptr);

  int32_t result = -1;
  const std::string log = CaptureStdout([&] { result = CTexMgr::Init(second.get(), nullptr); });
  EXPECT_EQ(result, 0);
  EXPECT_NE(log.find("a texture manager is already running"), std::string::npos);
  EXPECT_EQ(CurrentTexMgr(), first.get());
  EXPECT_EQ(ModelLoadLock(), loadLock);
  EXPECT_EQ(ModelCacheLockB(), &first->meshCache.lock);

  // The refused one's shutdown leaves the running one's lock and caches in place.
  CTexMgr::Shutdown(second.get());
  EXPECT_EQ(CurrentTexMgr(), first.get());
  EXPECT_EQ(ModelLoadLock(), loadLock);
  EXPECT_EQ(ModelCacheLockA(), &first->motionCache.lock);

  CTexMgr::Shutdown(first.get());
  EXPECT_EQ(CurrentTexMgr(), nullptr);
  EXPECT_EQ(ModelLoadLock(), nullptr);
  EXPECT_EQ(ModelCacheLockB(), nullptr);

  // Once the first has stopped, another may start.
  ASSERT_EQ(CTexMgr::Init(second.get(), nullptr), 1);
  EXPECT_EQ(CurrentTexMgr(), second.get());
  CTexMgr::Shutdown(second.get());
  EXPECT_EQ(ModelLoadLock(), nullptr);
}

}  // namespace
