// The .it3 model writer of the data tools, for tests.
#pragma once
#include "writers/it3_writer.h"
