// The event commands that drive the scene camera: the timed camera channels of a runner's task
// set (filled by commands, advanced once per frame by the task step) and the commands that set
// the camera's state at once.
#pragma once
#include "script/script_commands.h"

struct ScriptMachine;
struct SceneCamera;

// Puts the channel commands into the command table and the channel step into the machine.
void InstallCameraChannelCommands(ScriptHandler* table, ScriptMachine* machine);
// The save, restore, plane, map camera, shake and zoom commands.
void InstallCameraStateCommands(ScriptHandler* table);
// The commands that return the camera to the player and keep it on a character.
void InstallCameraChrCommands(ScriptHandler* table);
// All of the above.
void InstallCameraCommands(ScriptHandler* table, ScriptMachine* machine);

// Advances every active channel of the set by dt on the running scene's camera, then the
// follow record.
void StepCameraTasks(ScriptTaskSet* set, float dt);
// The same on a given camera (tests, and callers that hold the camera already).
void StepCameraTasksOn(SceneCamera* cam, ScriptTaskSet* set, float dt);
