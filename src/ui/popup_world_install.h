// The front-end pools' world and scene reads from the running game (part of the front end's
// install).
#pragma once

void InstallPopupWorld();
