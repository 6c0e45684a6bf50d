// The object list's mini-map pop-ups and ground marks reach the front end's pools, and the
// front end reads the current map (origin, id) from the field scene.
#pragma once

void InstallPlaceMapPopups();
