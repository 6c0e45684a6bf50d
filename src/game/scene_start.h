// The life of a game scene: its in-place construction, its start in a mode and difficulty, its
// teardown and the destruction of its members; and the small scene services beside them (the
// scene menu's close, difficulty queries, skill shortcuts, time-attack lookups, the party HUD
// record). The four game-scene procedures the title installs are declared here.
#pragma once
#include <cstdint>

struct GameContext;
struct GameScene;

// Start modes.
enum : int32_t {
  kStartNewGame = 0,
  kStartContinue = 1,
  kStartCarryOver = 2,
  kStartTimeAttack = 5,
  kStartSettings = 6,
};

// Builds the sub-records in place (the arrow's model node, the environment effect, the backlog
// records); the record must be zero-filled. Returns the scene.
GameScene* SceneConstruct(GameScene* scene);
void SceneStart(GameScene* scene, GameContext* context, int32_t mode, int32_t difficultyChoice);
// Releases everything the scene holds; the record itself stays for DestroySceneMembers.
void SceneTeardown(GameScene* scene);
// The member destruction: locks, buffers, the arrow node, worker pools. Safe after a teardown
// and on a scene that was only constructed.
void DestroySceneMembers(GameScene* scene);

// Closes the scene's current menu by its type; nothing without a handle.
void CloseSceneMenu(GameScene* scene);
void DrainAsyncTextureRequests(GameScene* scene);

// Flag 504 (and 588, 768) from the title's difficulty choice.
void ApplyDifficultyChoice(GameContext* context, int32_t choice);
// 1 easy, 2 normal (or no scene), 3 hard, 4 nightmare and above.
int32_t DifficultyLevel();
float DifficultyDamageScale(GameScene* scene);
float DifficultyDealtScale(GameScene* scene);
bool CheckFlag588Mode(GameScene* scene);
bool CheckFlag768Mode(GameScene* scene);
// Flag 551 clamped to 100..200 (and stored), times 100.
int32_t GetFlag551Rate(GameScene* scene);
int32_t SceneTimerAMs(const GameScene* scene);
int32_t SceneTimerBMs(const GameScene* scene);
// The first time-attack row after the index's row whose value at rank x 3 + column + 13 is at
// least 1: its id; -1 when none, for an id of 0, or for a position outside the row.
int32_t FindTimeAttackEntry(GameScene* scene, int32_t index, int32_t rank, int32_t column);
// Members 0-5 and 10-15 mirror each other; 20-39 address member - 20 alone. Negative members,
// 40 and above, and shortcuts outside 0-7 are ignored.
void SetMemberSkillShortcut(GameScene* scene, int32_t member, int32_t shortcut, int32_t value);

// The party HUD record: its table and counters cleared and its lock created; destroyed with the
// scene.
void PartyHudInit(GameScene* scene);
void PartyHudDestroy(GameScene* scene);

// The game scene's procedures: C the tick, D the once-per-frame step, A and B the frame
// drawing's passes (through the scene hooks).
int32_t SceneUpdate(GameContext* context, int32_t lastTick, int32_t firstTick);
int32_t SceneMenuUpdate(GameContext* context, int32_t flag, int32_t unused);
int32_t SceneDraw3D(GameContext* context, int32_t a, int32_t b);
int32_t SceneDraw2D(GameContext* context, int32_t a, int32_t b);

// Allocates, zero-fills, constructs and links a scene to the context (null when the heap
// fails), and frees one after its teardown.
GameScene* SceneAllocate(GameContext* context);
void SceneFree(GameContext* context);
// The return to the title: teardown, member destruction, the scene freed, the title loaded and
// installed in state 3.
void ReturnToTitle(GameContext* context);

// The context of the running scene (null: none), for DifficultyLevel.
GameContext*& SceneContext();
