// The scene's sun as the demo programs read it: the kernel's 12 light words.
#pragma once

struct FieldScene;
struct RenderContext;

// Sun direction (the way the light travels) with an on flag, sun colour (the map colour) and
// ambient colour (the shadow colour). Off during the background pass, and while both colours
// are black (a map without scene colours draws its plain colours).
void SceneSunToLightWords(RenderContext* kernel, const FieldScene* scene);
// Adds the character lights that reach a character to the ambient colour while it draws;
// nothing while the sun is off.
void AddCharaLightToLightWords(RenderContext* kernel, const float added[3]);
// Off: draws outside the field keep their plain colours.
void ClearSunLightWords(RenderContext* kernel);
