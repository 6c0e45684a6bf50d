// The active party in the field: which members are in the party list, which one the player
// controls, and the character objects that stand for them. Members join and leave, are revived
// and re-created, switch between their true and disguise forms, hand control over at a leader
// switch and are placed around the leader after a rebuild. Everything runs on the main thread,
// from the event-script commands, the deferred scene requests, the scene update, the area change
// and the save load.
#pragma once
#include <cstdint>

class CCharMgr;
class CPlayer;
struct GameScene;

// ---- Roster ----------------------------------------------------------------------------------

// Mode 0 destroys and re-creates the characters (scene start, save load); mode 1 only re-links
// the existing ones (leader, followers, balance); mode 2 keeps the existing characters, creates
// the missing ones and first stops the effects of those out of the list. member -1: all twenty.
// Characters keep their unique object ids. Always 1.
int32_t RecreatePartyChrs(GameScene* scene, int32_t member, int32_t mode);
// Drops the effect files of members without a character.
void CompactPartyEffectList(GameScene* scene);
// 1 done, 0 not in the list (or the leader could not hand over).
int32_t SeparatePartyMember(GameScene* scene, int32_t position);
// 1 done, 0 no room or a bad position.
int32_t JoinPartyMember(GameScene* scene, int32_t position, int32_t makeLeader);
// 1 done, 0 already the guest or no character.
int32_t JoinGuestMember(GameScene* scene, int32_t position);
// The second argument is not read.
void RevivePartyMembers(GameScene* scene, int32_t unused, int32_t fullHeal);

// ---- Leader switch and control transfer ------------------------------------------------------

constexpr int32_t kSwitchNext = -1;
constexpr int32_t kSwitchPrevious = -2;
// target: a member, kSwitchNext or kSwitchPrevious. 1 when the leader was switched.
int32_t SwitchLeader(GameScene* scene, int32_t target, int32_t ignoreDown, int32_t quiet);
// Moves the controlled role from one character to another; nothing when they are the same.
void TransferControlChr(GameScene* scene, CCharMgr* from, CCharMgr* to, int32_t noEffect, int32_t quiet,
                        int32_t menuSwap, int32_t inPlace, int32_t force);
// The two characters exchange their formation-slot blocks; the owners follow their blocks.
void ExchangeFormationSlots(CPlayer* a, CPlayer* b);

// ---- Disguise forms ---------------------------------------------------------------------------

// mode 0 true form, 1 disguise form. True when the form was switched.
bool SetDisguiseMode(GameScene* scene, CCharMgr* chr, int32_t mode, int32_t noEffect);
// The deferred request (kind 52) that puts the character back into its true form; a pending one
// for the same character is replaced. Its record comes from the frame arena (null: not queued).
struct LeaveDisguiseRequest {
  CCharMgr* character;
  uint8_t mode;
  uint8_t noEffect;
};
LeaveDisguiseRequest* QueueLeaveDisguise(CCharMgr* chr);
// Cancels every queued kind-52 request that names the character (one about to be destroyed).
void CancelLeaveDisguise(CCharMgr* chr);
// Makes member b's records and state equal to member a's (both need characters).
void SyncVariantPair(GameScene* scene, int32_t a, int32_t b);
void SyncMemberVariants(GameScene* scene);
// Decides the form the party should wear, switches the positions whose form differs, and
// checks the character IDs of the list.
void UpdatePartyChrs(GameScene* scene, float frameStep, int32_t force);

// ---- Formation ---------------------------------------------------------------------------------

// Installs a new order of positions 0-2 (-1 empty); keepAll re-initialises every member
// character and places the party around the leader instead of keeping positions.
void RebuildParty(GameScene* scene, const int32_t order[3], int32_t keepAll);

// The roster's hooks: scene requests 15, 16, 17, 31, 33, 52, the scene start and the save load,
// the scene update's party check, the event-script party commands, the disguise command and the
// leader start.
void PartyRosterInstall();
