// The light, breakable, box, ball, light-switch and harvest gimmicks in the character factory.
#pragma once

void PhysGimmicksInstall();
