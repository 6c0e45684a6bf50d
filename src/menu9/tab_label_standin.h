// TEMPORARY STAND-IN for the tab window's label texts (see tab_label_standin.cpp).
#pragma once
#include <cstdint>

// The text of a tab or heading label, null for none.
const char* Menu9LabelText(int32_t label);
