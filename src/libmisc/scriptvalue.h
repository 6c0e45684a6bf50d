// The value every script expression evaluates to: a float or an integer, and which one holds.
#pragma once
#include <cstdint>

struct ScriptValue {
  float f;
  int32_t i;
  int32_t isFloat;  // non-zero: the float holds the value
};

// Status of the calling thread's last value conversion: 0 for a number or a known symbol, -1 for
// neither. Callers read it right after their own conversion; it is per thread because tables
// and scripts are converted on several threads at once, and a shared word would hand one
// thread another's status.
extern thread_local int32_t ScrValueStatus;

ScriptValue* ValueReset(ScriptValue* value);
// The integer, or the float rounded half away from zero.
int32_t ScriptValueToInt(const ScriptValue* value);
// The float, or the integer converted.
float ScriptValueToFloat(const ScriptValue* value);
