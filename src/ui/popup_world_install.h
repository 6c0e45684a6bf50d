// The battle pop-ups' deferred release from the running game (part of the front end's install).
#pragma once

void InstallPopupWorld();
