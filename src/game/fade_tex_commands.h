// The screen and time commands of event scripts: textures loaded and released by file name (at
// once or in the background), the screen fades and the cross-fade, the fade colour, and the
// scene's time stop and slow motion.
#pragma once
#include "script/script_commands.h"

struct PictureReader;

// Puts the handlers into the command table; they act on the context the scene requests work on.
void InstallFadeTexCommands(ScriptHandler* table);
// The file access of the background loads (tests give a fake one); null: the disk.
void SetScriptTextureReader(const PictureReader* reader);
