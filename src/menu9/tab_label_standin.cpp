// TEMPORARY STAND-IN for the tab window's label texts, until the tab window lands: no label
// has a text yet. Goes when the tab window's own Menu9LabelText comes in.
#include "menu9/tab_label_standin.h"

const char* Menu9LabelText(int32_t) { return nullptr; }
