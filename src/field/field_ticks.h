// The field's own steps of the scene tick.
#pragma once

void InstallFieldTickSteps();
