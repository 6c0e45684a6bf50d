// The autosave label: a spinning icon and eleven glyphs near the bottom-right corner that grow in
// one after another, flip in a wave every cycle while the save runs and fold away after it.
#pragma once
#include <cstdint>

struct AutosaveIndicator;
struct GameContext;
struct TexturedVertex2D;

// Advances the label by a time step (frames at 60 per second).
void AutosaveIndicatorStep(AutosaveIndicator* indicator, float step);
// The height factor of segment i (0 the icon, 1-11 the glyphs) in the label's current mode.
float AutosaveSegmentScale(const AutosaveIndicator& indicator, int32_t segment);
// Fills out (room for kAutosaveStripVertices) with the label's strip; the vertex count.
constexpr int32_t kAutosaveStripVertices = 12 * 6 - 2;
int32_t BuildAutosaveStrip(const AutosaveIndicator& indicator, float sheetWidth, float sheetHeight,
                           TexturedVertex2D* out);
// One strip with the indicator's texture; nothing while it is hidden or has no texture.
void AutosaveIndicatorDraw(GameContext* context, const AutosaveIndicator& indicator);
