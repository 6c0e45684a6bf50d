#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hal/gpu.h"
#include "platform/settings.h"
#include "render/kernel/draw_command.h"
#include "render/kernel/render_state.h"
#include "render/tex_fixture.h"
#include "render/texture/tex_lock.h"
#include "render/texture/tex_mgr.h"
#include "render/texture/tex_mgr_internal.h"
#include "support/capture.h"
#include "render/texture/user_target.h"

namespace {

class TexLock : public TexFixture {
 protected:
  int32_t Load(const std::string& name, int32_t format, int32_t layout, const itp::Bytes& pixels, int32_t alphaClass) {
    itp::Options o;
    o.width = 4;
    o.height = 2;
    o.format = format;
    o.layout = layout;
    o.alphaClass = alphaClass;
    return LoadBytes(name, itp::Write(o, {pixels}));
  }
};

TEST_F(TexLock, RoundTripsEachLayout) {
  struct Case {
    int32_t format, layout, bits;
    uint32_t texel;     // what the file holds
    uint32_t readBack;  // what a lock shows
    uint32_t written;   // what we write back through the lock
  };
  const Case cases[] = {
      {4, 1, 16, 0xF08Cu, 0xF08Cu, 0x1234u},
      {4, 2, 16, 0x7C1Fu, 0xFC1Fu, 0x83E0u},  // bit 15 is set on read-back
      {4, 3, 16, 0xF81Fu, 0xF81Fu, 0x07E0u},
      {5, 5, 32, 0x80FF4020u, 0x80FF4020u, 0x11223344u},
  };
  int n = 0;
  for (const Case& c : cases) {
    itp::Bytes pixels;
    for (int p = 0; p < 8; ++p)
      for (int b = 0; b < c.bits / 8; ++b) pixels.push_back(static_cast<uint8_t>(c.texel >> (8 * b)));
    const int32_t slot = Load("lock" + std::to_string(n++), c.format, c.layout, pixels, 1);
    ASSERT_GE(slot, 0);
    TexRecord* record = &mgr()->records[slot];
    TexPixelLock lock;
    ASSERT_EQ(LockTexPixels(record, &lock, 0), 1);
    EXPECT_EQ(lock.bitsPerPixel, c.bits);
    EXPECT_EQ(lock.rowPitch, 4 * c.bits / 8);
    EXPECT_EQ(lock.storageCode, 0x800);
    EXPECT_EQ(lock.pixelCode, c.format == 5 ? 16 : c.layout == 1 ? 8 : c.layout == 2 ? 2 : 4);
    uint32_t first = 0;
    std::memcpy(&first, lock.data, c.bits / 8);
    EXPECT_EQ(first, c.readBack) << c.format << "/" << c.layout;
    std::memcpy(lock.data + lock.rowPitch + 3 * c.bits / 8, &c.written, c.bits / 8);  // texel (3, 1)
    ASSERT_EQ(UnlockTexPixels(record, &lock), 1);
    EXPECT_EQ(lock.data, nullptr);
    ASSERT_EQ(LockTexPixels(record, &lock, 1), 1);
    uint32_t changed = 0;
    std::memcpy(&changed, lock.data + lock.rowPitch + 3 * c.bits / 8, c.bits / 8);
    const uint32_t expect = c.format == 4 && c.layout == 2 ? (c.written | 0x8000) : c.written;
    EXPECT_EQ(changed, expect) << c.format << "/" << c.layout;
    UnlockTexPixels(record, &lock);
  }
}

TEST_F(TexLock, WritersAreRefusedWhileAFrameMayUseTheTexture) {
  const int32_t slot = Load("flight", 5, 5, itp::Bytes(32, 0xFF), 1);
  ASSERT_GE(slot, 0);
  TexRecord* record = &mgr()->records[slot];
  kernel()->settings.submittedFrames.store(50);
  record->lastUseStamp.store(49);
  TexPixelLock lock;
  std::string log = CaptureStdout([&] { EXPECT_EQ(LockTexPixels(record, &lock, 0), 0); });
  EXPECT_NE(log.find("now drawing"), std::string::npos);
  EXPECT_EQ(lock.data, nullptr);
  ASSERT_EQ(LockTexPixels(record, &lock, 1), 1);  // readers are not refused
  EXPECT_EQ(UnlockTexPixels(record, &lock), 1);
  record->lastUseStamp.store(48);
  ASSERT_EQ(LockTexPixels(record, &lock, 0), 1);
  record->lastUseStamp.store(50);
  log = CaptureStdout([&] { EXPECT_EQ(UnlockTexPixels(record, &lock), 0); });
  EXPECT_NE(log.find("now drawing"), std::string::npos);
  record->lastUseStamp.store(0);
  EXPECT_EQ(UnlockTexPixels(record, &lock), 1);
}

TEST_F(TexLock, OtherSurfaceFormatsHandOutZeroedPixels) {
  // A render-target kind keeps its own format: the lock cannot read it.
  const int32_t slot = CreateTex(mgr(), "target", 8, 8, nullptr, nullptr, 6);
  ASSERT_GE(slot, 0);
  TexRecord* record = &mgr()->records[slot];
  TexPixelLock lock;
  const std::string log = CaptureStdout([&] { ASSERT_EQ(LockTexPixels(record, &lock, 1), 1); });
  EXPECT_NE(log.find("unknown surface format"), std::string::npos);
  for (int32_t i = 0; i < lock.rowPitch * lock.height; ++i) ASSERT_EQ(lock.data[i], 0) << i;
  UnlockTexPixels(record, &lock);
  // Block and unset formats are refused quietly.
  record->format[kTexFmtFormat] = 6;
  EXPECT_EQ(LockTexPixels(record, &lock, 1), 0);
}

TEST_F(TexLock, AlphaAnswersFromThePixels) {
  itp::Bytes opaque(32, 0xFF);
  const int32_t a = Load("opaque", 5, 5, opaque, 1);
  EXPECT_FALSE(TexHasAlpha(mgr(), a, 0));
  opaque[7] = 0xFE;
  const int32_t b = Load("almost", 5, 5, opaque, 1);
  EXPECT_TRUE(TexHasAlpha(mgr(), b, 0));
  const int32_t c = Load("classtwo", 5, 5, opaque, 2);
  EXPECT_FALSE(TexHasAlpha(mgr(), c, 0));
  const int32_t d = Load("noclass", 5, 5, itp::Bytes(32, 0xFF), -2);
  EXPECT_TRUE(TexHasAlpha(mgr(), d, 0));  // alpha class unset
  itp::Bytes nibbles;
  for (int p = 0; p < 8; ++p) nibbles.insert(nibbles.end(), {0xFF, p == 5 ? uint8_t(0xEF) : uint8_t(0xFF)});
  const int32_t e = Load("nibbles", 4, 1, nibbles, 1);
  EXPECT_TRUE(TexHasAlpha(mgr(), e, 0));
  mgr()->records[a].alphaAnswer = 1;  // the cached answer wins
  EXPECT_TRUE(TexHasAlpha(mgr(), a, 0));
  EXPECT_TRUE(TexHasAlpha(mgr(), 3071, 0));
  EXPECT_TRUE(TexHasAlpha(mgr(), -1, 1));

  TexPixelLock lock;
  ASSERT_EQ(LockTexPixels(&mgr()->records[b], &lock, 1), 1);
  EXPECT_EQ(TexTexelAddress(mgr(), &lock, -5, 0), lock.data);
  EXPECT_EQ(TexTexelAddress(mgr(), &lock, 99, 1), lock.data + 7 * 4);
  UnlockTexPixels(&mgr()->records[b], &lock);
}

class UserTargets : public TexFixture {};

TEST_F(UserTargets, SmallTargetsAreRaisedAndOwnTheirDepth) {
  GetUserTargetCounters().target = 5;
  GetUserTargetCounters().depth = 7;
  RenderTargetDesc desc;
  desc.width = 16;
  desc.height = 16;
  desc.makeDepth = 1;
  desc.alpha = 1;
  desc.kept = 1;
  UserRenderTarget* target = CreateUserRenderTarget(kernel(), &desc);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->width, 32);
  EXPECT_EQ(target->height, 32);
  EXPECT_EQ(target->kept, 1);
  EXPECT_STREQ(mgr()->names[target->texture], "urtg005");
  EXPECT_EQ(mgr()->records[target->texture].kind, 7);
  EXPECT_NE(target->view, nullptr);
  ASSERT_NE(target->depth, nullptr);
  EXPECT_EQ(target->ownsDepth, 1);
  EXPECT_EQ(target->depth->width, 32);
  EXPECT_EQ(target->depth->height, 32);
  EXPECT_STREQ(mgr()->names[target->depth->slot], "urz007");
  EXPECT_NE(target->depth->view, nullptr);
  const int32_t colour = target->texture, depth = target->depth->slot;
  ReleaseUserRenderTarget(kernel(), target);
  EXPECT_EQ(mgr()->names[colour][0], 0);
  EXPECT_EQ(mgr()->names[depth][0], 0);

