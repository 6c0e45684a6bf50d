// The chara area's state: one record, the only mutable file-scope object of the area.
#pragma once

struct CharAtariPool;

struct CharaArea {
  // The collision pool the shape operations use; bound by CharAtariPoolInit, cleared by
  // CharAtariPoolRelease. The game context owns the record itself.
  CharAtariPool* atari = nullptr;
  // The scene's size factor of player characters (kind 1) in body contacts.
  float playerSizeFactor = 1.0f;
};

CharaArea& GetCharaArea();
void ResetCharaArea();
