// One frame of one running effect instance on a worker thread: its clock and life, the
// first-frame set-up, its motion and placement, its model, vibration, the end phase, visibility,
// release and re-layering. Events, trails and draw packets are steps of their own that this
// step calls in a fixed order.
#pragma once
#include <cstdint>

struct CPyrelManager;
struct EffectInstance;

// Values of a new instance that are not zero (time -1, identity matrices, unit scales and
// colour, full texture rectangles).
void PyrelInstanceDefaults(EffectInstance* instance);
void PyrelStepInstance(CPyrelManager* manager, EffectInstance* instance, uint32_t worker);
void PyrelSetupInstance(EffectInstance* instance);
// Gives back the model, trail points and draw packets the instance holds (once).
void PyrelReleaseInstance(CPyrelManager* manager, EffectInstance* instance, uint32_t worker);
void PyrelUpdateInstanceMotion(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step,
                               bool first);

// The steps that follow in later parts of the run time: events, timed sounds, end events, the
// trail and the draw packets. Until they exist, events do nothing, no sound ends an instance,
// no end event is pending, a trail has no points, and a visible instance counts as drawn.
void PyrelRunEvents(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step, bool first);
// True when the sounds ended the instance.
bool PyrelRunTimedSounds(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step);
// True when nothing is pending any more.
bool PyrelRunEndEvents(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step, bool firstEnd);
void PyrelUpdateTrail(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, float step);
// Whether the instance was drawn this frame.
bool PyrelBuildDrawPackets(CPyrelManager* manager, EffectInstance* instance, uint32_t worker, bool visible,
                           int32_t featureMask);
