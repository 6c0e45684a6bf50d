// The party codes of the work variables, answered from the member record of a party character
// (CharWorkHooks::partyWorkGet and partyWorkSet).
#pragma once
#include <cstdint>

#include "libmisc/scriptvalue.h"

class CCharMgr;

// False for a code the record does not answer (the caller keeps the neutral value).
bool PartyWorkGet(CCharMgr* c, int32_t code, ScriptValue* out);
void PartyWorkSet(CCharMgr* c, int32_t code, const ScriptValue* value);
