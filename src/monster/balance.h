// The balance table lives with the table loaders (every later area reads it).
#pragma once
#include "table/balance.h"
