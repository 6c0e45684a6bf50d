// The number of item indices (0-1115), shared by the item table and the evaluator's queries.
#pragma once
#include <cstdint>

constexpr int32_t kItemCount = 1116;
