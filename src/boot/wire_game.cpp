#include "boot/wire_game.h"

#include "boot/wire_calc.h"

#include <cstring>

#include "boot/boot_area.h"
#include "boot/globals.h"
#include "boot/main_loop.h"
#include "boot/movie.h"
#include "boot/root_record.h"
#include "chara/arrange_base.h"
#include "chara/char_mgr.h"
#include "chara/chara_area.h"
#include "chara/chara_install.h"
#include "chara/map_query.h"
#include "chara/motion_play.h"
#include "chara/scene_access.h"
#include "chara/char_status.h"
#include "libmisc/entrytable.h"
#include "defence/defence_area.h"
#include "defence/intercept_battle.h"
#include "effect/effect_api.h"
#include "effect/effect_area.h"
#include "effect/effect_bridge.h"
#include "field/anim_commands.h"
#include "field/appearance_commands.h"
#include "field/avoid_commands.h"
#include "field/area_change.h"
#include "field/chara_lights.h"
#include "field/chase_commands.h"
#include "field/field_area.h"
#include "field/map_list.h"
#include "field/record_commands.h"
#include "field/field_map.h"
#include "field/field_ticks.h"
#include "field/group_objects.h"
#include "field/map_scripts.h"
#include "field/chr_load_commands.h"
#include "field/flag_commands.h"
#include "field/fog_light_commands.h"
#include "field/post_commands.h"
#include "field/fx_commands.h"
#include "defence/intercept_commands.h"
#include "game/map_services.h"
#include "game/notice_panel.h"
#include "game/backlog.h"
#include "defence/intercept_lifecycle.h"
#include "defence/intercept_scene.h"
#include "defence/intercept_setup.h"
#include "defence/intercept_tally.h"
#include "defence/intercept_update.h"
#include "field/look_commands.h"
#include "field/map_gimmick_commands.h"
#include "field/item_commands.h"
#include "field/move_commands.h"
#include "field/music_commands.h"
#include "monster/monster.h"
#include "model/node.h"
#include "render/kernel/render_context.h"
#include "render/mesh/model_constants.h"
#include "platform/system_service.h"
#include "player/camera_commands.h"
#include "player/companion.h"
#include "player/player_area.h"
#include "player/player_classes.h"
#include "field/participant_commands.h"
#include "field/party_commands.h"
#include "field/query_commands.h"
#include "field/turn_place_commands.h"
#include "field/frame_draw3d.h"
#include "field/map_lights.h"
#include "game/save_image.h"
#include "field/map_frame.h"
#include "field/env_blend.h"
#include "field/async_load.h"
#include "chara/char_ai.h"
#include "party/party_items.h"
#include "party/party_members.h"
#include "game/attack_marker.h"
#include "field/render_targets.h"
#include "field/scene_blend_commands.h"
#include "field/route_commands.h"
#include "field/spawn_party.h"
#include "fieldobj/char_factory.h"
#include "fieldobj/fieldobj_area.h"
#include "fieldobj/map_obj_set.h"
#include "fieldobj/hook_targets.h"
#include "fieldobj/map_object_commands.h"
#include "fieldobj/state_driven.h"
#include "chara/char_move.h"
#include "party/party_voice.h"
#include "player/glide_charge.h"
#include "fieldobj/warp_commands.h"
#include "party/canvas2d.h"
// Field monsters: the factory's monster classes.
#include "monster/field_monsters.h"
#include "monster/mons_b000.h"
// Boss B101
#include "monster/b101.h"
#include "monster/family_z_field.h"
#include "monster/boss_b003.h"  // boss B003
#include "monster/family_m_field.h"
// Family M field monsters with small hooks, the reviver, the chain aimers and the look-at trio
#include "monster/family_m_hooks.h"
#include "monster/m4401.h"
#include "monster/boss_b004.h"  // boss B004
#include "monster/boss_b006.h"  // boss B006
#include "monster/boss_b112.h"  // boss B112
#include "monster/boss_b150.h"  // boss B150
#include "monster/boss_b011.h"  // boss B011 and its minions
#include "monster/boss_b005.h"  // boss B005, three bodies
#include "monster/boss_b104.h"  // boss B104, three linked bodies
#include "ui/popups/enemy_gauges.h"  // the multi-body bosses' gauge hand-over
#include "monster/boss_b020.h"  // boss B020
#include "monster/boss_b103.h"  // boss B103
#include "fishing/fishing_area.h"
#include "fishing/fishing_commands.h"
#include "fishing/fishing_companion.h"
#include "fishing/fishing_field.h"
#include "fishing/fishing_driver.h"
#include "fishing/fishing_line.h"
#include "fishing/fishing_present.h"
#include "game/progress_commands.h"
#include "game/dialog_services.h"
#include "game/fade_tex_commands.h"
#include "game/field_control.h"
#include "game/game_checks.h"
#include "game/ombrix_gauge.h"
#include "game/game_area.h"
#include "game/hud_anchor.h"
#include "game/game_context.h"
#include "game/game_scene.h"
#include "game/menu_commands.h"
#include "game/game_over.h"
#include "game/time_attack_commands.h"
#include "game/object_refs.h"
#include "party/party_area.h"
#include "party/party_hooks.h"
#include "game/portrait_commands.h"
#include "game/scene_hooks.h"
#include "game/scene_records.h"
#include "game/scene_services.h"
#include "game/scene_tick_hooks.h"
#include "game/talk_commands.h"
#include "libmisc/asset.h"
#include "libmisc/format.h"
#include "libmisc/paths.h"
#include "libmisc/run_trace.h"
#include "camp/camp_area.h"
#include "camp/camp_install.h"
#include "camp/camp_key_table.h"
#include "camp/camp_notes.h"
#include "camp/camp_pages.h"
#include "menu9/menu9_area.h"
#include "menu9/menu9_install.h"
#include "menu9/menu_flags.h"
#include "menu9/rsf_menu.h"
#include "menu9/shop_tables.h"
#include "monster/fire_bullet.h"  // fired bullets
#include "monster/desperado.h"  // roaming strong enemies
// Bosses B002 and B102
#include "monster/mons_b002.h"
#include "monster/mons_b102.h"
#include "monster/boss_b100.h"
#include "monster/soldier.h"
// Boss B010
#include "monster/boss_b010.h"
// Boss B110
#include "monster/boss_b110.h"
#include "motion/motion_install.h"
#include "platform/input_hooks.h"
#include "platform/action_bindings.h"
#include "platform/pad_state.h"
#include "player/camera.h"
#include "player/leader_start.h"
#include "player/party_roster.h"
#include "player/player.h"
#include "player/key_anime_play.h"
#include "player/player_area.h"
#include "render/draw2d/sprite2d.h"
#include "render/kernel/frame.h"
#include "script/script_area.h"
#include "script/script_install.h"
#include "sound/sound.h"
#include "table/calc_text.h"
#include "table/object_set.h"
#include "menu9/party_panel.h"
#include "menus/backlog_screen.h"
#include "menus/defence_screen.h"
#include "menus/map_menu_install.h"
#include "menus/modal_dialog.h"
#include "menus/rematch_screen.h"
#include "menus/shop/shop_screens.h"
#include "menus/time_attack_menu.h"
#include "party/item_drops.h"
#include "ui/front_end_install.h"
#include "ui/hud/minimap_draw.h"
#include "ui/place_map_popups.h"
#include "ui/map_marker_commands.h"
#include "ui/popup_commands.h"
#include "ui/popups/battle_popup.h"
#include "ui/popup_world_install.h"
#include "ui/voice_commands.h"
// Family Z: its classes and the battle voice lines its bosses speak.
#include "monster/family_z.h"
#include "monster/monster_area.h"
#include "monster/family_c.h"  // family C
#include "monster/family_c_field.h"  // family C field monsters, riders and mounts
#include "monster/riders.h"
#include "monster/boss_b111.h"  // bosses B105 and B111
#include "monster/m4503.h"  // family M: the patrolling M4503 and the summoner M4910
#include "monster/m4910.h"
#include "monster/m4500.h"  // field monster M4500 and its carried pair
#include "ui/popups/act_voice.h"
#include "ui/popups/voice_chatter.h"
#include "ui/ui_area.h"
// The game's effect hooks and the environment effects' view of the player and camera.
#include "fieldobj/effect_game_hooks.h"
#include "fieldobj/effect_hit_route.h"
#include "game/env_efx.h"

namespace {

// A world point through the scene camera into -1..1 on both axes, with its depth; false behind
// the eye.
bool ProjectThroughSceneCamera(GameScene* scene, const Vec4& at, Vec4* out) {
  const ScreenRect unit{-1.0f, 1.0f, 1.0f, -1.0f};
  const Vec4 point{at.x, at.y, at.z, 1.0f};
  Vec4 s{};
  WorldToScreen(&s, &point, &unit, &scene->sceneCamera.projection, &scene->sceneCamera.view, nullptr, 0);
  if (!(s.w > 0.0f)) return false;
  *out = Vec4{s.x, s.y, s.z / s.w, 1.0f};
  return true;
}

GameContext* Game() {
  RootRecord* root = GetRootRecord();
  return root ? root->game : nullptr;
}

// The game while a scene runs: the party names of script expressions read it.
GameContext* SceneGame() {
  RootRecord* root = GetRootRecord();
  return root && root->game && root->game->scene && root->game->objects.get() ? root->game : nullptr;
}

}  // namespace

