// The recording guard shared by the 2D drawing calls (declared with the drawing entry points).
#pragma once

#include "render/draw2d/tex_draw.h"