  // A shared depth target is used, not owned.
  DepthTarget shared;
  shared.kernel = kernel();
  ASSERT_EQ(CreateDepthTarget(&shared, 0, 64, 64), 1);
  desc.sharedDepth = &shared;
  desc.alpha = 0;
  target = CreateUserRenderTarget(kernel(), &desc);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->depth, &shared);
  EXPECT_EQ(target->ownsDepth, 0);
  EXPECT_EQ(mgr()->records[target->texture].kind, 6);
  ReleaseUserRenderTarget(kernel(), target);
  EXPECT_GE(shared.slot, 0);
  ReleaseDepthTarget(&shared);
  EXPECT_EQ(shared.slot, -1);

  desc.kind = 3;
  EXPECT_EQ(CreateUserRenderTarget(kernel(), &desc), nullptr);
}

TEST_F(UserTargets, TheShadowShapeTakesTwoChannelsAndSixteenBitDepthReadableAsATexture) {
  Settings& settings = GetSettings();
  const int32_t keep = settings.shadowResolution;
  settings.shadowResolution = 256;
  RenderTargetDesc desc;
  desc.width = 256;
  desc.height = 128;
  desc.makeDepth = 1;
  UserRenderTarget* shadow = CreateUserRenderTarget(kernel(), &desc);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(mgr()->records[shadow->texture].texture->desc().format, hal::gpu::Format::kR8G8Unorm);
  ASSERT_NE(shadow->depth, nullptr);
  const TexRecord& depth = mgr()->records[shadow->depth->slot];
  EXPECT_EQ(depth.texture->desc().format, hal::gpu::Format::kR16Typeless);
  EXPECT_EQ(shadow->depth->view->desc().format, hal::gpu::Format::kD16Unorm);
  ASSERT_NE(depth.view, nullptr);
  EXPECT_EQ(depth.view->desc().format, hal::gpu::Format::kR16Unorm);
  ReleaseUserRenderTarget(kernel(), shadow);

  // Any other shape keeps the colour formats and the 24-bit depth, sampled as its depth part.
  desc.height = 256;
  UserRenderTarget* square = CreateUserRenderTarget(kernel(), &desc);
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(mgr()->records[square->texture].texture->desc().format, hal::gpu::Format::kB8G8R8X8Unorm);
  EXPECT_EQ(mgr()->records[square->depth->slot].view->desc().format, hal::gpu::Format::kR24UnormX8Typeless);
  ReleaseUserRenderTarget(kernel(), square);
  settings.shadowResolution = keep;

  desc.width = 16385;
  const std::string out = CaptureStdout([&] { EXPECT_EQ(CreateUserRenderTarget(kernel(), &desc), nullptr); });
  EXPECT_EQ(out, "!Err! CreateUserRenderTarget : 16385 x 256 is larger than 16384.\n");
}

