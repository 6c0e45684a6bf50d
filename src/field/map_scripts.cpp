#include "field/map_scripts.h"

#include "field/field_area.h"
#include "field/field_map.h"
#include "game/game_context.h"
#include "game/object_refs.h"
#include "game/scene_services.h"

namespace {

GameContext* ContextOf(FieldScene* scene) { return scene ? scene->context : nullptr; }

SceneObject* Leader(GameContext* context) { return context->objects.get() ? context->objects->leader : nullptr; }

}  // namespace

void QueueMapScript(FieldScene* scene, const char* text) {
  GameContext* context = ContextOf(scene);
  if (context && text) PostObjectEvent(context, text, Leader(context));
}

void KeepMapScript(FieldScene* scene, const char* name) {
  GameContext* context = ContextOf(scene);
  if (context && name && name[0]) PreloadAreaScript(context->scene, name);
}

void InstallMapScriptHooks() {
  FieldHooks& hooks = GetFieldArea().hooks;
  hooks.objectKindByName = QueueMapScript;
  hooks.keepMapScript = KeepMapScript;
  // A map's own event text: its file stays loaded with the map, the call runs as an event.
  hooks.mapEventText = [](FieldScene* scene, const char* file, const char* text) {
    KeepMapScript(scene, file);
    QueueMapScript(scene, text);
  };
}
