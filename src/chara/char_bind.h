// Binding a placed character to its object-set row (model, motion nodes, node lists, clip values
// and sub-hitbox parts), its standard motion indices, the add-on models of its equipment, and
// the small set-up, pose and drop services every character offers.
#pragma once
#include <cstdint>

#include "chara/char_bind_hooks.h"
#include "chara/char_mgr.h"

class CNode;
struct GameScene;
struct LightEntry;
struct SSubAtariSet;
struct SSkipNode;
struct ColorNode;
struct SHookShotTargetNode;
struct SMtdLoDNode;

// A sub-hitbox part: a character made from one SUBATARI entry of its owner's row, following one
// of the owner's nodes (or the owner) at an offset in the owner's facing frame, with its own
// one-node volume model. It mirrors its owner's state and passes its hits on: a relaying part
// (m_partHpMode non-zero) hands its damage to the owner with a reaction by the side it sits
// on and is refilled; another keeps HP of its own and stops colliding once it is gone.
class CSubAtari : public CCharMgr {
 public:
  CSubAtari();
  ~CSubAtari() override;
  int32_t Update(int32_t a, int32_t jobArg, int32_t forced) override;
  void GetAimPoint(Vec4* out) override;
  int32_t Behave() override { return 0; }
  int32_t Die() override { return 0; }
  // The owner takes the push and the lift of a hit on the part.
  void OnHitImpulse(const AttackParams* params, int32_t unused, Vec4* knock, int32_t reactionType,
                    CCharMgr* attacker) override;
  void OnDamaged(const AttackParams* params, int32_t damageMotion, int32_t knockdownMotion, int32_t reactionFlags,
                 Vec4* knock, int32_t reactionType, int32_t launchMode, int32_t staggerLevel, int32_t keepMotion,
                 CCharMgr* attacker) override;
  // Copies the owner's state words, yaw and ground byte.
  void SubPartHook() override;
  int32_t IsSubPart() override { return 1; }
  void ChangeBattleStance(int32_t mode, uint8_t keep, int32_t third) override;

  int32_t m_worldFixed = 0;      // non-zero: the part keeps its world position
  uint8_t m_releaseQueued = 0;   // an ownerless part is queued for release once
};

// The side of the owner a part sits on, from its offset and yaw: 0 front, 1 right, 2 left, 3 back.
int32_t SubAtariSide(const Vec4& offset, float yaw);
// The offset turned into the owner's facing frame (z unchanged).
Vec4 SubAtariRotatedOffset(const Vec4& offset, float yaw);

// The run of character fields a new part starts from: transform, movement values, work
// registers and state flags. No pointers: nothing in it may be shared.
struct CharStateBlock {
  Vec4 pos, prevPos;
  Matrix44 world;
  float yaw, yawTarget, yawGoal, lastYaw;
  uint8_t useAltYaw;
  Vec4 moveInput, velocity, motionPush, knockBack;
  float vSpeed, radius, footHeight, height, scale, scaleZ, sizeFactor;
  uint8_t onGround;
  uint32_t flags, flags2, flags3, moveFlags;
  int32_t kind;
  uint32_t work[kWorkRegisterCount];
};
CharStateBlock SaveCharStateBlock(const CCharMgr* chr);
void LoadCharStateBlock(CCharMgr* chr, const CharStateBlock& block);

// ---- Binding ----
int32_t SetMotionIDAndDataLoad_SetData(CCharMgr* chr, int32_t mode, int32_t kind);
int32_t BindObjectSetParts(CCharMgr* chr);
// The body, top and aim nodes of the character's model named by its row, and their offsets.
void BindReferencePoints(CCharMgr* chr);
int32_t ReloadObjectSet(CCharMgr* chr);
int32_t RebindObjectSet(CCharMgr* chr);
void FillStandardMotionIndices(CCharMgr* chr);
// Every standard motion index to -1 (no row bound).
void ClearStandardMotionIndices(CCharMgr* chr);
void SetupSubAtariPart(CCharMgr* owner, CCharMgr* part, const SSubAtariSet* row);

