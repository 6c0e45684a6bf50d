// A field for the gimmick objects' tests: the player world's context and scene with a leader,
// an item table of plain entries (id = index, name "item<N>", icon value N), the literal texts
// the chests and doors show (each a format that names its number and arguments), the sound
// call trace, and the posted object events read back from the context's ring.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/object_refs.h"
#include "libmisc/libmisc_area.h"
#include "libmisc/literal.h"
#include "support/player_world.h"
#include "support/sound_trace.h"
#include "table/item_table.h"

namespace gimmickworld {

class World {
 public:
  World() {
    entries_.resize(kItemCount);
    names_.resize(kItemCount);
    for (int32_t i = 0; i < kItemCount; ++i) {
      names_[i] = "item" + std::to_string(i);
      entries_[i].id = i;
      entries_[i].name = names_[i].c_str();
      entries_[i].value7 = i;
      entries_[i].type = 1;  // a plain item: stacks to 999
      entries_[i].detailKind = 8;
    }
    w.context()->items->entries = entries_.data();
    for (int32_t& a : w.context()->achievements) a = -1;
    const char* const* texts = GetLibmiscArea().literalTexts;
    saved_.assign(texts, texts + kLiteralTextCount);
    Text(4, "empty");
    Text(5, "too far");
    Text(6, "locked");
    Text(7, "used %s");
    Text(8, "money %d");
    Text(10, "full %d %s x%d");
    Text(11, "full %d %s x%d");
    Text(12, "part %d %s x%d, %d %s x%d");
    Text(13, "all %d %s x%d");
    Text(14, "single %d %s x%d");
    Text(15, "one %d %s");
    Text(594, "no key");
    Text(595, "wrong side");
    leader = w.AddLeader(Vec4{0.0f, 0.0f, 0.0f, 0.0f});
  }
  ~World() {
    const char** texts = GetLibmiscArea().literalTexts;
    for (int32_t i = 0; i < kLiteralTextCount; ++i) texts[i] = saved_[static_cast<size_t>(i)];
    w.context()->items->entries = nullptr;
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  void Text(int32_t n, const char* text) { GetLibmiscArea().literalTexts[n] = text; }

  GameContext* context() { return w.context(); }
  GameScene* scene() { return w.scene(); }
  int16_t& Bag(int32_t item) { return w.scene()->save.bag.count[item]; }
  int32_t& Flag(int32_t n) { return w.context()->gameFlags[n]; }
  // The text of the field message, and whether one is up (cleared by the call).
  std::string Message() { return w.scene()->talkWindows[0].text; }
  bool TakeMessageBit() {
    const bool up = (w.context()->sceneState.load() & 0x8u) != 0;
    w.context()->sceneState.fetch_and(~0x8u);
    return up;
  }
  void ClearMessage() {
    w.scene()->talkWindows[0].text[0] = '\0';
    TakeMessageBit();
  }
  // The sound numbers played since the last call.
  std::vector<int32_t> Sounds() {
    std::vector<int32_t> out;
    for (const SoundCall& c : SoundTraceEngine::Calls(kSoundCallPlayRequest)) out.push_back(c.args[0]);
    ResetSoundCalls();
    return out;
  }
  bool Posted(const char* text, SceneObject* object) { return FindPostedEvent(w.context(), text, object); }

  playerworld::World w;
  SoundTraceEngine sound;
  CCharMgr* leader = nullptr;

 private:
  std::vector<ItemEntry> entries_;
  std::vector<std::string> names_;
  std::vector<const char*> saved_;
};

}  // namespace gimmickworld
