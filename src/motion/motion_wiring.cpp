#include "motion/motion_wiring.h"

#include "motion/motion_install.h"

void InstallMotionWiring(WireStep step, const WireTargets&) {
  switch (step) {
    case WireStep::kCharacters: {
      MotionInstall();
      break;
    }
    default:
      break;
  }
}
