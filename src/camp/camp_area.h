// The camp menu's state: one record, the only mutable file-scope object of the area. The camp
// root and its pages keep what they hold between frames here.
#pragma once

struct CampArea {};

CampArea& GetCampArea();
// Every member back to its start value (tests).
void ResetCampArea();
