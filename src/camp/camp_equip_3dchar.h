// The equipment page's live 3D view of a member: it borrows the member's party character (its
// model already wears the equipment), shows it out of the field at the identity world matrix in
// its own wait motion, and gives frames, clock and world matrix back when it goes. The player
// turns, lifts and zooms the view; the eyes blink at random intervals.
#pragma once
#include <cstdint>

#include "menu9/model3d.h"

constexpr int32_t kCampClassEquip3D = 57;
constexpr int32_t kCampViewResetAction = 116;
constexpr int32_t kCampViewLookAction = 164;

class CMenu9CampEquip3DCharObj : public CMenu9Model3DBaseObj {
 public:
  CMenu9CampEquip3DCharObj();
  ~CMenu9CampEquip3DCharObj() override;
  void OnUpdate(float dt) override;
  void OnDraw(float factor) override;

  // Gives back a borrowed character, then borrows the member's (none above 19).
  void SetMember(int32_t member);
  void RestoreCharacter();
  void ResetView(float duration);
  void HandleViewInput(float dt);

  int32_t member = -1;
  CCharMgr* character = nullptr;  // borrowed
  float savedFrames[10] = {};
  float savedClock = 0.0f;
  Matrix44 savedWorld = IdentityMatrix;
  Menu9TweenChannel eyeTrack{};
  Menu9TweenChannel mouthTrack{};
  float blinkInterval = 135.0f;
  float blinkCountdown = 0.0f;
  uint8_t blinking = 0;
  float modelHeight = 1.5f;
  float baseLookHeight = 0.0f;
  uint8_t initialised = 0;
  uint8_t inputSeen = 0;
  Menu9TweenChannel rotation{};
  Menu9TweenChannel heightTrack{};
  Menu9TweenChannel zoom{};

 private:
  void WriteTracks();
  void Pose(int32_t times);
  void Refresh();
};
