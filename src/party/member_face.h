// The picture names of a member's current costume, by picture kind: 5 the face icon and tab
// picture, 6 the formation bust, 7 the skills page's picture; kind 8 (the small face) has none.
#pragma once
#include <cstdint>

// The name, "" for kind 8, or null when the member has no picture of that kind. The game has no
// face records yet: every member answers null.
const char* GetMemberFaceName(int32_t member, int32_t kind);
