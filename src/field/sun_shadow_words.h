// The sun's shadow map as the demo programs read it: the kernel's shadow words and the slot of
// the map's depth.
#pragma once

struct FieldScene;
struct RenderContext;

// The two halves' world-to-light matrices, the filtering of the "ShadowFiltering" setting and
// the map's size. On only while the scene's models receive the map (light mode 1, not the
// shadow pass or the background pass) and this frame's map was drawn.
void SceneShadowToWords(RenderContext* kernel, const FieldScene* scene);
// Off: draws outside the field frame take no shadow.
void ClearSunShadowWords(RenderContext* kernel);
