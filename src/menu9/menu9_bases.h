// The three bases between the node and the menu classes: CMenu9NullBase groups and routes
// (screen, dialog and list roots), CMenu9ScreenRootNullBase roots a full-screen menu and knows
// whether it opened over another layer-2 screen, CMenu9ObjBase draws.
#pragma once
#include <cstdint>

#include "menu9/menu9_node.h"

class CMenu9NullBase : public CMenu9BaseNode {
 public:
  CMenu9NullBase();
  ~CMenu9NullBase() override;
  void ReservedHook() override;
};

class CMenu9ScreenRootNullBase : public CMenu9NullBase {
 public:
  // Restarts effect group 0 when it is the first screen of layer 2.
  CMenu9ScreenRootNullBase();
  ~CMenu9ScreenRootNullBase() override;
  void ReservedHook() override;

  // Over the screen's 1728 x 972 area at (96, 54), laid out, still (no slide, zoom or fade of
  // its own), drawn at priority 3000; its children slide for slideDuration.
  void PlaceFullScreen(float slideDuration);

  // 1 when no screen was open in layer 2 at construction (or no system existed yet): such a
  // root draws its own full-screen background; one opened over another shows it through.
  uint8_t firstInLayer2 = 0;
};

class CMenu9ObjBase : public CMenu9BaseNode {
 public:
  CMenu9ObjBase();
  ~CMenu9ObjBase() override;
  void ReservedHook() override;

  // Whether the node's focus owner is the node that owns the input this frame.
  bool HasLinkedFocus() const;
};
