// Materials belong to the renderer's mesh part; the model code keeps this name for them.
#pragma once
#include "render/mesh/material.h"
