// One frame of one running effect instance on a worker thread: its clock and life, the
// first-frame set-up, its motion and placement, its model, vibration, the end phase, visibility,
// release and re-layering. Events, trails and draw packets are steps of their own that this
// step calls in a fixed order.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct CPyrelManager;
struct EffectInstance;
struct EffectElement;
struct PyrelFrameView;

// Values of a new instance that are not zero (time -1, identity matrices, unit scales and
// colour, full texture rectangles).
void PyrelInstanceDefaults(EffectInstance* instance);
// A new instance of the element: zeroed, then its defaults, the element and the element's id.
void PyrelStartInstance(EffectInstance* instance, const EffectElement* element);
// Gives back an instance that is not started or not placed: its published state is cleared and
// its unit goes back to the worker's row of the pool.
void PyrelDiscardInstance(CPyrelManager* manager, EffectInstance* instance, uint32_t worker);
void PyrelStepInstance(CPyrelManager* manager, EffectInstance* instance, uint32_t worker);
void PyrelSetupInstance(EffectInstance* instance);
// Gives back the model, trail points and draw packets the instance holds (once).
void PyrelReleaseInstance(CPyrelManager* manager, EffectInstance* instance, uint32_t worker);
void PyrelUpdateInstanceMotion(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step,
                               bool first);

// The scale factor that vibration, hits and packets share.
float PyrelSizeFactor(const EffectInstance* instance);
// A draw from 0 to range (0 for a range of exactly 0).
float PyrelOneSided(float range);
// A used track's four values at a time (its defaults when it has no keys); false unused.
bool PyrelTrackValue(const EffectElement* element, int32_t track, float time, float out[4]);

// Events, hits and child instances: the running phase with its hit tests, the timed sounds of
// the sound slots, and the end phase (true when no end-phase event is pending).
void RunEvents(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step, bool first);
void RunTimedSounds(CPyrelManager* manager, EffectInstance* instance, float step, bool first);
bool RunEndEvents(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step, bool firstEnd);
// Starts one child of the instance in the worker's staging rows; placement null: none.
// A null time source takes the instance's.
void SpawnChild(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, int32_t group, int32_t childId,
                const Matrix44* placement, const float* timeSource, float extraTimeScale);
// A staging row for the next child of the instance the worker steps, keyed after the children
// it started before; null when the pool could take no more of them.
EffectInstance* PyrelStageChild(CPyrelManager* manager, uint32_t worker);
// A child of this element carries an attack of its own: its handle is its root handle.
bool PyrelOwnsAttack(const EffectElement* element);
// The context a hit hook hands back to the collectors: the instance, the frame view, the worker.
struct PyrelHitContext {
  EffectInstance* instance;
  PyrelFrameView* frameView;
  uintptr_t worker;
};
// Store one hit in the worker's list A (characters) or B (map): 1 stored, 0 the list is full.
int32_t CollectHitA(void* context, const Matrix44* matrix, const float* object, float timeScale, int32_t hitValue);
int32_t CollectHitB(void* context, const Matrix44* matrix, const float* object, float timeScale, int32_t hitValue);
void MakeHitSpawnPlacement(const EffectInstance* instance, Matrix44* out, const EffectElement* child,
                           const Matrix44* hitMatrix);

// Trails: sampling, gap filling and smoothing, ageing and fading of the instance's points.
struct PyrelTrailPoint;
// Frames between two samples for a segmentsU value.
float TrailSampleInterval(int32_t segmentsU);
void UpdateTrail(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step);
void InitTrailPoint(PyrelTrailPoint* point, const EffectInstance* instance);
void LerpTrailPoint(PyrelTrailPoint* point, const PyrelTrailPoint* older, const PyrelTrailPoint* newer, float x);
// Re-places the inserted points from point toward the tail on a cubic through the samples.
void SmoothTrail(PyrelTrailPoint* point);
// Texture values, normals and fade of one point; its current alpha.
uint8_t UpdateTrailPoint(PyrelTrailPoint* point, const EffectInstance* instance, const PyrelTrailPoint* head,
                         const PyrelTrailPoint* tail);
