// The running game's collision pool: the characters' shapes go into it once it is open, closing
// it frees what is left and unbinds it, a later opening starts empty, and closing twice is safe.
#include <gtest/gtest.h>

#include <memory>

#include "chara/char_atari.h"
#include "chara/chara_area.h"
#include "chara/chara_install.h"
#include "support/chara_fixture.h"

using namespace chara_fixture;

TEST(GameCollisionPool, OpensBindsClosesAndReopensEmpty) {
  EXPECT_EQ(CharAtariBound(), nullptr);
  CharaOpenCollisionPool();
  ASSERT_EQ(CharAtariBound(), &GetCharaArea().gamePool);
  auto a = std::make_unique<Chara>();
  MakeCylinder(a->Add("Atari_body"), 0.3f, 0.0f, 1.8f, 0x80 | 0x100);
  CharAtariRebuild(&a->c, 0x11);
  ASSERT_EQ(CharAtariCount(), 1);
  EXPECT_EQ(CharAtariAt(0)->flags & 0x301u, 0x301u);  // active, body and hurtbox
  CharaCloseCollisionPool();
  EXPECT_EQ(CharAtariBound(), nullptr);
  EXPECT_EQ(CharAtariCount(), 0);
  CharaOpenCollisionPool();
  EXPECT_EQ(CharAtariCount(), 0);
  a.reset();  // its shape went with the first pool
  CharaCloseCollisionPool();
  CharaCloseCollisionPool();
  EXPECT_EQ(CharAtariBound(), nullptr);
}
