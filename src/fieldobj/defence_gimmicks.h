// The last field gimmicks in the factory: the rock field, the fishing-spot sign and the
// wave-defence structures.
#pragma once

// Registers their classes by name (the id table names them).
void DefenceGimmicksInstall();