void WireScriptMachine(RootRecord*) {
  // The machine itself is installed by the game context's start-up; its expressions read the
  // game through these.
  WireCalcQueries();
  InstallTalkCommands(GetScriptArea().handlers);
  InstallPortraitCommands(GetScriptArea().handlers);
  InstallPopupCommands(GetScriptArea().handlers);
  InstallMapMarkerCommands(GetScriptArea().handlers);
  InstallFlagCommands(GetScriptArea().handlers);
  InstallParticipantCommands(GetScriptArea().handlers);
  InstallPartyCommands(GetScriptArea().handlers);
  GetPartyCommandHooks().resetActionState = [](CCharMgr* chr) {
    if (auto* player = dynamic_cast<CPlayer*>(chr)) player->ResetActionState();
  };
  InstallTurnPlaceCommands(GetScriptArea().handlers);
  InstallAnimCommands(GetScriptArea().handlers);
  InstallAppearanceCommands(GetScriptArea().handlers);
  InstallMoveCommands(GetScriptArea().handlers, &GetScriptArea().machine);
  InstallAvoidCommands(GetScriptArea().handlers);
  InstallChaseCommands(GetScriptArea().handlers, &GetScriptArea().machine);
  InstallKeyAnimeCommands(GetScriptArea().handlers);
  InstallCameraCommands(GetScriptArea().handlers, &GetScriptArea().machine);
  InstallChrLoadCommands(GetScriptArea().handlers);
  GetChrLoadArea().hooks.speechPopup = [](CCharMgr* chr, const char* l1, const char* l2, const char* l3,
                                          int32_t frames, float radiusSq) {
    BattlePopupAdd(5, chr, l1, l2, l3, frames, &radiusSq);
  };
  // Inside a begun frame a character's model loads without a loading screen of its own.
  GetChrLoadArea().hooks.framesBusy = [] {
    const RootRecord* root = GetRootRecord();
    return root && root->frameBegun != 0;
  };
  InstallFogLightCommands(GetScriptArea().handlers);
  InstallPostCommands(GetScriptArea().handlers);
  InstallLookCommands(GetScriptArea().handlers);
  InstallInventoryCommands(GetScriptArea().handlers);
  InstallMenuCommands(GetScriptArea().handlers);
  InstallFadeTexCommands(GetScriptArea().handlers);
  InstallMusicCommands(GetScriptArea().handlers);
  InstallWarpCommands(GetScriptArea().handlers);
  InstallMapObjectCommands(GetScriptArea().handlers);
  InstallMapGimmickCommands(GetScriptArea().handlers);
  InstallVoiceCommands(GetScriptArea().handlers);
  GetMovieCommandHooks().playMovie = [](const char* name, int32_t flags, int32_t kind, int32_t bgm, int32_t sound) {
    PlayMovie(GetRootRecord(), name, 0, flags, kind, bgm, sound);
  };
  GetMovieCommandHooks().movieOpen = [] { return GetRootRecord() && GetRootRecord()->movie; };
  InstallFxCommands(GetScriptArea().handlers);
  InstallQueryCommands(GetScriptArea().handlers);
  InstallTimeAttackCommands(GetScriptArea().handlers);
  InstallInterceptCommands(GetScriptArea().handlers);
  InstallSceneBlendCommands(GetScriptArea().handlers);
  InstallRouteCommands(GetScriptArea().handlers);
  InstallProgressCommands(GetScriptArea().handlers);
  InstallRecordCommands(GetScriptArea().handlers);
  InstallFishingCommands(GetScriptArea().handlers);
  ScriptPartyView& party = GetScriptArea().party;
  party.sceneRunning = [] { return SceneGame() != nullptr; };
  party.partyMember = [](int32_t place) {
    GameContext* g = SceneGame();
    const int32_t member = g && place >= 1 && place <= 4 ? g->scene->save.partyOrder.member[place - 1] : -1;
    return member < 0 ? -1 : member;
  };
  party.recoverHpMax = [] {
    GameContext* g = SceneGame();
    for (int32_t s = 0; g && s < kPartySlotCount; ++s)
      if (SceneObject* c = g->objects->partySlots[s].character) c->RecoverHPMax();
  };
  // The stop flags' reach into the field and the effects; the characters' and the camera's
  // parts are the player area's (StopFlagHooksInstall), the battle pop-ups' the front end's.
  StopFlagHooks& stop = GetStopFlagHooks();
  stop.leaderLightLit = [](GameScene* scene) {
    LeaderLight light{};
    GetLeaderLight(SceneField(scene), &light);
    return light.on > 0.0f;
  };
  stop.stopLeaderEffect = [](SceneObject* leader, int32_t effect) {
    EffectBridge::StopEffectId(GetEffectArea().manager, 2, ResolveEffectSet("SYSTEM", effect, leader),
                               static_cast<uint32_t>(effect), false, leader);
  };
  // The leader's party slot from 0, as the object references number it; -1 without a leader.
  party.leaderValue = [] {
    GameContext* g = SceneGame();
    if (!g || !g->objects->leader) return -1;
    for (int32_t s = 0; s < kPartySlotCount; ++s)
      if (g->objects->partySlots[s].character == g->objects->leader) return s;
    return -1;
  };
}

void UnwireScriptMachine() {
  UnwireCalcQueries();
  ScriptMachineUninstall();
}

void WireFieldParty(RootRecord*) {
  // The party roster: its scene requests, scene start and save load, tick steps, script
  // commands; the menus' party panel; the coins the characters drop.
  PartyRosterInstall();
  Menu9PartyPanelInstall();
  GetCharaArea().bindHooks.dropMoneyCoins = [](int32_t amount, int32_t target, int32_t, const Vec4* at, float speed) {
    if (at) DropMoneyCoins(amount, target, *at, speed);
  };
  // The scene's script calls: queued by the scene start ("system:gamestart") and the items,
  // run to their end at the start and a little each frame.
  SceneHooks& scripts = GetSceneHooks();
  scripts.queueScript = [](GameScene* scene, const char* call) {
    if (scene && scene->context) ScriptCallQueuePush(&scene->context->objects->callQueue, call, nullptr);
  };
  scripts.scriptCallCurrent = [](GameScene* scene) {
    const ScriptCallQueue* q = scene && scene->context ? &scene->context->objects->callQueue : nullptr;
    return q && (q->count > 0 || (q->call.scriptId >= 0 && q->call.statement));
  };
  scripts.services[kSvcRunEventScripts] = [](GameScene* scene) {
    if (scene && scene->context) ScriptCallQueueProcess(&scene->context->objects->callQueue, scene->baseStep, false);
  };
  // An item with an event label queues its script with the user; the script takes the item.
  PartyServiceHooks& party = GetPartyArea().partyHooks.services;
  party.resolveScriptLabel = ResolveScriptLabel;
  party.queueScriptCall = [](GameScene* scene, const char* text, SceneObject* target) {
    return scene && scene->context && ScriptCallQueuePush(&scene->context->objects->callQueue, text, target) != 0;
  };
  GetSceneTickHooks().steps[kFrameScriptCallQueueProcess] = [](GameScene* scene, float step) {
    if (scene && scene->context)
      ScriptCallQueueProcess(&scene->context->objects->callQueue, step, (scene->context->sceneState.load() & 0x8u) != 0);
  };

  SpawnPartyHooks& spawn = GetFieldArea().spawnParty;
  spawn.bindMember = [](CCharMgr* chr, int32_t index, PartyMemberRecord* record, bool) {
    if (auto* player = dynamic_cast<CPlayer*>(chr)) {
      player->PartySlot = index;
      player->PartyRecord = record;
    }
  };
  spawn.collectMarkedNodes = [](CCharMgr* chr) {
    if (auto* player = dynamic_cast<CPlayer*>(chr)) CollectMarkedNodes(player);
  };
  spawn.updateMarkedNodes = [](CCharMgr* chr) {
    if (auto* player = dynamic_cast<CPlayer*>(chr)) UpdateMarkedNodes(player);
  };
  GetSceneHooks().releaseField = FieldSceneDetach;
  // A new game started from a cleared save keeps what the title's carry-over list chose.
  GetSceneHooks().newGamePlusCarry = [](GameScene* scene, int32_t mode) { return NewGamePlusCarry(scene, mode) != 0; };
  // The scene's own system saves (after a save, on a return to the title, when idle).
  GetSceneHooks().saveSystemData = [](GameScene* scene) { SaveContextSystemData(scene ? scene->context : Game()); };
  // The characters' map queries test the current map's collision meshes.
  GetCharaArea().mapMeshes = [](void*, GameScene* scene) -> const CollisionMeshList* {
    const FieldScene* field = scene ? SceneField(scene) : nullptr;
    return field && field->map.collision.count > 0 ? &field->map.collision : nullptr;
  };
  // The parameter spawn builds the status table's characters.
  if (GameContext* game = Game()) GetFieldObjArea().statusTable = game->statusTable.get();
  // Nothing in the demo's progress unlocks the dash: the leader dashes from the start.
  if (GameContext* game = Game()) game->dashUnlocked = 1;
  // The map object set reads its tables once the context has its tables; its steps chain the
  // area change's, the field's and the teardown's installed before it.
  if (GameContext* game = Game()) MapObjSetInit(&GetFieldObjArea().mapObjSet, game);
  MapObjSetInstall();
}

