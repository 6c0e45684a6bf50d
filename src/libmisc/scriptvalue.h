// The value every script expression evaluates to: a float or an integer, and which one holds.
#pragma once
#include <cstdint>

struct ScriptValue {
  float f;
  int32_t i;
  int32_t isFloat;  // non-zero: the float holds the value
};

ScriptValue* ValueReset(ScriptValue* value);
// The integer, or the float rounded half away from zero.
int32_t ScriptValueToInt(const ScriptValue* value);
// The float, or the integer converted.
float ScriptValueToFloat(const ScriptValue* value);
