#include "libmisc/scriptvalue.h"

#include "libmisc/maths.h"

thread_local int32_t ScrValueStatus = 0;

ScriptValue* ValueReset(ScriptValue* value) {
  value->f = 0.0f;
  value->i = 0;
  value->isFloat = 0;
  return value;
}

int32_t ScriptValueToInt(const ScriptValue* value) {
  return value->isFloat ? RoundAddHalfTrunc(value->f) : value->i;
}

float ScriptValueToFloat(const ScriptValue* value) {
  return value->isFloat ? value->f : static_cast<float>(value->i);
}