// The platform's reach into the game: the input's save-menu and tick questions, and the
// kernel's frame start, which goes through the engine's so that every frame counts its serial.
void WirePlatform() {
  InstallInputSettingsHooks();
  GetInputHooks().saveMenuOpen = [] { return SaveMenuOpen(); };
  GetInputHooks().ticksThisFrame = [] {
    RootRecord* root = GetRootRecord();
    return root && root->ticksThisFrame > 0 ? root->ticksThisFrame : 1;
  };
  InstallSprite2DFrameHooks();
  FrameHooks& hooks = GetBootArea().frameHooks;
  if (const FrameHooks* current = GetFrameHooks(); current && current != &hooks) hooks = *current;
  hooks.beginFrame = KernelBeginFrame;
  // The display reset remakes the game's frame targets at the new render size.
  hooks.releaseFrameTargets = [](RenderContext*) {
    if (RootRecord* root = GetRootRecord(); root && root->game) ReleaseRenderTargets(root->game);
  };
  hooks.createFrameTargets = [](RenderContext*) {
    if (RootRecord* root = GetRootRecord(); root && root->game) CreateRenderTargets(root->game);
  };
  // The blur overlay's kept image follows the render size.
  hooks.recreateGameCaptures = [](RenderContext* kernel) {
    RootRecord* root = GetRootRecord();
    if (!root || !root->game) return;
    ReleaseBlurBuffer(&root->game->blurOverlay, kernel);
    CreateBlurBuffer(&root->game->blurOverlay, kernel);
  };
  SetFrameHooks(&hooks);
  // System events are stamped with the frame they came in, so a late subscriber is told how many
  // frames ago each happened.
  GetSystemServiceHooks().frameCounter = [](const void* kernel) {
    return kernel ? static_cast<const RenderContext*>(kernel)->frame.endFrameCount : 0;
  };
}

void WireAssets() { AssetManagerInstall(); }

// The field's frame drawing and its tick steps.
void WireSceneSteps() {
  InstallFrameDraw();
  InstallFieldTickSteps();
  InstallGroupObjects();
  InstallInstObjects();
  InstallMapScriptHooks();
  // The scene tick's steps that areas above the game answer.
  SceneTickHooks& tick = GetSceneTickHooks();
  // The game pauses while it is in the background or a system overlay covers it.
  tick.pauseState = []() -> int32_t {
    if (!GetSystemServiceCore()) return -1;
    return IsAppInBackground() || IsSystemOverlayShown() ? 1 : 0;
  };
  tick.steps[kTickEnvBlendStep] = [](GameScene* scene, float step) {
    if (FieldScene* field = SceneField(scene)) EnvBlendStep(&field->envBlend, step);
  };
  // A menu or a camera jump animates the map's models without the map's whole frame.
  tick.steps[kFrameMapModelsUpdate] = [](GameScene* scene, float) {
    if (FieldScene* field = SceneField(scene)) MapModelsUpdate(field);
  };
  // The low-HP screen effect follows the leader's HP; the stance level follows a playable
  // leader's state word.
  tick.leaderHp = [](GameScene* scene, float* hp, float* maxHp) {
    CCharMgr* leader = SceneLeader(scene);
    if (!leader) return false;
    *hp = GetStatusValue(leader, 2);
    *maxHp = GetStatusValue(leader, 1);
    return true;
  };
  tick.leaderStance = [](GameScene* scene) {
    CCharMgr* leader = SceneLeader(scene);
    return leader && leader->IsPlayerClass() ? leader->m_hit.playerState : -1;
  };
  tick.steps[kTickFindInteractTarget] = [](GameScene* scene, float) {
    if (CCharMgr* leader = SceneLeader(scene)) FindInteractTarget(leader);
  };
  tick.steps[kTickCheckEventAreas] = [](GameScene* scene, float) {
    if (CCharMgr* leader = SceneLeader(scene)) CheckEventAreas(leader, false, false, nullptr, 0);
  };
  // The update hands the item over as the step's value.
  tick.steps[kTickItemObtainEvent] = [](GameScene* scene, float item) {
    ItemObtainEvent(scene, static_cast<int32_t>(item), SceneLeader(scene));
  };
  tick.steps[kTickTickSceneVoices] = [](GameScene* scene, float step) { TickGameSceneVoices(scene->context, step); };
  tick.steps[kTickAsyncLoadService] = [](GameScene*, float) { AsyncLoadService(false); };
  // The off-screen attack markers follow the scene camera's eye, look-at point and field of view.
  tick.steps[kTickMarkerProject] = [](GameScene* scene, float) {
    const SceneCamera& camera = scene->sceneCamera;
    MarkerProject(&camera.eye.x, &camera.target.x, CameraEffectiveFOV(&camera));
  };
  // The map's lights follow the scene camera; the fog lights and the character lights fade.
  tick.steps[kTickMapLightsStep] = [](GameScene* scene, float step) {
    FieldScene* field = SceneField(scene);
    if (!field || !field->mapLights) return;
    const SceneCamera& camera = scene->sceneCamera;
    UpdateMapLights(field->mapLights, step, true, camera.view, camera.eye, CameraEffectiveFOV(&camera),
                    CameraAspect(&camera), field->camera.nearClip, field->camera.farClip);
  };
  tick.steps[kTickMapLightsAnimate] = [](GameScene* scene, float step) {
    if (FieldScene* field = SceneField(scene)) UpdateFogLights(&field->fogLights, step);
  };
  tick.steps[kTickCharLightsStep] = [](GameScene* scene, float) { StepCharaLights(scene->frameStep); };
  // A wiped party (or a fallen base in a wave-defence battle) starts the game over; its events
  // and stages show in the run's trace.
  tick.partyWiped = IsPartyDefeated;
  GameOverHooks& gameOver = GetGameOverHooks();
  gameOver.trace = [](const char* name) { RUN_TRACE_EVENT("gameover %s", name); };
  gameOver.actVoiceCueClearAll = [](GameScene*) { ActVoiceCueClearAll(); };
  gameOver.voiceChatterStop = [](GameScene* scene, int32_t mode) { VoiceChatterStop(&scene->voiceChatter, mode); };
  // The teardown drops every off-screen attack marker.
  GetSceneHooks().services[kSvcMarkerClearAll] = [](GameScene*) { MarkerClearAll(); };
  // The side modes as the game and the gameplay areas reach them: the fishing part of the context
  // and save image, the wave-defence battle.
  GetGameArea().fishingMode = &GetFishingArea().side;
  GetGameArea().defenceMode = &GetDefenceArea().side;
  // The battle's navigator speaks through the game's voice-scene player; a crystal's time bonus
  // is a HUD caption near the top of the screen.
  GetDefenceArea().playSceneVoice = PlayGameSceneVoice;
  // The wave-defence mode's step of the gameplay tail lays out the HUD's mission title panel
  // once a tick: the mission the story sets, or the battle's goal while a battle runs.
  tick.steps[kTickInterceptMapStep] = [](GameScene* scene, float) {
    UpdateAreaTitlePanel(scene, &GetDefenceArea().titlePanel);
  };
  // The battle record's life: made by the stage load, freed after its reset; the party placed
  // at the script's start slots; the leave to the stored point.
  DefenceArea& defence = GetDefenceArea();
  // While the scene's tally bit is set the tally runs in place of the battle's steps; the
  // battle's own steps run in the scene's chain step (nothing in a result state).
  tick.steps[kTickInterceptBattleTick] = RunInterceptTallyTick;
  tick.steps[kTickInterceptBattleChain] = [](GameScene* scene, float step) {
    const bool show = scene->menuActive == 0 && (scene->pauseBits & 0x68u) == 0 && scene->eventHold[0] == 0;
    RunInterceptBattleSteps(scene, step, scene->gameStep, false, show);
  };
  defence.makeBattle = MakeInterceptBattle;
  defence.freeBattle = FreeInterceptBattle;
  defence.battleWantsStage = [](const InterceptBattle* b) { return b->firstClearRun != 0; };
  defence.placeParty = PlaceInterceptParty;
  defence.battleMapPath = InterceptBattleMapPath;
  defence.interceptLeave = [](GameScene* scene) {
    if (InterceptBattle* b = SceneInterceptBattle(scene)) InterceptLeave(b);
  };
  // The game over's questions: no defence text, so the battle's countdown handles a fallen
  // party; a retry during the fight leaves for the return point.
  defence.defenceText = InterceptDefenceText;
  defence.retryWord = InterceptRetryWord;
  // The area change builds, ends or keeps the battle; a prepared battle without its value is
  // dropped after it.
  GetAreaChangeHooks().interceptAreaLoaded = [](GameScene* scene) {
    InterceptBattle* b = SceneInterceptBattle(scene);
    if (!b) return;
    if (InterceptOnAreaLoad(b)) {
      EndInterceptBattle(scene, true);
      return;
    }
    if (b->state == kInterceptPrepared && b->prepareValue <= 0) SetInterceptState(b, kInterceptDropped);
  };
  // Fishing mode runs before the field tick's mode check; the scene teardown ends it, and the
  // leader's steps stand still while it runs.
  tick.steps[kTickFishingUpdate] = [](GameScene* scene, float) {
    if (FishingSystem* system = FishingSystemOf(scene->context)) FishingUpdate(system, SceneLeader(scene));
  };
  GetSceneHooks().services[kSvcFishingEnd] = [](GameScene* scene) {
    FishingSystem* system = FishingSystemOf(scene->context);
    if (!system) return;
    FishingModeEnd(system, SceneLeader(scene));
    FishingRecordsClear(&system->saved);
    FishingSetSpotState(system, -1, 0, 30.0f);
  };
  GetPlayerArea().steps.fishingStart = [](CPlayer* p) {
    GameScene* scene = CurrentScene();
    FishingSystem* system = scene ? FishingSystemOf(scene->context) : nullptr;
    const FishingDriverServices& s = GetFishingDriverServices();
    if (!system || system->mode != kFishingModeReady || static_cast<CCharMgr*>(p) != SceneLeader(scene)) return false;
    // Confirm is also the swing: it starts fishing only near a fishing spot, not anywhere on a
    // map that has fishing areas, and not while an event holds the player (the mode kept from
    // before the event would let a menu's decide start it).
    if (!FishingSpotInReach(system, p) || (scene->context->sceneState.load() & 0x200401u)) return false;
    return s.triggered && s.triggered(12) && FishingRequestStart(system, static_cast<CCharMgr*>(p));
  };
  GetGameArea().fishingActive = [] {
    GameScene* scene = CurrentScene();
    return scene && IsFishingActive(scene->context);
  };
  // The scene teardown drops the battle.
  GetSceneHooks().services[kSvcResetIntercept] = [](GameScene* scene) {
    FreeInterceptBattle(SceneInterceptBattle(scene));
    scene->interceptBattle = nullptr;
  };
  // No base answers the wave query, so the base keeps its plain preference.
  GetMonsterArea().services.waveBaseDecoy = [](CCharMgr*, float*) { return false; };
  GetDefenceArea().timeBonusCaption = [](const char* text, int32_t frames) {
    BattlePopupLayout layout{};
    HudAnchor(112.0f, 24.0f, 6, 4, &layout.x, &layout.y);
    layout.size = 44.0f;
    layout.scale = 0.9f;
    layout.colour = 0xFFAE00u;
    BattlePopupAdd(6, nullptr, text, nullptr, nullptr, frames, &layout);
  };
  // The percent gauge's script commands and the boss phase the field control asks about.
  ProgressCommandHooks& progress = GetProgressCommandHooks();
  progress.gaugeReset = [](GameScene* scene, float points, float moon, int32_t stockMax) {
    GaugeReset(&scene->ui.gauge, points, moon, stockMax);
  };
  progress.gaugeAddPoints = [](GameScene* scene, float amount, float delay) {
    GaugeAddPoints(scene, &scene->ui.gauge, amount, delay);
  };
  progress.gaugeAddStock = [](GameScene* scene, int32_t count) { GaugeAddStock(scene, &scene->ui.gauge, count); };
  GetFieldControlHooks().isBossPhase = [](GameScene* scene) { return IsBossPhase(scene); };
}

