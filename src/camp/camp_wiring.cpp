#include "camp/camp_wiring.h"

#include "camp/camp_area.h"
#include "camp/camp_install.h"
#include "camp/camp_notes.h"
#include "camp/camp_pages.h"
#include "game/scene_records.h"

void InstallCampWiring(WireStep step, const WireTargets&) {
  switch (step) {
    case WireStep::kMenus: {
      InstallCampHooks();
      InstallCampNotesPage();
      // The guests' plates take their names from the name table the notes load with the game.
      GetCampArea().nameText = NoteNameText;
      GetRecordSources().noteEntry = [](int32_t person, int32_t exact, int32_t bit) {
        return GetNoteEntry(person, exact != 0, bit);
      };
      CampInstallItemsPage();
      CampInstallSkillsPage();
      CampInstallEquipPages();
      break;
    }
    default:
      break;
  }
}
