// The free cursor an event hands the player: a screen cursor moved with the left stick that
// picks the nearest listed placed object or object instance under it, highlights and labels it,
// and answers the event through a game flag (1 confirmed, 0 cancelled, 2 ended by the script).
// Its state is the scene's FreeCursorState (game/game_scene.h).
#pragma once
#include <cstdint>

#include "libmisc/maths.h"

class CNode;
struct FreeCursorState;
struct GameScene;

// An active instance of an instanced object as the cursor sees it.
struct FreeCursorInstance {
  void* handle;               // what the selection keeps
  const char* name;
  CNode* model;
  const Matrix44* placement;  // model space to world
  Vec4 position;              // its stored position, where the label points
};
using FreeCursorInstanceVisit = void (*)(void* user, const FreeCursorInstance& instance);

// Starts the cursor of cursorId (a new id starts at the centre, a known one where it was left),
// answering into flagNumber, with the candidates of the named section of the free-cursor table.
void FreeCursor(GameScene* scene, int32_t cursorId, int32_t flagNumber, const char* sectionName);
// True while the cursor FreeCursor started is still running: the script command waits on it.
bool FreeCursorRunning(const GameScene* scene);
// Ends a running cursor from a script: writes 2 into its flag.
void CancelFreeCursor(GameScene* scene);
// Ends the cursor without an answer: clears active, the cursor and the selections.
void EndFreeCursor(FreeCursorState* state);
// Free play forgets every cursor's position.
void ClearFreeCursors(FreeCursorState* state);

// One frame: move, pick, highlight, label, confirm or cancel.
void UpdateFreeCursor(FreeCursorState* state, float step);
// The label's width and place on the 1920 x 1080 layout, beside the cursor.
void PlaceFreeCursorLabel(FreeCursorState* state);
void DrawFreeCursor(FreeCursorState* state);
void DrawFreeCursorLabel(FreeCursorState* state);

// The pick ray of a cursor position (-1..1, y down) through the inverse of view x projection.
void FreeCursorRay(const Matrix44& view, const Matrix44& projection, float x, float y, Vec4* nearPoint,
                   Vec4* farPoint);
