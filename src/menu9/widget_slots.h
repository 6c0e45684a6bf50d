// Small steps the widgets share: a channel's retarget and the texture slot a widget holds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "menu9/menu9_node.h"
#include "menu9/sprites.h"

// Glides from where the channel stands to a new target (nothing when that is the target).
inline void Menu9Retarget(Menu9TweenChannel* c, float value) {
  if (c->to == value) return;
  c->from = c->current;
  c->phase = 0.0f;
  c->to = value;
}

// Releases a held slot by the texture-slot rule; the holder is -1 afterwards.
inline void Menu9DropSlot(int32_t* slot) {
  if (*slot >= 0) Menu9ReleaseTextureSlot(*slot, true);
  *slot = -1;
}

// A sheet loaded into a holder in place of what it held; -1 when it cannot load.
inline void Menu9HoldSheet(int32_t* slot, const char* sheet) {
  Menu9DropSlot(slot);
  const int32_t s = sheet ? Menu9LoadTexture(sheet) : -1;
  *slot = s >= 0 ? s : -1;
}

// Copies a text into a buffer, cut at a character boundary when it is too long (null: empty).
inline void Menu9CopyText(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  size_t n = 0;
  if (text)
    while (text[n] && n + 1 < size) ++n;
  if (text && text[n])  // cut: never leave half a UTF-8 sequence
    while (n > 0 && (static_cast<uint8_t>(text[n]) & 0xC0) == 0x80) --n;
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = '\0';
}
