// The motion-set reader: loads a character kind's motion definitions (the compiled .mtb form)
// and builds its object-set row through the object-set builders. Readers share one recursive
// lock (the motion-set lock in the table area) for their busy byte and compiled buffers; rows
// are found and created under the object-set table's own lock, always taken after it.
#pragma once
#include <cstdint>

#include "table/object_set.h"

// Statement keywords; also the record types of the compiled file.
enum MotionKeyword : int32_t {
  kMtdBracket = 257,
  kMtdSet = 258,
  kMtdName = 259,
  kMtdObject = 260,
  kMtdMotion = 263,
  kMtdAnimation = 264,
  kMtdFaceSet = 265,
  kMtdGlobalTimer = 266,
  kMtdSubAtari = 267,
  kMtdFaceName = 268,
  kMtdLightSet = 269,
  kMtdLightShake = 270,
  kMtdSkipNode = 271,
  kMtdSubMotion = 272,
  kMtdHeadNode = 273,
  kMtdPiyoNode = 274,
  kMtdIconNode = 275,
  kMtdEmoNode = 276,
  kMtdTargetNode = 277,
  kMtdCenterNode = 278,
  kMtdColorNode = 279,
  kMtdSpecNode = 280,
  kMtdLookAtNode = 281,
  kMtdSetInfo = 282,
  kMtdFootNode = 283,
  kMtdSlopeLimit = 284,
  kMtdBalloonNode = 285,
  kMtdEvAnime = 286,
  kMtdIkSetting = 287,
  kMtdHookShotTargetNode = 288,
  kMtdLoD = 289,
  kMtdClip = 290,
};

// Build types.
enum : int32_t {
  kBuildFull = 0,     // the whole row
  kBuildNoFiles = 1,  // no model or motion files; the row's model flag cleared
  kBuildRefresh = 2,  // an existing row: only OBJECT, MOTION and SUBMOTION applied
};

// The keyword's code; 257 for a token opening a bracket, 0 for anything else.
int32_t MotionKeywordCode(const char* token);

// Binds the reader to the object-set table (and through it the game and its script texts),
// clears its state and opens the token mode "MTD_PUNC" from "inc/mtdpunc.txt" under the data
// root. 1.
int32_t CMotionScrInit(CMotionScr* reader, ObjectSetTable* objectSets);
// Loads the compiled twin of a definition path (its last character replaced by 'b'); a path
// with the loaded base name is not read again. The status: -99999 loaded, -1 not found.
int32_t CMotionScrReadScript(CMotionScr* reader, const char* path);
// Selects the named definition of the loaded compiled file; 1 when found.
int32_t CMotionScrSetScript(CMotionScr* reader, const char* name);
// The row of (file key, name), built the first time and referenced after; -1 when none.
int32_t CMotionScrBuildObjectSet(CMotionScr* reader, const char* name, int32_t type);
// Applies the selected record list to a row; the row (invalid rows only skip the writes).
int32_t CMotionScrGetObjectSetIDBin(CMotionScr* reader, int32_t row, int32_t type);
// Frees the compiled buffer and clears the loaded state (the reader's text and mode included).
void CMotionScrClear(CMotionScr* reader);
