// Arbitrary bytes as the active-voice exchange table and as a line table: the loaders read
// them, then the exchanges found are played through the caption stack.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "fuzz_support.h"
#include "chara/chara_area.h"
#include "game/chatter_faces.h"
#include "game/context_services.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "libmisc/heap.h"
#include "libmisc/paths.h"
#include "libmisc/tcmemmgr.h"
#include "table/script_text.h"
#include "ui/popups/act_voice.h"
#include "ui/popups/voice_chatter.h"
#include "ui/ui_area.h"
#include "writers/ccsv_writer.h"

namespace {

struct World {
  fuzz::FileWorld files{"velmarch_act_voice_fuzz"};
  std::unique_ptr<ScrOperatorBase> scripts = std::make_unique<ScrOperatorBase>();
  // The game the cues read: its flags, and its scene's caption stack.
  GameContext* game = new (MemCalloc(1, sizeof(GameContext))) GameContext{};
  GameScene* scene = static_cast<GameScene*>(MemCalloc(1, sizeof(GameScene)));
  VoiceChatter& chatter = scene->voiceChatter;
  World() {
    game->scene = scene;
    scene->context = game;
    ChatterFacesClear(game->chatterFaces.get());
    GetCharaArea().game = game;
    const std::string root = files.scratch.path();
    PathStateSetAllFolders(GetPathState(), root.c_str());
    scripts->Init();
    (root + "/").copy(scripts->dataRoot, sizeof scripts->dataRoot - 1);
    for (const char* folder : {"/text", "/script"}) std::filesystem::create_directory(root + folder);
    const std::string symbols = "#define AV_A 4\r\n";
    files.scratch.Write("script/inccc3.scp", reinterpret_cast<const uint8_t*>(symbols.data()), symbols.size());
    files.scratch.Write("script/inccc2.scp", reinterpret_cast<const uint8_t*>(symbols.data()), symbols.size());
    CreateGamePool(kPoolActVoiceCue);
    VoiceChatterInit(&chatter, game);
  }
  ~World() {
    ResetFrontEndArea();
    TCMemMgr::Release(&GamePool(kPoolActVoiceCue));
    scripts->Shutdown();
    GetCharaArea().game = nullptr;
    MemFree(scene);
    game->~GameContext();
    MemFree(game);
  }
};

World& GetWorld() {
  static World world;
  return world;
}

void InlineRunner(ActVoiceJobRunner* r) {
  r->start = [](void*) {};
  r->queue = [](void*, int32_t (*fn)(void*), void* data) { return fn(data), true; };
  r->wait = [](void*) {};
  r->shutdown = [](void*) {};
}

fuzz::Seeds MakeSeeds() {
  const fuzz::Bytes exchanges = ccsv::Plain(ccsv::FromRows({{"AV_A", "text/l.csv", "", "1", "3"}, {"// c"}, {"5", "text/l.csv"}}));
  const fuzz::Bytes lines = ccsv::Plain(ccsv::FromRows({{"-1", "BRENN", "0", "7", "Hi", "-3", "-1"}, {"2", "X", "1"}}));
  fuzz::Bytes both = {static_cast<uint8_t>(exchanges.size() & 0xFF), static_cast<uint8_t>(exchanges.size() >> 8)};
  both = fuzz::Join(fuzz::Join(both, exchanges), lines);
  return {{"tables", both}};
}

}  // namespace

FUZZ_INITIALIZE(GetWorld, MakeSeeds)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = GetWorld();
  // The first two bytes split the input: the exchange table, then the line table.
  size_t split = size >= 2 ? (data[0] | static_cast<size_t>(data[1]) << 8) : 0;
  const uint8_t* body = size >= 2 ? data + 2 : data;
  const size_t bodySize = size >= 2 ? size - 2 : 0;
  if (split > bodySize) split = bodySize;
  w.files.scratch.Write("text/actev.tbb", body, split);
  w.files.scratch.Write("text/l.tbb", body + split, bodySize - split);
  FrontEndArea& area = GetFrontEndArea();
  area.actVoice.scripts = w.scripts.get();
  InlineRunner(&area.actVoice.runner);
  for (int32_t id : {4, 5, 0, 1}) PlayActVoice(id, false, 400);
  QueueActVoiceText("direct", 9, "BRENN", 1, 0, 3, -1, 1);
  for (int32_t t = 0; t < 300 && GamePool(kPoolActVoiceCue).count > 0; ++t) {
    ActVoiceCueUpdate(3.0f);
    VoiceChatterUpdate(&w.chatter, 3.0f);
  }
  ActVoiceCueClearAll();
  VoiceChatterStop(&w.chatter, 4);
  return 0;
}
