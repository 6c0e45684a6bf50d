// Named bits of the character's flag words (CCharMgr, chara/char_mgr.h): one enum per word,
// each bit named by what the code does with it. A bit that nothing in the code reads is named
// after what sets it. The enums are plain and typed, so a bit mixes with the uint32_t words
// as it is (`m_flags & kCharFlagHidden`, `m_flags &= ~kCharFlagDashing`).
#pragma once
#include <cstdint>

// m_flags, the status word. Placement clears it and sets one bit per option letter
// (ParseCharOptions, the letter given below); the motion command SetInfoFlag changes it until
// the next motion start, which restores the word but keeps kCharFlagParked.
enum CharFlag : uint32_t {
  kCharFlagKnockImmune = 0x1,         // F (also object-set letter F): hits neither lift nor push it
  kCharFlagHeld = 0x2,                // H: no gravity, no floor probe, counts as supported; not lifted
  kCharFlagHidden = 0x4,              // V: not drawn, no shadow; work code 197 reads it as hidden
  kCharFlagOptionZ = 0x8,             // Z: nothing here reads it
  kCharFlagGuarding = 0x10,           // G: only unblockable hits damage it; a player only turns
  kCharFlagNoShadow = 0x20,           // S
  kCharFlagIntangible = 0x40,         // N: no wall collision, no body contacts, held as by H
  kCharFlagFloating = 0x80,           // no gravity, no reaction in the air, no jump probe
  kCharFlagDashing = 0x100,           // the leader's dash; others lose it at their update
  kCharFlagAliveAtZeroHp = 0x200,     // R: stunned below 1 HP too; a monster below 1 HP drops nothing
  kCharFlagNeverCulled = 0x400,       // A: always updated and drawn, counts as seen
  kCharFlagPinned = 0x800,            // P
  kCharFlagNoWallCollision = 0x1000,  // C: moves without wall tests
  kCharFlagInvulnerable = 0x2000,     // takes no damage; no target of searches or the leader
  kCharFlagNoPushOut = 0x4000,        // M: moves without tests and is not pushed out of walls
  kCharFlagOptionT = 0x8000,          // T: an event's talk partner keeps its heading
  kCharFlagNoBodyContact = 0x10000,   // E
  kCharFlagOptionW = 0x20000,         // W: an event's talk partner keeps its motion
  kCharFlagCannotDie = 0x40000,       // HP does not drop below 1
  // Under water: the motion waits for a landing end at once and footsteps sound off the
  // ground; no hop, evasion or minimum reaction on hits; the water's rising and depth rules.
  kCharFlagDiving = 0x80000,
  kCharFlagParked = 0x100000,         // I: out of play (IsParked)
  kCharFlagMapSolid = 0x200000,       // U: its collision meshes take part in the map queries
  kCharFlagOptionB = 0x400000,        // B: an event's talk partner does not look at the leader
  kCharFlagNoProvokeNoOverlay = 0x1000000,  // K: not provoked, and left out of the overlay pass
  kCharFlagInWater = 0x2000000,       // slower vertical moves; change kind 12 is taken at once
  kCharFlagAtWaterSurface = 0x4000000,  // a party character is held at the water surface
  kCharFlagSwimming = 0x8000000,      // slower moves; weaker jumps; AddJump works on the ground too
  kCharFlagStickyLanding = 0x10000000,  // a party character keeps its sticky-landing byte
  kCharFlagNamedObject = 0x20000000,  // stands for the object its text names (light objects)
  kCharFlagOptionD = 0x40000000,      // D: emotion markers of a model-less object sit before it
  kCharFlagObjSetMode = 0x80000000,   // L: object-set rows are built in mode 1 (m_objSetMode)

  // Bits that share an effect: any one of them has it.
  kCharFlagsPinned = kCharFlagKnockImmune | kCharFlagPinned,  // IsPinned's part of m_flags
  kCharFlagsHeld = kCharFlagHeld | kCharFlagIntangible,
  kCharFlagsNoWalls = kCharFlagNoWallCollision | kCharFlagIntangible,
  kCharFlagsNoContacts = kCharFlagNoBodyContact | kCharFlagIntangible,
};

// m_flags2, the reaction word.
enum CharFlag2 : uint32_t {
  // The three hold bits: an attacker's pass to whom it hits, whose own are cleared first. Each
  // stops the behaviour step and resets the turn goal; the second and third also zero the move
  // input and make the leader's hit vibration strong.
  kCharFlag2HitHold1 = 0x2,
  kCharFlag2HitHold2 = 0x4,
  kCharFlag2HitHold3 = 0x8,
  kCharFlag2NoMoveInput = 0x10,         // also under the attack pick's level rule whatever its level
  kCharFlag2NoDodge = 0x40,             // no evasion step outside damage motions, no wall-bump stagger
  kCharFlag2GuardFront = 0x80,          // the guard test runs for hits from the front,
  kCharFlag2GuardSide = 0x100,          // from the sides
  kCharFlag2GuardBack = 0x200,          // and from behind
  kCharFlag2DodgedOrBumped = 0x400,     // set by an evasion step and a wall bump; nothing here reads it
  kCharFlag2NoRecoil = 0x1000,          // its hits cause it no recoil
  kCharFlag2ExclusiveContact = 0x2000,
  kCharFlag2NoWallSlide = 0x4000,
  kCharFlag2FineWallSlide = 0x8000,     // more, finer wall-slide tries; the camera's lock point holds
  kCharFlag2Hovering = 0x200000,        // (monsters) as kCharFlagFloating for the vertical step
  kCharFlag2NoShadow = 0x400000,
  kCharFlag2HitKnock1 = 0x1000000,      // hits taken have knock level 1 at least
  kCharFlag2HitReactionB1 = 0x2000000,  // reaction B 1 at least
  kCharFlag2HitReactionB2 = 0x4000000,  // reaction B 2 at least
  kCharFlag2HitKnock2 = 0x8000000,      // knock level 2 at least
  kCharFlag2NotLockPart = 0x40000000,   // a sub-part the target search does not lock onto

