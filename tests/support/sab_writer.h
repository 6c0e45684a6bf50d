// The ".sab" action-table writer of the data tools, for tests.
#pragma once
#include "writers/sab_expr.h"
#include "writers/sab_writer.h"
