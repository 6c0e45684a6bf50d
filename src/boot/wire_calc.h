// The expression evaluator's reads of the running game (flags, work values, the scene's items
// and party, the characters), installed with the script machine and removed with it.
#pragma once

void WireCalcQueries();
void UnwireCalcQueries();
