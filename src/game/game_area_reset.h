// The game area's record back to its start values, every member (tests, and a second run in one
// process); apart from the record so that its callers need not include it.
#pragma once

void ResetGameArea();
