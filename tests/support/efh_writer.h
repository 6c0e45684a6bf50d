// The effect-file writer of the data tools, for tests.
#pragma once
#include "writers/efh_writer.h"
