// Small shader byte-code containers for tests: the data tools' container writer.
#pragma once
#include "writers/shd_writer.h"
