// The full-screen map view of the current area (game flag 544): the layer model kept animated,
// the player's pan, zoom and turn, the floor-select mode, the icon-height option, and leaving
// the view on the close button or a warp request. The field controls open it (OpenMapView does
// the field's part); the scene update steps it once per frame while it is open.
#pragma once
#include <cstdint>

struct GameScene;

// Sound effects of the view.
constexpr int32_t kMapViewSeFloorOn = 999;
constexpr int32_t kMapViewSeClose = 1000;  // also floor select off
constexpr int32_t kMapViewSeStorey = 1001;
constexpr int32_t kMapViewSeIconOption = 1010;
constexpr int32_t kMapViewSeRecentre = 1011;
// The name of the screen capture the backdrop is made from.
constexpr const char* kMapViewCaptureName = "mencap";

// One frame of the open view. `stopped`: the scene's stop bits were set as its update began
// (the voice cues and chatter then stand still).
void UpdateMapViewMode(GameScene* scene, bool stopped);

// The field's part of opening the view, after the field controls set flag 544 and the flags
// 12 to 14: floor select off and its list hidden, the side bars on, the camera's eye kept and
// the view centred on the camera's target, zoom 2.0, and the screen capture queued (deferred
// request 48, run by MapViewCapture).
void OpenMapView(GameScene* scene);
// The deferred capture: the "mencap" texture (found, or made at screen size), the picture drawn
// so far copied into it and the backdrop made from it.
void MapViewCapture(GameScene* scene);
// Leaves the view: a cross-fade, the storey shown when it opened back, flag 544 cleared (sound
// 1000 unless a warp request closes it), the backdrop and the capture let go, the side bars off
// and the camera's eye put back. The warp request stays for the field controls.
void LeaveMapView(GameScene* scene);
// The same without the cross-fade and the sound, for callers that close the view themselves.
void CloseMapView(GameScene* scene);

// Moves the map view's centre (the camera's eye, x and y) by the vector, held within the map's
// extent (the map-menu size: width, height, then the origin x and y) when the map has one.
// Moves the view's centre by delta, held within the map's bounds and a margin of 30 / zoom as seen
// turned by the view's angle; delta's x and y become the move made.
void ClampCameraPan(GameScene* scene, float delta[3]);
