// The placed objects' ground shadows, drawn once the scene's models are in (multiplied onto it).
#pragma once

// Installs the frame's shadow pass over the placed objects and the characters' strip draw.
void InstallObjectShadows();