  kCharFlag2HitHolds = kCharFlag2HitHold1 | kCharFlag2HitHold2 | kCharFlag2HitHold3,
};

// m_flags3: IsPinned and IsKnockImmune read it beside m_flags.
enum CharFlag3 : uint32_t {
  kCharFlag3Pinned = 0x10000,
  kCharFlag3KnockImmune = 0x20000,
};

// m_moveFlags: the movement request of the behaviour step.
enum CharMoveFlag : uint32_t {
  kCharMoveRun = 0x1,      // clear: walk
  kCharMoveForward = 0x2,
  kCharMoveTurn = 0x4,     // turning in place
};

// m_objFlags: the letters of the object-set row (ParseObjSetFlags).
enum CharObjFlag : uint32_t {
  kCharObjFlagGroundTilt = 0x1,     // S
  kCharObjFlagPitchOnly = 0x2,      // P: the tilt only pitches
  kCharObjFlagOwnShapes = 0x8,      // N: the character's own shapes get 0x2800
  kCharObjFlagLetterG = 0x10,       // G: nothing here reads it
  kCharObjFlagLetterU = 0x20,       // U: nothing here reads it
  kCharObjFlagFirstLight = 0x40,    // L: the scene's first light-direction pair
  kCharObjFlagLetterF = 0x80,       // F: also sets kCharFlagKnockImmune
  kCharObjFlagSphereProbe = 0x100,  // R: the ground probe is a sphere
};

// m_objFlags2: two more object-set letters; nothing here reads them.
enum CharObjFlag2 : uint32_t {
  kCharObjFlag2LetterZ = 0x1,
  kCharObjFlag2LetterX = 0x2,
};

// The act flags: AnimSlot::actFlags, their OR over the main slots (m_actFlagsAll,
// GetMotionAttrA) and what FilterHit hands back. Motion scripts set most of them (SetActFlag).
enum ActFlag : uint32_t {
  kActHitLight = 0x1,             // a hit's light reaction; change kind 15 takes it
  kActHitDamage = 0x2,            // a damage reaction; change kind 17 takes it
  kActHitKnockdown = 0x4,         // a knockdown reaction
  kActHitLaunch = 0x8,            // a launch
  kActNoSkillStart = 0x20,        // an AI member's pending skill waits
  kActNoStep = 0x40,              // no step input; an AI ally does not back-step
  kActDodgedOrBumped = 0x400,     // set by an evasion step, a wall bump and an AI ally's back-step
  kActMotionStarted = 0x800,      // a motion was started on the slot during this frame
  kActVulnerable = 0x1000,        // hits on it roll grade 1
  kActNoJump = 0x10000,           // no jump input, no jump probe
  kActAttacking = 0x20000,        // with kActGuarding: the ledge check runs
  kActNoStagger = 0x40000,        // stagger hits and roars start no ANI_STAGGER
  // A party member's damage shrinks with its guard wear; the lock-on candidate stays, the
  // follow height tracks as on the ground, the ledge check runs.
  kActGuarding = 0x80000,
  kActLeaderBusy = 0x100000,      // nothing here reads it alone: the interaction's busy test
  kActNoGravity = 0x200000,       // no gravity, no downward reach of the floor probe
  kActNoWallCollision = 0x800000,
  kActNoHitImpulse = 0x1000000,   // a light hit pushes it no further
  kActNoHitImpulse2 = 0x8000000,  // the same
  kActGuardHalf = 0x20000000,     // FilterHit: the guard halves the damage
  kActGuardFull = 0x40000000,     // FilterHit: the guard takes all of it; no equipment evasion
  kActKeptOnStart = 0x80000000,   // a motion start does not clear it
};

// The second act flags: AnimSlot::actFlags2, m_actFlags2All, GetMotionAttrB.
enum ActFlag2 : uint32_t {
  kAct2NoSwoonBuild = 0x1,      // hits build no swoon
  kAct2Stunned = 0x10,          // set by a stun attack
  kAct2StunReaction = 0x200,    // set by a stun attack that has a reaction
  kAct2DoubleMeters = 0x800,    // a hit below 1 HP fills the stagger and knockdown meters twice
  kAct2LeaderBusyA = 0x2000,    // nothing here reads these three alone: the interaction's busy test
  kAct2LeaderBusyB = 0x20000,
  kAct2LeaderBusyC = 0x100000,
  kAct2NoMarker = 0x40000,      // a monster shows no marker
  kAct2NoPushOut = 0x80000,     // moves without tests and is not pushed out of walls

  kAct2KeptOnStart = 0xFF0,     // the bits a motion start keeps (4 to 11)
};

// m_reactFlags: the blast command's reaction (BlastReactionFor); the same places as
// kCharFlag2HitKnock1 and the others, which the hit resolution reads in m_flags2.
enum CharReactFlag : uint32_t {
  kCharReactKnock1 = 0x1000000,
  kCharReactReactionB1 = 0x2000000,
  kCharReactReactionB2 = 0x4000000,
  kCharReactKnock2 = 0x8000000,
};
