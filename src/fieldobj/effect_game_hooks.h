// The game's answers to the effect system (its EffectHooks): sounds, vibration, the ground and
// water under an effect, the layer rules, the references a departing object leaves, the
// per-packet shading values, the data-set look-up, and the game events of effect elements
// (pulls, one-shot sounds, effect lights). Every hook takes the running scene first and answers
// its neutral value without one. They run on the effect workers, several at once.
#pragma once
#include <cstdint>

#include "effect/effect_hooks.h"

class CCharMgr;
struct GameScene;

// What the hooks ask of areas that answer later; empty: no answer (voice group 0).
struct EffectGameServices {
  // A character's voice group (its voice lines' sound ids derive from it); 0 none.
  int32_t (*voiceGroup)(CCharMgr* character) = nullptr;
};
EffectGameServices& GetEffectGameServices();

// Writes the game's entries of the effect hook table (the hit entries are the hit code's).
void InstallEffectGameHooks();

// The sound id of an effect's voice line for the owner's voice group g.
uint32_t EffectVoiceSoundId(int32_t group);
// 1 when the leader's light is lit (leader, flag 620 clear, switch on, strength above 0).
bool EffectLeaderLightLit(GameScene* scene);

// A packet drawn without the leader-light shading: its layer says so (0x400000), there is no
// scene or no leader, or a menu layer is open over the field.
bool EffectShadingExempt(GameScene* scene, const EffectInstance* instance);
// The 16-word leader-light block of a packet: (zero vector, light vector, zero vector,
// (0, 0, 0.2, 0)); exempt packets and a dark leader give the light vector (0, 1, 0, 0), a lit
// one (1, 1, strength x 0.1, 0).
void EffectLeaderLightBlock(GameScene* scene, bool exempt, float out[16]);

// One constant upload of a packet's shading: the data, its register, its word count and its
// stage (the slot for the light table, which goes as shader constants).
struct EffectDrawUpload {
  const float* data;
  int32_t reg;
  int32_t words;
  int32_t stage;
  bool shaderConstants;
};
constexpr int32_t kEffectDrawUploads = 7;
// The uploads for shader kind 2 (light set) or 3 (general set), in order; 0 for other kinds
// and for packets that carry their own constants.
struct EffectDrawValues {
  float distance[8];
  float extra[8];
  float colour[8];
  float lightValue;
  const float* lightTable;  // 3072 words
  float nearFar[2];
  float leaderBlock[16];
};
int32_t EffectDrawUploadList(int32_t shaderKind, const EffectDrawValues& values, EffectDrawUpload out[kEffectDrawUploads]);

// The game's event handler of effect elements: type 1 and 22 pull characters, 8 a sound once
// near the leader, 17 pulls fired bullets, 18 an effect light. Always 0.
int32_t EffectEventHandler(GameScene* scene, EffectInstance* instance, uint8_t kind, int32_t type, int32_t b, int32_t c,
                           int32_t v3, int32_t v4);