void WireEffects(RootRecord*) { EffectInstall(); }

void WireCharacters(RootRecord* root) {
  CharaBindContext(root->game);
  // Characters' hurtboxes and body volumes: without the pool no hit or body contact finds them.
  CharaOpenCollisionPool();
  CharaInstall();
  // A placed NPC takes the event markers of the map it stands on.
  GetCharaArea().modelHooks.currentMapId = [] {
    const GameScene* scene = CurrentScene();
    const FieldScene* field = scene ? SceneField(scene) : nullptr;
    return field ? field->map.mapId : -1;
  };
  // Effects spawn for characters and scripts, and find their data sets, through the game.
  EffectSpawnInstall();
  GetContextHooks().effectFileHolds = [](uint64_t handle, int32_t id) {
    return EffectDataHolds(GetEffectArea().manager, handle, id);
  };
  // "SYSTEM" effects come from a running wave-defence battle's file before the boot list.
  GetContextHooks().battleEffectFile = [](GameContext* context) -> uint64_t {
    const InterceptBattle* battle = context ? SceneInterceptBattle(context->scene) : nullptr;
    return battle ? battle->effectFile : 0;
  };
  GetCharaArea().effectHits.counterZoom = [](GameScene* scene, CCharMgr* leader) {
    CameraZoomFOV(&scene->sceneCamera, leader, 30.0f, 0.8f, 1.5f, 0, 0.0f, 0.0f, 0.0f, 0.0f);
  };
  MotionInstall();
  CameraInstall();
  FieldObjInstall();
  // The effect system's game side; environment effects follow the controlled character and the
  // camera.
  InstallEffectGameHooks();
  // Hit volumes of effects meet characters, group objects, rocks and the map.
  InstallEffectHitHooks();
  GetEnvEfxHooks().controlled = [](GameScene* scene, Vec4* at, float* yaw) {
    CArrangeBase* c = scene->camera.controlled ? ArrangeOf(scene->camera.controlled) : nullptr;
    if (!c) return false;
    *at = *c->GetPos();
    *yaw = c->GetYaw();
    return true;
  };
  GetEnvEfxHooks().camera = [](GameScene* scene, Vec4* at, float* yaw) {
    CameraPosition(&scene->sceneCamera, at);
    *yaw = CameraYaw(&scene->sceneCamera);
    return true;
  };
  // The state list, the state-driven machines and their rules, the map's mini areas.
  StateDrivenInstall(root->game, StateDrivenArena{&root->arenas, &root->kernel.frame.frameSerial});
  // The loader leaves and retakes the frame step's own locks.
  GetFieldArea().async.frameLock = AsyncLoadLockA();
  GetFieldArea().async.arrangeLock = AsyncLoadLockB();
  // A loaded character's after script runs to its end once the character is set up.
  GetFieldArea().async.hooks.callScriptSync = [](const char* text, CCharMgr* chr) {
    CallScriptSync(GetCharaArea().game, text, chr, nullptr);
  };
  PlayerInstall();
  // Fishing in the field: the spots of each new map and the mode check of every field tick (in
  // front of the player's field steps), and what it asks of the characters, the map and the
  // effects.
  FishingFieldInstall();
  // Monster core: the idle move of the behaviour step and the monster services.
  InstallMonsterCore();
  // Playable classes: the factory builds them for the player type ids.
  for (const PlayableClassCtor& c : kPlayableClassCtors) RegisterCharClass(c.name, c.create);
  // Field monsters: CMonsSAI for monster ids without a class of their own, and the species.
  InstallFieldMonsters([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Bosses B000 and B001.
  InstallMonsB000B001([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Bosses B002 and B102: the factory builds them for their type ids.
  InstallMonsB002([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  InstallMonsB102([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Boss B101: built for its type id by class name.
  InstallB101([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family Z: its bosses, and the battle voice lines with their played flags.
  InstallFamilyZBosses([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  GetMonsterArea().services.playActVoice = PlayActVoice;
  GetMonsterArea().services.enableHookShotTargets = EnableHookShotTargets;
  GetMonsterArea().services.actVoicePlayedFlag = [](int32_t id) {
    const ActVoiceLoader& l = GetFrontEndArea().actVoice;
    const int32_t state = l.state.load(std::memory_order_acquire);
    if (state != kActVoiceReady && state != kActVoiceLinesQueued && state != kActVoiceLinesDone) return -1;
    const ActVoiceExchange* row = ActVoiceFindExchange(&l.exchanges, id);
    return row ? row->playedFlag : -1;
  };
  // Family Z field monsters and route followers: their classes and the services they call.
  InstallFamilyZFieldMonsters([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family C field monsters, riders and mounts: their classes.
  InstallFamilyCFieldMonsters([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  InstallRiders([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family C: boss B030.
  InstallFamilyC([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Boss B003: built for its type id by class name.
  InstallBossB003([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Bosses B105 and B111: the factory builds them for their type ids by class name.
  InstallBossB105([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  InstallBossB111([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: the field monsters with a head look-at.
  InstallFamilyMFieldMonsters([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: the field monsters with small hooks, the reviver M3001, the chain aimers M4601 and
  // M4602, and M4705, M4804 and M4916.
  InstallFamilyMFieldSpecies([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: M4401 and its brood.
  InstallM4401([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: boss B004, the lidded boss of two fights.
  InstallBossB004([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: boss B006.
  InstallBossB006([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: the patrolling M4503 and the summoner M4910.
  InstallM4503([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  InstallM4910([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: boss B112, the burrowing boss.
  InstallBossB112([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: M4500, the leader or partner of a carried-pair formation.
  InstallM4500([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: boss B150, the hopping melee boss.
  InstallBossB150([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: boss B011 and its minions M7010 and M7011.
  InstallBossB011([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Family M: the multi-body bosses B005 (main body and two heads) and B104 (three linked bodies).
  InstallBossB005([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  InstallBossB104([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  GetMonsterArea().services.findEnemyGaugeByOwner = [](const CCharMgr* owner) -> EnemyGaugeSlot* {
    GameScene* scene = CurrentScene();
    return scene ? FindEnemyGaugeByOwner(SceneEnemyGauges(scene), owner) : nullptr;
  };
  // Family M: the arena bosses B020 (wisp waves, guardians, grabs) and B103 (egg walls, hatchlings).
  InstallBossB020([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  InstallBossB103([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Interaction targets that need light answer to the field's leader light.
  GetCharaArea().aiHooks.leaderLightOn = [](CCharMgr*) {
    GameScene* scene = CurrentScene();
    LeaderLight light{};
    GetLeaderLight(scene ? SceneField(scene) : nullptr, &light);
    return light.on != 0.0f;
  };
  // Characters are lit by the leader's light while it is on (its level 0..10).
  GetCharaArea().bindHooks.leaderLight = [](CharLeaderLight* out) {
    GameScene* scene = CurrentScene();
    LeaderLight light{};
    GetLeaderLight(scene ? SceneField(scene) : nullptr, &light);
    out->colour = Vec4{light.colour[0], light.colour[1], light.colour[2], 0.0f};
    out->strength = light.strength * 10.0f;
    out->on = light.on != 0.0f ? 1 : 0;
  };
  // A character going away takes the current map's lights it owns with it.
  GetCharaArea().detach.mapLights = [](CCharMgr* character) {
    GameScene* scene = CurrentScene();
    FieldScene* field = scene ? SceneField(scene) : nullptr;
    if (field && field->mapLights) MapLightReleaseByOwner(field->mapLights, character);
  };
  // A pad vibration with a radius fades with its distance from the party leader.
  GetGameArea().vibrationHooks.leaderPosition = [](float* xyz) {
    CCharMgr* leader = SceneLeader(CurrentScene());
    if (!leader) return false;
    const Vec4* at = leader->GetPos();
    xyz[0] = at->x;
    xyz[1] = at->y;
    xyz[2] = at->z;
    return true;
  };
  // Fired bullets: the motion scripts' bullet service, the removal hook and the tick step.
  FireBulletInstall();
  // Roaming strong enemies: their table, the field tick, the area change, the teardown and the
  // event commands (after the player's and the camera's steps, which they chain in front of).
  InstallDesperados();
  // The guard soldier NPC and boss B100: built for their type ids by class name.
  InstallSoldier([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  InstallMonsB100([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // Boss B010: built for its type id by class name.
  InstallBossB010([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // The HUD sub-objects: their steps, draws and releases, and the hit, party, player and monster
  // slots that add them; after the installs above, which may reset the records they fill.
  InstallHudObjects(&root->textures, &root->text);
  // Fishing's 3D pass goes in front of the HUD's frame passes.
  FishingFramePassInstall();
  // The shared 2D drawers (icons, glyphs, digits, plates, the minimap) on the same targets.
  GetCanvas2D() = RendererCanvas2D(&root->textures, &root->text);
  // Boss B110: built for its type id by class name.
  InstallBossB110([](const char* name, CArrangeBase* (*create)()) { return RegisterCharClass(name, create); });
  // A motion name's id in the character's own motion set: the death, swoon and monster steps
  // ask which motion plays through it.
  GetCharaArea().statusHooks.motionId = [](CCharMgr* c, const char* name) {
    const ObjectSetTable* table = c && name ? CharObjectSets(c) : nullptr;
    return table ? ObjectSetFindMotion(table, c->m_objSetIndex, name) : -1;
  };
  // The party's voice lines for what happens to a character.
  GetCharaArea().statusHooks.voice = PartyVoicePlay;
  // The camera follows a character's camera height point, faces a climber's wall, sees through
  // 0x2000 surfaces while the leader dives under them, and settles the leader on a reset.
  CameraHooks& camera = GetCameraHooks();
  camera.heightPoint = [](CCharMgr* c, Vec4* out) { *out = c->m_cameraHeight; };
  camera.climbing = [](CCharMgr* c, float* facing) {
    const CPlayer* p = AsCPlayer(c);
    if (!p || !(p->Climbing || p->ClimbingMove)) return false;
    *facing = p->ClimbYaw;
    return true;
  };
  camera.talentPassMotion = [](CCharMgr* c) { return IsInDiveMotion(AsCPlayer(c), 0); };
  camera.snapToGround = [](CCharMgr* c) {
    UpdateGroundState(c, true);
    UpdateFollowHeight(c, 1);
  };
  camera.movementStep = [](CCharMgr* c) {
    c->HorizontalStep(0, 0);
    c->VerticalMove();
  };
  // While fishing the camera frames the line by the lure's state (1 to 5), adds the fishing
  // offset to what it follows and keeps its pitch offset in the driver's first float.
  camera.fishing = [](GameScene* scene, CameraFishingState* out) {
    FishingSystem* system = scene ? FishingSystemOf(scene->context) : nullptr;
    if (!system || system->fishingState.load(std::memory_order_relaxed) == 0) return false;
    CCharMgr* leader = SceneLeader(scene);
    const int32_t state = system->fishingState.load(std::memory_order_relaxed);
    out->active = true;
    out->phase = system->lureState;
    out->catchOnLine = system->lureState == kLureFloating && !system->bout.noFish && state >= 13 && state <= 16;
    out->lockPoint = system->lureState != kLureNone ? system->lurePoint : system->aimPoint;
    out->lockPoint.w = 0.0f;
    out->storedPitchOffset = &system->driverValues[0];
    out->cameraOffset = Vec4{};
    if (leader) FishingCameraOffset(system, &out->cameraOffset, *leader->GetPos(), scene->sceneCamera.eye, leader);
    return true;
  };
  // The control records behind fishing's button icons: the pad slots of decide (action 100) and
  // cancel (action 101), the same in all three records.
  GetFishingPresentServices().controlRecord = [](FishingSystem*, int32_t index, int32_t values[2]) {
    if (index < 0 || index > 2) return false;
    values[0] = ActionBindingsPadSlot(100);
    values[1] = ActionBindingsPadSlot(101);
    return true;
  };
  // The fishing character's pose for the fishing camera; the held catch's node is its attachment.
  GetFishingPresentServices().leaderPose = [](FishingSystem* system, float* facing, Vec4* position, float* attachZ) {
    GameScene* scene = FishingScene(system);
    CCharMgr* leader = SceneLeader(scene);
    if (!leader) return false;
    *facing = leader->GetYaw();
    *position = *leader->GetPos();
    Vec4 at{};
    const FishingLineServices& line = GetFishingLineServices();
    if (!system->catchAttach || !line.nodePosition || !line.nodePosition(system->catchAttach, &at)) return false;
    *attachZ = at.z;
    return true;
  };
  // The activity test's screen box: a position through the scene camera (x and y in -1..1, z
  // the depth); a point behind the eye is not on screen.
  GetCharaArea().updateHooks.project = [](GameScene* scene, const Vec4* position, Vec4* out) {
    if (!scene) return false;
    return ProjectThroughSceneCamera(scene, *position, out);
  };
  // A hovering monster with no ground below it has left the map.
  GetCharaArea().updateHooks.groundBelow = [](CCharMgr* c, const Vec4* from) {
    const Vec4 down{0.0f, 0.0f, -10000.0f, 0.0f};
    Vec4 hit{};
    return MapRayTest(CurrentScene(), c, from, &down, &hit, nullptr, MoveCollisionMask(c), nullptr) != 0;
  };
  GetCharaArea().workHooks.mapNode = [](GameScene* scene, const char* name) -> CNode* {
    const FieldScene* field = scene ? SceneField(scene) : nullptr;
    return field ? FindMapNode(field->map.mainModel, name) : nullptr;
  };
  // The battle pitch: a boss battle, or the game state of a fight.
  camera.battleActive = [](GameScene* scene) {
    if (IsBossBattleActive(scene, 255)) return true;
    const StateDrivenSystem* system = GetStateDriven();
    const StateList* states = system ? &system->states : nullptr;
    const int32_t i = states ? FindStateIndex(states, "STATE_GAME_BATTLE") : -1;
    return i >= 0 && states->records[i].on != 0;
  };
  // The controlled character's footsteps always sound (others wait out each other's).
  GetCharaArea().motion.present.controlled = []() -> CCharMgr* {
    GameScene* scene = CurrentScene();
    return scene && scene->camera.controlled ? AsCharMgr(ArrangeOf(scene->camera.controlled)) : nullptr;
  };
  // With the scene's EX-cost switch on, an empty EX gauge refuses the EX key.
  GetCharaArea().motion.exGaugeEmpty = [](CCharMgr*) {
    const GameContext* game = GetCharaArea().game;
    const GameScene* scene = game ? game->scene : nullptr;
    return scene && scene->exCostSwitch && game->tensionGaugeValue() <= 0;
  };
  // A held party keeps its four active members out of the fight's change conditions.
  GetCharaArea().motion.isActivePartyMember = [](CCharMgr* c) {
    GameScene* scene = CurrentScene();
    for (int32_t i = 0; scene && i < kPartyOrderSlots; ++i)
      if (ScenePartyMember(scene, i) == c) return true;
    return false;
  };
  // The model drawing weighs nodes by their names ("NIS_" nodes take the indoor level).
  GetModelDrawEnvironment().nodeName = [](const RenderNode* node) -> const char* {
    return static_cast<const CNode*>(node)->m_name;
  };
  // The party members' own questions of the scene; asked from the character workers, so each
  // answer only reads.
  CompanionServices& companion = GetPlayerArea().companion;
  companion.playerSizeFactor = [](GameScene*) { return GetCharaArea().playerSizeFactor; };
  companion.hitStopTimer = [](GameScene* scene) { return static_cast<float>(scene->status.hitStopFrames); };
  // Above 0 while a fight goes on: a hit of the leader sets it, the scene tick runs it down.
  companion.battleTimer = [](GameScene* scene) { return scene->hit.leaderAttackTimer.load(std::memory_order_relaxed); };
  companion.groupObjectsAt = HitTestGroupObjs;
  // While the leader fishes, members stand behind the fisher or fade out.
  companion.fishingCompanionSpot = FishingFollowerSpot;
  companion.inNoJumpBox = [](CCharMgr* member) {
    const GameScene* scene = CurrentScene();
    const FieldScene* field = scene ? SceneField(scene) : nullptr;
    if (!field) return false;
    const Vec4 at = CompanionLoadPosition(member);
    for (int32_t b = 0; (b = EventBoxFindAny(&field->boxes, at.x, at.y, at.z, 0.0f, b)) >= 0; ++b)
      if (EventBoxKind(&field->boxes, b) == kEventBoxNoJump) return true;
    return false;
  };
}

void WireFrontEnd(RootRecord* root) {
  // The dialogs (selection lists, message boxes, talk windows) draw and measure their words
  // with the root's text renderer and their rectangles with its textures; unbound they draw
  // nothing at all. The shutdown unbinds them with the root's textures.
  DialogServices& dialogs = GetDialogServices();
  dialogs.textures = &root->textures;
  dialogs.text = &root->text;
  dialogs.advanceInput = DialogAdvanceInput;
  dialogs.followScene = 1;
  // A speaker is shown by its display text, the name its placement gave it.
  dialogs.speakerName = [](void* speaker) -> const char* {
    auto* placed = dynamic_cast<CArrangeBase*>(static_cast<SceneObject*>(speaker));
    return placed ? placed->m_text : nullptr;
  };
  // A talk window or balloon stands over its speaker: its position (which 0), or its head, raised
  // by 0.3 (which 1) or not (2), on the 1920 x 1080 screen.
  dialogs.projectSpeaker = [](void* speaker, int32_t which, float* x, float* y, bool* behind) {
    auto* chr = dynamic_cast<CCharMgr*>(static_cast<SceneObject*>(speaker));
    GameScene* scene = CurrentScene();
    if (!chr || !scene) return false;
    Vec4 at = *chr->GetPos();
    if (which != 0 && chr->m_headNode) {
      MatrixGetTranslation(&chr->m_headNode->m_worldmatrix, &at);
      if (which == 1) at.z += 0.3f;
    }
    const ScreenRect screen{0.0f, 0.0f, 1920.0f, 1080.0f};
    const Vec4 point{at.x, at.y, at.z, 1.0f};
    Vec4 out{};
    WorldToScreen(&out, &point, &screen, &scene->sceneCamera.projection, &scene->sceneCamera.view, nullptr, 0);
    *x = out.x;
    *y = out.y;
    *behind = !(out.w > 0.0f);
    return true;
  };
  InstallFrontEndPopups();
  // The map view's floor list on the shared 2D drawers.
  InstallFloorListDrawHooks();
  InstallPopupWorld();
  InstallPlaceMapPopups();
  PopupRenderTargets targets;
  targets.textures = &root->textures;
  targets.text = &root->text;
  targets.scene = CurrentScene;
  targets.sceneCamera = [](Matrix44* view, Matrix44* projection) {
    const GameScene* scene = CurrentScene();
    if (!scene) return false;
    *view = scene->sceneCamera.view;
    *projection = scene->sceneCamera.projection;
    return true;
  };
  InstallFrontEndCanvas(targets);
  // The menus draw their words with the same text renderer; their picture cache runs with the
  // scene.
  InstallMenu9Drawing(root->game, &root->text);
}

void WireAreaChange(RootRecord*) {
  // A loaded save enters its area as a rebuilt scene; a wave-defence return reloads the map.
  GameArea& game = GetGameArea();
  game.saveImageHooks.areaChange = [](GameScene* scene, const char* path) { AreaChange(scene, path, 1, 0); };
  // A prepared battle is kept across a save by its stage and value; a restarted one by its
  // stage and the stored return point.
  game.saveImageHooks.interceptStage = InterceptSaveStage;
  game.saveImageHooks.startIntercept = StartInterceptBattle;
  game.saveImageHooks.startInterceptAt = StartInterceptFromSave;
  game.requestHooks.areaChange = [](GameScene* scene, const char* path, bool interceptReturn) {
    AreaChange(scene, path, 0, interceptReturn ? 1 : 0);
  };
  // Deferred deletes of placed objects (a dead character's release, among others): the
  // virtual destructor detaches it and gives its block back to the object pool. Kind 25 is the
  // group objects' own (InstallGroupObjects): what it queues is no placed object.
  for (int32_t kind : {10, 51})
    game.requestHooks.kinds[kind] = [](GameScene*, void* object) { delete static_cast<CArrangeBase*>(object); };
}

void WireMenu9(RootRecord*) {
  InstallMenu9Hooks();
  InstallCampHooks();
  // The key configuration's commit: button codes in texts draw the newly bound buttons.
  GetCampKeyServices().publishGlyphTable = [](const int32_t* table, int32_t count) {
    RootRecord* root = GetRootRecord();
    if (!root || count != kButtonGlyphCount) return;
    std::memcpy(root->buttonGlyphs, table, sizeof root->buttonGlyphs);
  };
  InstallCampNotesPage();
  // The guests' plates take their names from the name table the notes load with the game.
  GetCampArea().nameText = NoteNameText;
  GetRecordSources().noteEntry = [](int32_t person, int32_t exact, int32_t bit) {
    return GetNoteEntry(person, exact != 0, bit);
  };
  CampInstallItemsPage();
  CampInstallSkillsPage();
  CampInstallEquipPages();
  InstallRsfMenuHooks();
  GetMenu9Area().resolveScriptLabel = ResolveScriptLabel;
  GetRecordSources().keyedFlag = Menu9GetKeyedFlagOf;
  // The modal yes/no question runs the main loop's frames over the live scene.
  InstallModalDialogFrames();
  // The message backlog: the scene's menu of type 2, opened by game action 40.
  InstallBacklogScreen();
  // A slide-in notice's line is also a system message of the scene's log (its second tab).
  GetNoticeHooks().messageLog = [](const char* text, int32_t length, int32_t kind, float height) {
    GameScene* scene = CurrentScene();
    if (!scene || !text || length < 0) return;
    BacklogSetSuppress(&scene->messageLog, scene->context && scene->context->gameFlags[761] != 0);
    AddBacklogNotice(&scene->messageLog, text, length, kind, height);
  };
  // The map menu: the scene's menu type 1, opened by the WarpMenu command (the field's warp key
  // runs "system:sys_warpmenu").
  InstallMapMenu();
  // The map menu's floor list and the exploration grid find a map's floors in the map list.
  GetMapServices().mapList = [](int32_t mapId, MapListInfo* out) {
    const RootRecord* root = GetRootRecord();
    return root && MapListFloors(root->game, mapId, &out->floorCount, &out->floorStride);
  };
  // The time-attack menu: the scene's menu type 13, opened by the TimeAtkMenuOpen command.
  InstallTimeAttackMenu();
  GetMenuCommandHooks().runModalDialog = RunModalDialog;
  GetGameOverHooks().confirm = ConfirmModal;
  // The shop command finds its shop in the menus' shop table; an area change resets the menus.
  GetMenuCommandHooks().findShop = [](GameScene*, int32_t id) -> const void* { return Menu9FindShop(id); };
  GetAreaChangeHooks().resetMenus = [](GameScene*, bool keep) { Menu9ResetForAreaChange(Menu9Current(), keep); };
  // The shop entry screen and the shop main screen (screen types 3 and 4).
  ShopRegisterScreens();
  GetMenuCommandHooks().openShop = ShopOpenMain;
  GetMenuCommandHooks().openShopEnter = ShopOpenEnter;
  // The wave defence's stage rematch and defence-item screens (screen types 7 and 8).
  RematchRegisterScreen();
  DefenceRegisterScreen();
  GetMenuCommandHooks().openRematch = RematchOpen;
  GetMenuCommandHooks().openDefenceMenu = DefenceOpen;
}

// The slots the running game leaves unset, by record. The comment over a record says why: the
// work it waits for is not built ("Waits for"), or the slot is a test seam whose null has a
// working answer. Each line goes when its slot is wired or removed; the wiring test fails on an
// unset slot missing here and on a listed slot that is set or gone.
const char* const kSlotsNotWiredYet[] = {
    // A test seam: null runs the act-voice loader's jobs on its one-worker pool.
    "ActVoiceJobRunner.queue", "ActVoiceJobRunner.shutdown", "ActVoiceJobRunner.start", "ActVoiceJobRunner.wait",
    // Waits for the placement's flag slots and respawn timers and the binary arrangement's entry-point table;
    // the arrangement read is a test seam (null: the map argument loader).
    "AreaChangeHooks.entryPoints", "AreaChangeHooks.loadArg",
    "AreaChangeHooks.placed", "AreaChangeHooks.placedCount", "AreaChangeHooks.placedEffect",
    "AreaChangeHooks.prepareDoor", "AreaChangeHooks.restoreDefeated",
    "AreaChangeHooks.setEffectHandle",
    // Waits for the placed objects' answers to the passes outside the job lists: their flag words, the
    // treasure boxes, the settle flag and slot settling, the menu-time update and the per-tick request.
    "ArrangeObjectView.advanceSlotMotion", "ArrangeObjectView.flags",
    "ArrangeObjectView.leader", "ArrangeObjectView.settleFlag", "ArrangeObjectView.settleMotionSlots",
    "ArrangeObjectView.tickRequest", "ArrangeObjectView.treasureBox", "ArrangeObjectView.typeId",
    "ArrangeObjectView.update",
    // Test seams: null looks up and loads motion sets in the "CMotScrMgr" pool.
    "AsyncLoadHooks.loadMotionSet", "AsyncLoadHooks.motionSetLoaded",
    // The scene computes no music parameters yet.
    "BgmWorld.musicParameter",
    // Waits for a writer of the scene's eye-hold byte.
    "CameraHooks.eyeHold",
    // Waits for the field's exits, camera boxes and escorts as the interaction step reads them.
    "CharAiHooks.areaCamera", "CharAiHooks.cameraBoxActive", "CharAiHooks.cameraBoxKind",
    "CharAiHooks.cameraBoxName", "CharAiHooks.cameraBoxes", "CharAiHooks.clearEscort",
    "CharAiHooks.defaultCamera", "CharAiHooks.escortChr", "CharAiHooks.exitDestination", "CharAiHooks.exitTable",
    "CharAiHooks.hookObjectUsable", "CharAiHooks.iconAttachPair",
    "CharAiHooks.isClimbing", "CharAiHooks.isHookObject", "CharAiHooks.objectTypeNotice",
    // Waits for the party's layered equipment and costume slots; the part node is a test seam (null: a
    // fresh node).
    "CharBindHooks.memberEquip", "CharBindHooks.newPartNode",
    // Waits for the records that point at a character and are not built: the two-character pair records,
    // the follower records, the trail records, the ambient light slots a character takes, the scene's two
    // return pointers and instanced objects bound to a character.
    "CharDetachHooks.clearLightSlot",
    "CharDetachHooks.followers", "CharDetachHooks.instanced", "CharDetachHooks.lightSlotUsed",
    "CharDetachHooks.pairRecords", "CharDetachHooks.sceneReturns",
    "CharDetachHooks.trails",
    // Waits for party equipment models, afterimages and the character light sum; the tree draw is a
    // test seam (null: CNode::Draw).
    "CharModelHooks.collectSystemNodes",
    "CharModelHooks.drawAfterimages", "CharModelHooks.drawTree", "CharModelHooks.loadEquipModel",
    "CharModelHooks.partyModelFor", "CharModelHooks.setChrLevel",
    "CharModelHooks.setRenderState", "CharModelHooks.sumCharaLights",
    // Waits for the frame drawing's shadow strip.
    "CharMoveHooks.drawShadow",
    // Waits for the classes' own search answers (participants, breakables, action flags) and the event
    // areas' block test.
    "CharSearchHooks.actionFlags", "CharSearchHooks.areaBlockTest",
    "CharSearchHooks.isBattleParticipant", "CharSearchHooks.isBreakableTarget",
    // Waits for the condition effects' node names, the party member record words, the item table's effect
    // kinds and the low-HP camera focus.
    "CharStatusHooks.itemRevives", "CharStatusHooks.lowHpCamera",
    "CharStatusHooks.memberWord",
    "CharStatusHooks.spawnEffect",
    // Waits for the scene's culling centre, the map cell floor probe and the party slots' shown state.
    "CharUpdateHooks.cullingCentre", "CharUpdateHooks.mapFloor",
    "CharUpdateHooks.partyShown",
    // Waits for the scene's camera input record, its current party slot, lock-on mode and movement-speed
    // scale, and the member records' party work codes.
    "CharWorkHooks.cameraInput", "CharWorkHooks.currentSlotMember",
    "CharWorkHooks.lockOnMode",
    "CharWorkHooks.moveSpeedScale", "CharWorkHooks.partyWorkGet",
    "CharWorkHooks.partyWorkSet",
    // Waits for the frame drawing's occlusion queries and the SI objects' collision.
    "CharaArea.queryBoxDraw", "CharaArea.siObjectCollision",
    // Waits for the scene's freeze byte, the placed item objects, the character placement check and
    // the fall-out sweep, and the player's mode-change and attack actions.
    "CompanionServices.canStandAt",
    "CompanionServices.changeMode", "CompanionServices.fallOut",
    "CompanionServices.itemAt", "CompanionServices.itemCount",
    "CompanionServices.prepareAttack", "CompanionServices.sceneFrozen", "CompanionServices.startAction",
    // The life-cycle trace and the warm-up reader are test seams (null: no trace, the file API); the motion-
    // set names and respawn views wait for the motion-set reader and the placement's flag slots.
    "ContextHooks.motionScriptName",
    "ContextHooks.respawnView", "ContextHooks.step", "ContextHooks.warmUpChunk",
    // A test seam: null spawns the continuous effects through the game's effect spawn.
    "ContinuousHooks.spawnEffect",
    // Waits for the model drawing's per-node draw value and a map segment test that answers the hit mesh's
    // node.
    "CsFadeHooks.pointDrawValue", "CsFadeHooks.segmentTest",
    // Waits for the item models.
    "DebrisHooks.loadItemModel",
    // Waits for the battle's restart operation after a lost wave of state 8, which nothing defines
    // yet (and no wave takes that state yet).
    "DefenceArea.restartBattle",
    // Drawing and measuring fall back to the bound textures and text; the talk animations wait for the
    // object-set rows' event animations.
    "DialogServices.drawQuads", "DialogServices.drawText",
    "DialogServices.eventAnimations", "DialogServices.measure",
    "DialogServices.speakerObjectSet", "DialogServices.startBodyMotion",
    "DialogServices.startSlotMotion",
    // Waits for the disguise global value.
    "DisguiseHooks.globalValue",
    // A test seam: null takes the general heap.
    "EffectArea.allocHook",
    // Waits for the leader's counter bonus, counter effects and pose snapshots.
    "EffectHitHooks.counterBonusLevel", "EffectHitHooks.counterEffect", "EffectHitHooks.poseSnapshot",
    // Waits for the party attack state.
    "EffectSpawnHooks.leaderState", "EffectSpawnHooks.partyAttackState",
    // Waits for the voice groups.
    "EffectGameServices.voiceGroup",
    // Waits for the menus (camp, act picture), the map jump's entries and the run trace.
    "FieldControlHooks.cameraStep", "FieldControlHooks.entryAt",
    "FieldControlHooks.healStored",
    "FieldControlHooks.moveInput",
    "FieldControlHooks.sceneChr", "FieldControlHooks.sceneChrCount",
    "FieldControlHooks.targetSight", "FieldControlHooks.trace",
    // Waits for the free cursor; the layer queries test meshes themselves without a hook.
    "FieldHooks.freeCursorInstances", "FieldHooks.hitCheckMesh",
    // Test seams: null takes the effect system and the map tests; no built shooter adjusts its bullets.
    "FireBulletHooks.adjustParam", "FireBulletHooks.detachObject", "FireBulletHooks.effectState",
    "FireBulletHooks.rayTest", "FireBulletHooks.spawnEffect", "FireBulletHooks.sphereTest",
    "FireBulletHooks.stopEffect",
    // Waits for the scene's follow-leash timer.
    "FishingCompanionServices.resetFollowLeash",
    // Waits for the placed objects' shadow pass.
    "FrameDrawHooks.objectShadows",
    // The root record keeps no 2D-enable byte: the 2D passes are always enabled.
    "FrameDrawHooks.draw2DEnabled",
    // Waits for the fade hold.
    "GameArea.fadeHeld",
    // Waits for the menus.
    "GameCheckHooks.menuChoice",
    // Waits for the 2D debris's screen sprites.
    "GroupObjHooks.spawnScreenSprite",
    // Waits for the party member records' hit bonuses, the model nodes' special ids, CPlayer::NotifyHit and
    // the effect resources' timed events and parameters (the effect system answers only kind-9 events).
    "HitHooks.memberRecord", "HitHooks.nodeSpecialId",
    "HitHooks.notifyHit", "HitHooks.resourceEvent", "HitHooks.resourceParam",
    // Waits for the player parameter records (harvest), the dropped item objects and the map item records.
    "HarvestHooks.extraItemPercent",
    // Waits for the loading screen.
    "LoadingScreenHooks.crossFade", "LoadingScreenHooks.draw", "LoadingScreenHooks.startThread",
    "LoadingScreenHooks.stopThread", "LoadingScreenHooks.threadRunning",
    // Waits for the LOD model loader.
    "LodLoaders.load",
    // The map menu: the item point panel's lines wait for the item names and icons; the fog
    // release is a test seam (null: the deferred release of kind 27).
    "MapMenuHooks.itemLine", "MapMenuHooks.releaseFog",
    // Waits for the open map menu's view as the map commands read it.
    "MenuCommandHooks.mapScreenView",
    // Waits for the owners' per-node draw alpha and the scene's custom model passes (material set-up,
    // finish and custom draw).
    "ModelDrawEnvironment.ownerAlpha",
    "ModelDrawHookState.sceneCustomDraw", "ModelDrawHookState.sceneFinish", "ModelDrawHookState.sceneMaterialSetup",
    // Waits for the leader's down-motion query, the sub-parts' death-attack gauges and the wave-defence
    // bases' decoys.
    "MonsterServices.leaderDown", "MonsterServices.partGauge",
    // Waits for the party member records' effect switch, the player's effect suppression, the scene's
    // sound-hold byte and vibration-off state, and the monsters' behaviour-mode byte.
    "MotionPresentHooks.behaviourMode", "MotionPresentHooks.effectsSuppressed",
    "MotionPresentHooks.noEffects", "MotionPresentHooks.soundHeld", "MotionPresentHooks.vibrationOff",
    // Test seams (null: the action and pad bindings, the character's own change check, the scene's
    // leader); the rest waits for the node lists' hide slots and the boss stop's scene state word.
    "MotionRuntime.actionInput", "MotionRuntime.actionPressed", "MotionRuntime.bossSceneState",
    "MotionRuntime.checkSlotChanges", "MotionRuntime.clearNodeHideFlags",
    "MotionRuntime.isLeader",
    "MotionRuntime.padActionInput",
    // Waits for the scene's node culling and a debug view of the collision shapes; the mesh draw is a test
    // seam (null: the renderer's).
    "NodeDrawState.cullHook", "NodeDrawState.debugShape", "NodeDrawState.drawMesh",
    // Waits for the event areas' geometry.
    "ParticipantHooks.eventAreaGeometry",
    // Waits for the party's scene characters (party rebuilding).
    "PartyChrHooks.sceneChr", "PartyChrHooks.sceneChrCount",
    // Waits for equipment changes and level-up effects; the scene voice is a test seam (null: the
    // scene-voice table played without game access).
    "PartyServiceHooks.equipmentChanged",
    "PartyServiceHooks.levelUpEffect", "PartyServiceHooks.playSceneVoice",
    // Waits for the skill tables' burst and learned-skill displays.
    "PlayerServices.burstSkillId", "PlayerServices.learnedSkillShow",
    "PlayerServices.memberAttributes",
    // A test seam: null watches no player step.
    "PlayerSteps.probe",
    // Waits for the gallery and the quest menu.
    "ProgressCommandHooks.characterTable",
    "ProgressCommandHooks.movieIdle",
    // Waits for the save load's rebuild steps (party placement, wave defence).
    "SaveImageHooks.flagStep", "SaveImageHooks.refreshItemInstance",
    "SaveImageHooks.teardownField",
    // The textures fall back to the context's texture manager and the trace is a test seam; the
    // effect time step waits for an effect system that keeps the scene's step (each spawn takes its own).
    "SceneHooks.loadTexture",
    "SceneHooks.releaseTexture",
    "SceneHooks.setEffectTimeStep", "SceneHooks.trace",
    // Waits for the party control transfer and the run trace.
    "SceneRequestHooks.leaderRideActive",
    "SceneRequestHooks.refreshPartyModel",
    "SceneRequestHooks.trace",
    // Waits for the menus' questions, the party voices of events and the run trace.
    "SceneServiceHooks.askSkip", "SceneServiceHooks.countChrs",
    "SceneServiceHooks.damageNumbersShown", "SceneServiceHooks.globalPause", "SceneServiceHooks.groundKindAt",
    "SceneServiceHooks.leaderStateId", "SceneServiceHooks.leaderStateWord", "SceneServiceHooks.partyVoice",
    "SceneServiceHooks.tearDownEvent", "SceneServiceHooks.trace",
    // The trace is a test seam; the second talk window's shown byte and the camera-jump test are
    // not wired yet.
    "SceneTickHooks.cameraJumped",
    "SceneTickHooks.talkShown",
    "SceneTickHooks.trace",
    // Waits for the party formation and body parts.
    "SpawnPartyHooks.setupBodyParts",
    // Waits for the event values the stop flags clear.
    "StopFlagHooks.clearLeaderEventValues", "StopFlagHooks.clearMapObjectIndexes",
    "StopFlagHooks.clearObjectEventBytes", "StopFlagHooks.clearPresetValues",
    "StopFlagHooks.rebaseCameraDistance",
    // Waits for the owners of the words behind the system-value codes the game does not hold itself.
    "SystemValueHooks.ownerValue",
};
const int32_t kSlotsNotWiredYetCount = static_cast<int32_t>(sizeof kSlotsNotWiredYet / sizeof kSlotsNotWiredYet[0]);

// The scene tick's steps left unset, by name, grouped by what they wait for.
const char* const kTickStepsNotWiredYet[] = {
    // The update, the main loop or the title run these themselves; the entries only name them in
    // the trace: the effect frame, the call ring's start, the screen fade, the sound steps and the
    // pad vibration once a frame, the title's assets at its creation, and an empty idle hook.
    "EffectSync", "EffectUpdate", "LoadTitleAssets", "PadVibrationSceneStep", "PrepareEventCall", "SceneIdleHook",
    "ScreenFadeUpdate", "SoundTick",
    // Waits for the scene's pulse cycle, its view-rotation record and its two screen tweens.
    "CopyViewRotation", "PulseCycleStep", "ScreenTweenAStep", "ScreenTweenBStep",
    // Waits for the platform's display-required request.
    "SetDisplayRequired",
    // Waits for the scene's "SYSTEM" effects: the ambient one, the camera's and the per-tick list.
    "AmbientSystemEffect", "CameraSystemEffect", "SystemEffectsStep",
    // Waits for the scene environment: the area light sets, the lighting and fog smoothing and its
    // blend, the scene light record and the frame's light apply.
    "ApplyLights", "AreaLightSetSelect", "SceneEnvApplyBlend", "SceneEnvStep", "SceneLightStep",
    // Waits for the scene services of the party and map: the entry list, the effect queue, the
    // item-icon fades, the context counters, actors and level easing, the tracked map-marker slots,
    // the area table's camera factor, the fixed-camera reset and the HUD button guide.
    "AreaFactor", "ButtonGuideStep", "CameraFixReset", "ContextActorStep", "ContextCounterStep", "ContextLevelEase",
    "ItemIconStep", "MapMarkerSlotsRefresh", "SceneEntryListStep", "SceneQueueStep",
    // Waits for the front end's dialog queue, pop-up layer and UI texture holder.
    "DialogQueueStep", "PopupLayerStep", "UiTextureHolder",
    // Waits for the field's pooled objects: the event-area and placed-object cell steps, the volume
    // objects, the near objects, the dynamic lights, the global transition clock and the map's
    // shadow and light grid.
    "DynamicLightsStep", "EventAreasStep", "GlobalTransitionStep", "MapGridStep", "NearObjectsStep",
    "UpdatePlacedObjectCells", "VolumeObjectsStep",
    // The wave-defence battle's end step: the tally's tick ends the battle itself.
    "EndInterceptBattle",
    // Waits for the voice-scene player and the camera's insight view.
    "SetInsightViewOff", "VoiceSceneStep",
    // Waits for the event attack gauge's record in the scene, the scene's job group and the script
    // queue's run-now step.
    "JobGroupPoll", "ScriptCallQueueRunNow", "StepEventAttackGauge",
    // Waits for the frame step's object marks, texture frame, camera read, main-script and
    // script-thread release and scene-resource release.
    "ObjectMarksReset", "ReadCamera", "ReleaseMainScript", "ReleaseSceneResources", "StopScriptThreads",
    "TextureFrameBegin",
};
const int32_t kTickStepsNotWiredYetCount =
    static_cast<int32_t>(sizeof kTickStepsNotWiredYet / sizeof kTickStepsNotWiredYet[0]);

// The scene start's and teardown's services left unset, by name.
const char* const kSceneServicesNotWiredYet[] = {
    // Waits for the system data's scene flags, the content packs' unmount and the shared pools.
    "ApplySystemDataFlags", "ShutdownSharedPools", "UnmountPacks",
    // Waits for the script machine's scene script and queue life cycle (the queue lives in the
    // context's object channel) and its threads.
    "ReleaseEventScript", "ReleaseScripts", "ScriptQueueCreate", "ScriptQueueDestroy", "StopScriptThreads",
    // Waits for the scene's effect owners and effect files, the members' effects, the key
    // animations' release and the event collision areas' release.
    "ReleaseEffectOwners", "ReleaseEvAtari", "ReleaseKeyAnimes", "ReleaseMemberEffects", "ReleaseSceneEffectFiles",
    // Waits for the placed objects' scene release (non-party objects, placed objects).
    "ReleaseNonPartyObjects", "RemovePlacedObjects",
    // Waits for the sound teardown and the front end's UI texture holder.
    "StopAllSounds", "UiTextureHolderRelease",
};
const int32_t kSceneServicesNotWiredYetCount =
    static_cast<int32_t>(sizeof kSceneServicesNotWiredYet / sizeof kSceneServicesNotWiredYet[0]);

// The scene request kinds the handler hands to a hook, left unset, by number.
const char* const kRequestKindsNotWiredYet[] = {
    // The game's own release answers while the entry is empty: message and request records, model
    // trees, memory blocks, draw resources, capture textures.
    "11", "14", "27", "36", "37", "40",
    // Waits for their senders and answers: shared definitions (18), the player slot request (21),
    // text pop-ups (28), the effect stop-all (32), status restores (34), position sets (35),
    // experience (41), debris motion preloads (45), captures (46), the menu background capture
    // (49) and tracked resources (50).
    "18", "21", "28", "32", "34", "35", "41", "45", "46", "49", "50",
};
const int32_t kRequestKindsNotWiredYetCount =
    static_cast<int32_t>(sizeof kRequestKindsNotWiredYet / sizeof kRequestKindsNotWiredYet[0]);

// The scene menu types (1-17) whose step and release are left unset, by number.
const char* const kSceneMenuTypesNotWiredYet[] = {
    // Names no menu: the scene's menu branch would hand it to the rsb player, which has no scene
    // for it.
    "9",
};
const int32_t kSceneMenuTypesNotWiredYetCount =
    static_cast<int32_t>(sizeof kSceneMenuTypesNotWiredYet / sizeof kSceneMenuTypesNotWiredYet[0]);
