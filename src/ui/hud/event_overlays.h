// The 2D overlays the frame's 2D pass draws outside the HUD, so that they show during events
// too: the event band across the bottom of the screen, the scene caption, and the mission
// caption plate at the bottom centre.
#pragma once

struct GameScene;

// The event band (while the scene's band kind is set) in the centre band, then the scene
// caption.
void DrawEventOverlays(GameScene* scene);
// The window sheet's band strip stretched over (0, y)-(1920, y + height); nothing at alpha 0.
void DrawEventBand(float y, float alpha, float height);
// The caption of the scene's mission id while its timer runs; an id the mission text table
// does not hold clears the caption.
void DrawMissionCaption(GameScene* scene);
