// What the front-end pools read of the world and how they draw: character reads, the party,
// the enemy pool, the boss, the scene's 2D draws and the deferred release. The game fills the
// entries when it starts; tests fill them with fakes. An empty entry answers the empty value.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CCharMgr;
struct GameContext;
struct GameScene;

struct PopupCharReads {
  // World position; false without one.
  bool (*position)(CCharMgr* chr, Vec4* out) = nullptr;
  // The head node's world position; false when the character keeps no head node.
  bool (*headPosition)(CCharMgr* chr, Vec4* out) = nullptr;
  const char* (*displayName)(CCharMgr* chr) = nullptr;
  // The character's own tick step; null: the frame's.
  float (*tickStep)(CCharMgr* chr) = nullptr;
  // The float that scales the character's drawn alpha; null: 1.
  float (*opacity)(CCharMgr* chr) = nullptr;
  // Kind (1 party member, 4 enemy), current HP (both HP words), maximum HP (status 30 + 33).
  int32_t (*kind)(CCharMgr* chr) = nullptr;
  int32_t (*currentHp)(CCharMgr* chr) = nullptr;
  void (*setCurrentHp)(CCharMgr* chr, int32_t hp) = nullptr;
  int32_t (*maximumHp)(CCharMgr* chr) = nullptr;
  // The parent of a sub-part, or null; sharesHp: the sub-part's HP is its parent's.
  CCharMgr* (*parent)(CCharMgr* chr) = nullptr;
  bool (*sharesParentHp)(CCharMgr* chr) = nullptr;
  // Engagement under the collision lock: 2 by default; 1 when an active character has a shape
  // failing the gauge bits test; 0 when a shared-HP sub-part's first shape is open.
  int32_t (*engagement)(CCharMgr* chr) = nullptr;
  // The candidate test of the gauge gather (shape bits and activity, or in combat).
  bool (*gaugeCandidate)(CCharMgr* chr) = nullptr;
  int32_t (*priority)(CCharMgr* chr) = nullptr;
};

struct PopupWorldHooks {
  PopupCharReads chars;
  // The leader, party member i (0..3, null when absent), the registered boss.
  CCharMgr* (*leader)() = nullptr;
  CCharMgr* (*partyMember)(int32_t index) = nullptr;
  CCharMgr* (*boss)() = nullptr;
  bool (*bossBattleActive)() = nullptr;
  // The placed-object pool the enemy gauges gather from.
  int32_t (*objectCount)() = nullptr;
  CCharMgr* (*objectAt)(int32_t index) = nullptr;
  uint32_t (*frameCounter)() = nullptr;
  // Deferred release of a battle pop-up (release type 24); null: at once.
  void (*deferPopupRelease)(void* record) = nullptr;
};

// The 2D draws of the pools; every entry may be empty (nothing drawn).
struct PopupCanvas {
  void* user = nullptr;
  // World point to the screen rectangle through the scene camera (map camera when mapView);
  // false when behind the camera.
  bool (*project)(void* user, const Vec4& point, const ScreenRect& viewport, bool mapView, float* x,
                  float* y) = nullptr;
  float (*measure)(void* user, const char* text, float size) = nullptr;
  // A framed bubble, tail up when tailUp.
  void (*bubble)(void* user, float left, float top, float width, float height, float alpha, int32_t style,
                 bool tailUp) = nullptr;
  void (*text)(void* user, float x, float y, const char* text, float size, float scale, uint32_t colour,
               float alpha) = nullptr;
  void (*plate)(void* user, const void* shape, int32_t texture, float alpha) = nullptr;
  void (*face)(void* user, int32_t texture, float x, float y, float width, float height, float alpha) = nullptr;
  // Filled polygon (fan) in one colour, and a filled box.
  void (*polygon)(void* user, const float* xy, int32_t points, uint32_t argb) = nullptr;
  void (*box)(void* user, float left, float top, float right, float bottom, uint32_t argb) = nullptr;
};

// The scene values the pools read; empty entries answer 0 (flags), -1 (faces) or nothing.
struct PopupSceneHooks {
  int32_t (*getFlag)(int32_t n) = nullptr;
  void (*setFlag)(int32_t n, int32_t value) = nullptr;
  // The scene's play time in ticks of 1/30 s.
  double (*playTime)() = nullptr;
  // The game context's mode byte (2 and 3 mute the chatter's voices; 1 and 3 hide it).
  int32_t (*contextMode)() = nullptr;
  // The preloaded chatter face of a table index, -1 when absent.
  int32_t (*preloadedFace)(int32_t index) = nullptr;
  // A loaded face texture by name (waiting), -1 when none; the face file's asynchronous load.
  int32_t (*findFace)(const char* name) = nullptr;
  void (*requestFace)(const char* name) = nullptr;
  void (*addFaceRef)(int32_t slot) = nullptr;
  void (*releaseFace)(int32_t slot) = nullptr;
  // Length in ms of a voice's sound (from its sound name), 0 when unknown.
  int32_t (*voiceLengthMs)(int32_t voice) = nullptr;
  // The message log the chatter writes kind-4 entries to; null: none.
  struct MessageLog* (*messageLog)() = nullptr;
  // The scene's caption stack, null: none.
  struct VoiceChatter* (*chatter)() = nullptr;
  // The mini-map mode word and the scene's 2D alpha.
  int32_t (*minimapMode)() = nullptr;
  float (*alpha2d)() = nullptr;
};