// ---- Node lists ----
// Sine of a 512-step index (one period over 512 entries).
float SineTableAt(int32_t index);
void LightNodeBind(CharLightRecord* record, const LightEntry* entry, CNode* model);
void LightNodeUpdate(CharLightRecord* record, float dt);
void SkipNodeListInit(SkipNodeList* list, const SSkipNode* names, int32_t count);
void SkipNodeListResolve(SkipNodeList* list, CNode* model);
void SkipNodeListApply(SkipNodeList* list, int32_t visible);
void ClearNodeHideFlags(SkipNodeList* list);
void FootNodeListInit(FootNodeList* list, const SSkipNode* names, int32_t count);
void FootNodeListResolve(FootNodeList* list, CNode* model);
void ColorNodeListInit(ColorNodeList* list, const ColorNode* entries, int32_t count);
void ColorNodeListResolve(ColorNodeList* list, CNode* model);
void HookShotNodeListInit(HookShotNodeList* list, const SHookShotTargetNode* entries, int32_t count);
void HookShotNodeListResolve(HookShotNodeList* list, CNode* model);
void LoDNodeBind(LoDBinding* binding, const SMtdLoDNode* entries, int32_t count, CNode* model);
// Frees every list block and light array of the character and empties the lists.
void FreeCharNodeLists(CharNodeLists* lists);

// ---- Add-on models ----
void AttachAddonModels(CCharMgr* chr);
void AttachShieldModels(CCharMgr* chr);
void AttachAccessoryModels(CCharMgr* chr, int32_t slot);
void BindFireNodes(CCharMgr* chr);
int32_t EquipItemsScan(CCharMgr* chr);
const char* GetEquipModelName(CCharMgr* chr, int32_t* flag);
const char* GetAddonModelName(CCharMgr* chr, int32_t slot, const char** nodeName, int32_t* start, int32_t* flag);

// ---- Lighting ----
// The per-frame light record of the model draw: the leader light, the tint colour, a second light
// blended in, pass 3's softer values and the glow.
void FillLightParams(CCharMgr* chr, CharLightParams* record, int32_t pass, const Vec4* second, float secondIntensity);

// ---- Drops ----
void RollHitDrops(CCharMgr* monster);
bool TryDropOnHit(CCharMgr* monster, CCharMgr* attacker, uint8_t special, uint8_t forced, uint8_t consume);
bool TrySpecialDrop(CCharMgr* monster, CCharMgr* attacker, uint8_t boosted);

// ---- Set-up operations ----
// A monster part's parameter row as the SUBATARI entries carry it.
void ApplyMonsterParams(CCharMgr* base, CCharMgr* target, const SSubAtariSet* row);
int32_t StartJump(CCharMgr* chr, float speed);
int32_t SetFace(CCharMgr* chr, int32_t face, const char* nodeName, const char* faceName, int32_t lock);
CCharMgr* GetSubPart(CCharMgr* chr, int32_t index);
// The option word of the character's object-set row (its SETINFO letters); the minimap reads it.
uint32_t GetObjectSetOptionWord(CCharMgr* chr);

// ---- Multi-part monsters: index -1 = every sub-part, an index outside the list does nothing ----
void SubPartsSetMarkValues(CCharMgr* chr, int32_t index, float a, float b, float c);
void SubPartsRestartMark(CCharMgr* chr, int32_t index);
void SubPartsSetShapeCooldown(CCharMgr* chr, int32_t index, int32_t column);
// Lowers the damage factor of a column (-1: 0-7) of an own shape row (-1: every row) to 0.115.
void SetShapeCooldown(CCharMgr* chr, int32_t row, int32_t column);

// ---- The character-hook list ----
// Registers a record whose first field points at a character; false when the list is full.
bool AddCharHook(CCharMgr** record);
void RemoveCharHook(CCharMgr** record);
// Empties every registered record that points at the character.
void ClearCharHooks(CCharMgr* chr);
