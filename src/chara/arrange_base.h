// The root of every object placed in a field scene: position, name and texts, kind, script
// label, time factors, serial and script-visible id, the bounding-box corners with their
// occlusion query, and the per-object spin lock that parallel jobs take.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "game/scene_object.h"
#include "libmisc/maths.h"

struct GameContext;

constexpr int32_t kArrangeNoId = -99999;
constexpr int32_t kArrangeSerials = 1008;       // serials 0..1007, query ids 16..1023
constexpr int32_t kArrangeQueryIdBase = 16;
constexpr int32_t kArrangeNoSerial = -1;        // no free serial: no occlusion query
constexpr float kArrangeParkedX = -20000.0f;
constexpr float kArrangeNoCorner = -100000.0f;
constexpr float kArrangeVisibleHold = 45.0f;

// What a placed object is, so that the pool walks pick their class without a dynamic_cast.
enum class ArrangeClass : uint8_t { kPlain = 0, kCharacter = 1, kEventArea = 2 };

// The light record GetLight fills.
struct CharLight {
  Vec4 colour;
  Vec4 direction;
  float strength;
  uint8_t on;
};

class CArrangeBase : public SceneObject {
 public:
  CArrangeBase();
  CArrangeBase(const CArrangeBase&) = delete;
  CArrangeBase& operator=(const CArrangeBase&) = delete;
  // Placed objects live on the calling thread's heap (ArgObjNew).
  static void* operator new(size_t size);
  static void operator delete(void* block);

  // The 27 operations of the class's table, in table order.
  virtual ~CArrangeBase();
  virtual int32_t Reset();
  virtual bool IsExemptFromSlowdown() { return false; }
  virtual void ComputeCorners() {}
  virtual int32_t ReleaseModel() { return 1; }
  virtual int32_t StepMatrix(int32_t arg) { (void)arg; return 1; }
  virtual int32_t ReleaseData() { return 1; }
  // a: the caller's word; jobArg: the job's argument (the last tick of the frame); forced: skip
  // the range test.
  virtual int32_t Update(int32_t a, int32_t jobArg, int32_t forced) { (void)a, (void)jobArg, (void)forced; return 1; }
  virtual int32_t DrawModel(void* drawContext, int32_t passArg, int32_t pass) {
    (void)drawContext, (void)passArg, (void)pass;
    return 1;
  }
  virtual bool IsDrawable() { return true; }
  virtual void IssueOcclusionQuery(void* drawContext, void* drawArg);
  virtual int32_t QueryVisible();
  virtual bool QueryPending();
  virtual void TickVisibleHold();
  virtual void DrawShadow() {}
  virtual void ClearFrameFlags();
  virtual void GetBodyPoint(Vec4* out) { *out = *GetPos(); }
  virtual void GetUpperBodyPoint(Vec4* out) { *out = *GetPos(); }
  virtual void GetAimPoint(Vec4* out) { *out = *GetPos(); }
  virtual void GetRowNodePoint(Vec4* out) { *out = *GetPos(); }
  virtual Vec4* GetPos() { return &m_basePos; }
  virtual float GetYaw() { return 0.0f; }
  virtual void SetPos(float x, float y, float z) { (void)x, (void)y, (void)z; }
  virtual void SetPosV(const Vec4* v) { (void)v; }
  virtual void GetLight(CharLight* out);
  virtual bool IsMotionLocked() { return false; }
  virtual bool IsParked() { return GetPos()->x < kArrangeParkedX; }

  // What the game asks of any placed object.
  const char* ObjectName() const override { return m_name; }
  int32_t ObjectId() const override { return m_objectId; }
  bool IsRegistered() const override { return m_registered != 0; }
  int32_t Kind() const override { return m_kind; }
  void PlaceAt(float x, float y, float z) override { SetPos(x, y, z); }

  // The query id of the object's occlusion query, or -1 when it has none.
  int32_t QueryId() const { return m_serial >= 0 ? m_serial + kArrangeQueryIdBase : -1; }

  Vec4 m_basePos;
  char m_name[32];
  char m_text[64];
  int32_t m_kind;          // 1 party character, 4 monster, 2 and 8 further roles, 0 plain object
  int32_t m_kindAux;
  char m_scriptLabel[64];
  char m_placeText1[64];
  char m_placeText2[64];
  float m_frameFactor;
  float m_stepTime;
  float m_effectFactor;
  int32_t m_ignoreTimeScale;
  int32_t m_objectId;
  int32_t m_serial;
  Vec4 m_corners[8];
  int32_t m_queryStamps[5];
  float m_visibleHold;
  int32_t m_queryRing;
  uint8_t m_registered;
  uint8_t m_registeredSpare;
  // The object's own random generator for its update and step, whichever worker runs them:
  // stream "object id" of the run's seed, set at registration.
  uint32_t m_randState = 1;
  uint8_t m_frameFlags[4];
  std::atomic<int32_t> m_spinLock;   // 0 free, 1 held
  std::atomic<int32_t> m_lockOwner;  // holder's thread id, -1 free
  ArrangeClass m_class = ArrangeClass::kPlain;  // set by the class's constructor

 protected:
  int32_t BaseReset();
};

// A placed object that the game holds by its base: every SceneObject is a CArrangeBase.
inline CArrangeBase* ArrangeOf(SceneObject* object) { return static_cast<CArrangeBase*>(object); }
inline const CArrangeBase* ArrangeOf(const SceneObject* object) { return static_cast<const CArrangeBase*>(object); }

// ---- The per-object spin lock ---------------------------------------------------------------
// Not re-entrant: a thread that holds a lock must not take it again.
void SpinLockAcquire(std::atomic<int32_t>* word);
void SpinLockRelease(std::atomic<int32_t>* word);
// The object's lock; returns the previous owner value, which the release restores so that a
// section nested in another character's section leaves that owner as it was.
int32_t ArrangeLock(CArrangeBase* object);
void ArrangeUnlock(CArrangeBase* object, int32_t savedOwner);

// Holds an object's lock for one block.
class ArrangeLockGuard {
 public:
  explicit ArrangeLockGuard(CArrangeBase* object) : object_(object), saved_(ArrangeLock(object)) {}
  ~ArrangeLockGuard() { ArrangeUnlock(object_, saved_); }
  ArrangeLockGuard(const ArrangeLockGuard&) = delete;
  ArrangeLockGuard& operator=(const ArrangeLockGuard&) = delete;

 private:
  CArrangeBase* object_;
  int32_t saved_;
};

// ---- Allocation, naming and the pool walks ------------------------------------------------
// Placed classes allocate from the calling thread's heap (not zeroed); DeleteArrangeObject
// unlinks the object from the "CArgBsMgr" pool and frees it.
void* ArgObjNew(size_t size);
void DeleteArrangeObject(CArrangeBase* object);
// Creates the object in the pool; refused objects are destroyed and null is returned.
CArrangeBase* AddArrangeObject(CArrangeBase* object);
void SetCharName(CArrangeBase* object, const char* name, const char* text, int32_t kind);
CArrangeBase* ResetArrangeById(int32_t id);
void ReleaseAllArrangeObjects();
int32_t ReleaseNonPartyObjects();
void ClearItemEventFlags();
// The pool's object at index i (null outside), and its count.
CArrangeBase* ArrangeAt(int32_t i);
int32_t ArrangeCount();
