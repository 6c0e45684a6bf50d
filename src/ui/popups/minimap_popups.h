// Labelled markers drawn on the mini-map ("MMapPopup") and invisible ground marks ("ArgMark")
// that become map markers when the leader walks near them; both filled by the map arrangement
// loader and emptied by the area change.
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

struct GameScene;

struct MMapPopup {
  Vec4 position;
  float screenX, screenY;
  char label[64];
  int32_t onScreen;
  int32_t hidden;
  int32_t key;
  int32_t shape;    // 0 none, 1 octagon, 2 diamond, 3 up, 4 down, others a square
  uint32_t colour;  // 0xAARRGGBB
};

struct ArgMark {
  float x, y, z;
  float radiusSq;
  int32_t value;
  int32_t cellX, cellY;
  int32_t kind;
  int32_t secondValue;
};

MMapPopup* MMapPopupAdd(int32_t key, const Vec4& position, const char* label, int32_t shape, uint32_t colour,
                        int32_t visible);
void ShowMinipop(int32_t key, bool show);
void MMapPopupProject();
void MMapPopupDraw();
void MMapPopupRemove(MMapPopup* record);

// x, y map-local. Null without a current map, when the marker exists already or the pool is full.
ArgMark* ArgMarkAdd(GameScene* scene, int32_t kind, int32_t value, float x, float y, float z, float radius,
                    int32_t secondValue);
void ArgMarkUpdate(GameScene* scene);
void ArgMarkRemove(ArgMark* record);
// The area change and the scene teardown: both pools emptied, last first.
void MMapPopupAndArgMarkClear();
