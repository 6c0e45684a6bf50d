// The fixed control of one party member: the event-script command FixPlayerChr, the menu return
// and the area change end it (SyncLeaderChr) and apply it (ApplyControlChr). A character that
// becomes the controlled one takes control through CPlayer::TakeControl.
#pragma once

class CCharMgr;
struct GameScene;

// Ends the fixed control: party place 0 takes control again, the members' fixed-hidden marks go
// and members outside the party order leave the field. Nothing without a fixed member.
void SyncLeaderChr(GameScene* scene);
// Applies the fixed control (or, without one, gives control to party place 0) and gathers the
// other party members at the controlled character.
void ApplyControlChr(GameScene* scene);
// Fills the scene service and the frame step that reach these two.
void ControlChrInstall();
