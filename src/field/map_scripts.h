// The scripts a map's argument file names: a start call ("file:label") queued as an object
// event of the party leader, and script files kept loaded while the map is current.
#pragma once

struct FieldScene;

// Fills the field hooks the map loader calls for them.
void InstallMapScriptHooks();
// A "file:label" text posted as an object event with the party leader as its owner.
void QueueMapScript(FieldScene* scene, const char* text);
// The script file kept loaded with the map.
void KeepMapScript(FieldScene* scene, const char* name);
