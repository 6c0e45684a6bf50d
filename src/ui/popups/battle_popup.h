// Battle pop-ups: speech bubbles over characters (kind 0), talk bubbles shown within a radius
// of the leader (kind 5) and anchored HUD captions (kind 6). Records live in the "CBattlePopup"
// pool, fade in over 10 ticks, show for their lifetime, fade out over 10 and are handed to the
// deferred release exactly once.
#pragma once
#include <cstdint>

class CCharMgr;
struct TCMemMgr;

constexpr int32_t kBattlePopupLineBytes = 128;
constexpr float kBattlePopupDefaultRadiusSq = 225.0f;
// The deferred-release type a faded record is queued under.
constexpr uint32_t kBattlePopupRelease = 24;

// The caption layout of kind 6, copied as given.
struct BattlePopupLayout {
  float x, y;
  float size;
  float scale;
  uint32_t colour;  // 0xRRGGBB
  float plate[16];  // the backing plate as the 2D shape draw takes it
  int32_t plateTexture;  // 0 or less: no plate
  uint8_t flags[2];
};

struct CBattlePopup {
  CCharMgr* owner;
  bool hasHead;
  char lines[3][kBattlePopupLineBytes];
  int32_t lifetime;  // ticks; negative: no limit (kind 5)
  float elapsed;     // 0 while fading in
  int32_t dead;      // queued for release
  float width, height;
  float alpha;
  int32_t kind;
  float radiusSq;            // kind 5
  BattlePopupLayout layout;  // kind 6
};

// extra: kind 5 the squared radius (a float; null: 225), kind 6 a BattlePopupLayout.
void BattlePopupAdd(int32_t kind, CCharMgr* owner, const char* line1, const char* line2, const char* line3,
                    int32_t lifetime, const void* extra);
void BattlePopupUpdate(float dt);
void BattlePopupDraw(int32_t dim);
// Every record of the kind (of that owner; any owner when null) starts fading out.
void BattlePopupFinish(int32_t kind, CCharMgr* owner);
// Unlinks and frees a record: the release routine of deferred-release type 24.
void BattlePopupRemove(CBattlePopup* record);
// A character is going away: its records stop at once and are queued for release.
void BattlePopupOwnerGone(CCharMgr* owner);
// The area change: every record ends as on its owner's destruction.
void BattlePopupEndAll();

// Ends the text at its first CR, LF or backslash-n, walking UTF-8.
void CutAtLineBreak(char* text);
