#include "model/node_anim.h"
