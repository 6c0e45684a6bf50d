#include "party/member_face.h"

const char* GetMemberFaceName(int32_t, int32_t kind) { return kind == 8 ? "" : nullptr; }
