// The sound-effect, voice and sound-environment tables read into the front end's record at boot.
#pragma once
#include <cstdint>

class ScrOperatorBase;
struct GameContext;
struct SoundFrontEnd;

// The record reset to its start (engine and path state from the root), then the three tables;
// 1 when all three loaded. A failing table leaves the later ones empty.
int32_t InitSoundFrontEnd(SoundFrontEnd* frontEnd, ScrOperatorBase* scripts);
// setbl.tbl, a script text of rows "number name reserved [volume pitch positionless limit
// refuse interval reverb]". 0 when the text cannot be loaded.
int32_t LoadSETable(SoundFrontEnd* frontEnd, ScrOperatorBase* scripts, const char* path);
// "text/voice.csv" with the symbols of "script/inccc.scp" and "script/inccc2.scp".
int32_t LoadVoiceTable(SoundFrontEnd* frontEnd, ScrOperatorBase* scripts);
// "text/soundefx.csv" with the symbols of "script/inccc2.scp".
int32_t LoadSoundEnvTable(SoundFrontEnd* frontEnd, ScrOperatorBase* scripts);
