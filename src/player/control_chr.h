// The fixed control of one party member: the event-script command FixPlayerChr, the menu return
// and the area change end it (SyncLeaderChr) and apply it (ApplyControlChr). A character that
// becomes the controlled one is reset and the camera follows it (TakeControlOf).
#pragma once

class CCharMgr;
struct GameScene;

// Makes c the controlled character: its presence timer, move speed and step are reset and the
// camera follows it. Nothing for a null character.
void TakeControlOf(GameScene* scene, CCharMgr* c);
// Ends the fixed control: party place 0 takes control again, the members' fixed-hidden marks go
// and members outside the party order leave the field. Nothing without a fixed member.
void SyncLeaderChr(GameScene* scene);
// Applies the fixed control (or, without one, gives control to party place 0) and gathers the
// other party members at the controlled character.
void ApplyControlChr(GameScene* scene);
// Fills the scene service and the frame step that reach these two.
void ControlChrInstall();
