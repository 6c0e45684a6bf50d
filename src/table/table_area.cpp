#include "table/table_area.h"

#include <new>

#include "table/calc_queries.h"

namespace {
TableArea g_area;
}  // namespace

TableArea& GetTableArea() { return g_area; }

void ResetTableArea() {
  g_area.~TableArea();
  new (&g_area) TableArea();
}

const CalcQueries* GetCalcQueries() { return g_area.calcQueries.load(std::memory_order_acquire); }

void SetCalcQueries(const CalcQueries* queries) { g_area.calcQueries.store(queries, std::memory_order_release); }
