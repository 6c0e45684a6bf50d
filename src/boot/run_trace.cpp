#include "boot/run_trace.h"

#include <cstring>

#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/char_model.h"
#include "effect/effect_api.h"
#include "game/game_area.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "game/save_list.h"
#include "game/title_screen.h"
#include "hal/crt_rand.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/run_trace.h"
#include "sound/sound.h"
#include "sound/sound_engine.h"
#include "table/object_set.h"

namespace {

// FNV-1a over 64-bit words: cheap, and any changed word changes the result.
class Digest {
 public:
  void Word(uint64_t v) {
    for (int32_t i = 0; i < 8; ++i, v >>= 8) h_ = (h_ ^ (v & 0xFF)) * 0x100000001B3ull;
  }
  void Float(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    Word(bits);
  }
  void Double(double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    Word(bits);
  }
  void Ints(const int32_t* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) Word(static_cast<uint32_t>(v[i]));
  }
  uint64_t Value() const { return h_; }

 private:
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// Every registered character in the object pool's order (which follows creation, not
// addresses): type, id, position, HP, main motion and act flags.
void DigestCharacters(Digest& d) {
  const int32_t count = ArrangeCount();
  int32_t live = 0;
  for (int32_t i = 0; i < count; ++i) {
    auto* c = dynamic_cast<CCharMgr*>(ArrangeAt(i));
    if (!c || !c->IsRegistered()) continue;
    ++live;
    d.Word(static_cast<uint32_t>(c->TypeId()));
    d.Word(static_cast<uint32_t>(c->ObjectId()));
    const Vec4* at = c->GetPos();
    d.Float(at->x);
    d.Float(at->y);
    d.Float(at->z);
    d.Float(c->GetHP());
    d.Word(static_cast<uint32_t>(c->m_anim[0].currentMotion));
    d.Word(c->GetMotionAttrA());
    d.Word(c->GetMotionAttrB());
  }
  d.Word(static_cast<uint32_t>(live));
}

void DigestScene(Digest& d, const GameScene* scene) {
  d.Ints(scene->flags, static_cast<int32_t>(sizeof scene->flags / sizeof scene->flags[0]));
  d.Word(scene->save.money);
  for (const double t : scene->save.playTimes) d.Double(t);
  d.Double(scene->save.totalPlayTime);
  for (const FoodBuffSlot& f : scene->party.food) {
    d.Word(static_cast<uint32_t>(f.type));
    d.Float(f.time);
  }
  d.Word(scene->sceneState);
  d.Word(static_cast<uint32_t>(scene->screenMode));
}

}  // namespace

void BeginRunTrace(std::FILE* out) {
  if (!out) return;
  runtrace::Start(out);
  runtrace::SetFrame(-1);
}

void RunTraceFrame(int32_t frame) { runtrace::SetFrame(frame); }

void EndRunTrace() { runtrace::Stop(); }

uint64_t RunStateDigest(RootRecord* root) {
  Digest d;
  // The generators: the main thread's, and the program's own.
  d.Word(hal::CrtRandState());
  d.Word(GetLibmiscArea().randomState.load(std::memory_order_relaxed));
  d.Word(GetLibmiscArea().randomCounter.load(std::memory_order_relaxed));
  GameContext* game = root ? root->game : nullptr;
  if (game) {
    d.Ints(game->gameFlags, kGameFlagCount);
    d.Word(game->sceneState.load(std::memory_order_relaxed));
    d.Word(static_cast<uint32_t>(game->titleState));
    if (const TitleState* title = game->title) {
      d.Word(static_cast<uint32_t>(title->cursor));
      d.Word(static_cast<uint32_t>(title->difficulty));
      d.Word(static_cast<uint32_t>(title->mode));
    }
    d.Word(game->menuLayer && game->menuLayer->active ? 1 : 0);
    d.Word(SaveMenuOpen() ? 1 : 0);
    if (game->scene) DigestScene(d, game->scene);
    d.Word(EffectBridge::InstanceDigest(game->effects));
  }
  DigestCharacters(d);
  if (CSound* sound = GetSound()) d.Word(sound->PlayingVoicesDigest());
  return d.Value();
}

void WriteRunTraceFrame(std::FILE* out, int32_t frame, RootRecord* root) {
  if (!out) return;
  std::fprintf(out, "S %d %016llx\n", frame, static_cast<unsigned long long>(RunStateDigest(root)));
  WriteRunTraceLine(out, frame, root);
}

bool WriteRunTraceLine(std::FILE* out, int32_t frame, RootRecord* root) {
  GameContext* game = root ? root->game : nullptr;
  if (!out || !game || !game->scene || !game->objects.get()) return false;
  auto* leader = dynamic_cast<CCharMgr*>(game->objects->leader);
  if (!leader) return false;
  const Vec4* at = leader->GetPos();
  const ObjectSetRow* row = CharObjectSetRow(leader);
  const int32_t m = leader->m_anim[0].currentMotion;
  const char* motion = row && m >= 0 && m < row->animationCount && row->animations[m].name[0] ? row->animations[m].name : "-";
  std::fprintf(out, "%d %.4f %.4f %.4f %s\n", frame, at->x, at->y, at->z, motion);
  return true;
}