TEST_F(UserTargets, NamesAreGeneratedWhenTakenAndCountersWrap) {
  const int32_t taken = CreateTex(mgr(), "mytarget", 4, 4, nullptr, nullptr, 0);
  ASSERT_GE(taken, 0);
  GetUserTargetCounters().target = 9999;
  GetUserTargetCounters().depth = 999;
  RenderTargetDesc desc;
  desc.name = "mytarget";
  desc.width = 40;
  desc.height = 8;
  UserRenderTarget* a = CreateUserRenderTarget(kernel(), &desc);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(mgr()->names[a->texture], "urtg9999");
  EXPECT_EQ(a->width, 40);
  EXPECT_EQ(a->height, 32);
  EXPECT_EQ(a->depth, nullptr);
  UserRenderTarget* b = CreateUserRenderTarget(kernel(), &desc);
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(mgr()->names[b->texture], "urtg000");
  desc.name = "fresh_name_that_is_longer_than_31_bytes";
  UserRenderTarget* c = CreateUserRenderTarget(kernel(), &desc);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(mgr()->names[c->texture], "fresh_name_that_is_longer_than_");
  DepthTarget d1, d2;
  d1.kernel = d2.kernel = kernel();
  ASSERT_EQ(CreateDepthTarget(&d1, 0, 32, 32), 1);
  ASSERT_EQ(CreateDepthTarget(&d2, 0, 32, 32), 1);
  EXPECT_STREQ(mgr()->names[d1.slot], "urz999");
  EXPECT_STREQ(mgr()->names[d2.slot], "urz000");
  ReleaseDepthTarget(&d1);
  ReleaseDepthTarget(&d2);
  ReleaseUserRenderTarget(kernel(), a);
  ReleaseUserRenderTarget(kernel(), b);
  ReleaseUserRenderTarget(kernel(), c);
}

TEST_F(UserTargets, SetViewportRecordsCommandTwelve) {
  SetState(kernel(), SS_DMA_SET, 0, 0);
  const int32_t row = kernel()->draw.recordingRow;
  const int32_t before = kernel()->draw.commands.writePos[row].load();
  EXPECT_EQ(SetViewport(kernel(), 0, 0, 1920, 1080), 1);
  EXPECT_EQ(kernel()->picture.viewportWidth, 1920);
  EXPECT_EQ(kernel()->picture.viewportHeight, 1080);
  ASSERT_EQ(kernel()->draw.commands.writePos[row].load(), before + 1);
  const DrawCommand& cmd = kernel()->draw.commands.commands[row][before];
  EXPECT_EQ(cmd.kind, 12);
  ASSERT_EQ(cmd.size, 16);
  int32_t payload[4];
  std::memcpy(payload, cmd.payload, 16);
  EXPECT_EQ(payload[2], 1920);
  EXPECT_EQ(payload[3], 1080);
  SetViewport(kernel(), -1, 10, 100, 60);
  EXPECT_EQ(kernel()->picture.viewport[0], 0);
  EXPECT_EQ(kernel()->picture.viewportWidth, 100);
  EXPECT_EQ(kernel()->picture.viewportHeight, 50);
}

}  // namespace
