// The field gimmick classes in the factory and their set-up, event-command and collision hooks.
#pragma once

// Registers the object, chest and door classes and installs what the map loader, the event
// commands, the area change and the character collision reach of them.
void FieldGimmicksInstall();
