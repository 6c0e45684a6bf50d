// Iron balls: heavy balls that roll down slopes on their own. Every frame the ball estimates
// the ground's slope from 36 sample rays around it, accelerates downhill, caps its speed, loses
// speed to friction, bounces a little when it lands, and turns its "center" model node so that
// it visibly rolls. While it moves fast it plays "ANI_ATTACK" (whose hits damage), otherwise
// "ANI_MOVE"; a ball showing "ANI_STOP1" rests.
#pragma once
#include <cstdint>

#include "fieldobj/obj_char.h"

class CNode;

constexpr int32_t kTypeIronBall = 327;
constexpr int32_t kIronBallSamples = 36;
constexpr float kIronBallSlopeGain = 1.8003606f;
constexpr float kIronBallMaxSpeed = 5.6f;
constexpr float kIronBallBounce = -0.35f;
constexpr float kIronBallBounceGain = 42.857143f;

class CIronBall : public CBasicObj {
 public:
  CIronBall() { StartValues(); }
  int32_t Reset() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  int32_t Behave() override;
  void BuildWorldMatrix(Matrix44* out, const Vec4* pos, float yaw) override;
  void OnObjectRemoved(CArrangeBase* object) override;

  // The name of the motion shown (the tests' stand-in reports its own).
  virtual const char* ShownMotion();
  // The ground below a sample column, from top down to bottom; false when nothing is hit.
  virtual bool SampleGround(const Vec4& top, const Vec4& bottom, Vec4* hit);

  // The ball's radius: half the sum of its two collision heights.
  float Radius() const { return (m_footHeight + m_height) * 0.5f; }
  // The mean ground normal of the 36 sample columns around p; zero when they cancel out.
  Vec4 SlopeNormal(const Vec4& p);
  // The steps of the update, in their order.
  void SlopePush(const Vec4& p, float vz);
  // The speed cap; returns the movement request this frame adds.
  Vec4 CapSpeed();
  void Friction(const Vec4& delta);
  // Stops a ball that barely moves, else turns the roll matrix by the distance rolled.
  void StopOrRoll(const Vec4& delta);
  void Land(bool wasOnGround, float vz);

  Matrix44 m_rollMatrix{};
  Vec4 m_rollQuat{0.0f, 0.0f, 0.0f, 1.0f};
  Vec4 m_ballVelocity{};
  CNode* m_center = nullptr;
  uint8_t m_bounce = 0;  // just landed: the next slope push is scaled

 private:
  void StartValues();
};
