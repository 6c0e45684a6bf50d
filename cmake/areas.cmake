# The areas of the engine in layer order: an area may include itself and the areas its row
# names, all of them earlier in the table. velmarch_area() refuses a library dependency the
# table does not allow, and the layer test (tools/layercheck) refuses an #include that it does
# not allow, as well as an include of another area's "*_internal.h" header. A forward
# declaration ("class X;", "struct X;") of a class that another area's headers define counts as
# an include of that area. A new area gets its row here before its first source file.
#
# area_row(NAME "what it holds" may-include...)

set(VELMARCH_AREAS "")

macro(area_row name text)
  list(APPEND VELMARCH_AREAS ${name})
  set(VELMARCH_AREA_TEXT_${name} "${text}")
  set(VELMARCH_AREA_USES_${name} ${ARGN})
endmacro()

# The platform stand-in and the core.
area_row(hal       "our stand-in for the platform: threads, clocks, files, window, input, pads, GPU reference device, images, crash reports, store clients, the software audio mixer")
area_row(libmisc   "core library: heaps, arenas, locks, jobs, files, packed files, archives, tables, literal texts, maths"
         hal)
area_row(platform  "window, input, frame timer, settings, crash handler, button prompts, achievements"
         hal libmisc)
area_row(render    "draw commands and the draw thread, frame control, textures, 2D drawing, text"
         hal libmisc platform)
area_row(model     "model reader and scene graph"
         hal libmisc platform render)
area_row(table     "table loaders, script text and expression evaluator, object sets and the motion-script compiler"
         hal libmisc platform render model)
# Services every game area calls sit below the game, so their callers call them directly.
area_row(sound     "sound engine and front end: the requests every area makes, the per-tick steps"
         hal libmisc platform)
area_row(osk_media "movie player and Opus stream reader"
         hal libmisc platform render sound)
area_row(effect    "particle-effect runtime and the effect API every area calls"
         hal libmisc platform render model table sound)
area_row(script    "script machine core: script files, threads, the statement runners and the command-handler table"
         hal libmisc platform render model table sound osk_media effect)
# The game: each area may include every area above it.
area_row(game      "game record, scene, title, flags, save data, set-up tables, scene services, dialogs, object references and script run sets, the member records game code reads, the side modes' interfaces"
         hal libmisc platform render model table sound osk_media effect script)
# The party's operations sit right above the game: the characters and everything above call the
# party directly and answer it through the hooks of party/party_hooks.h.
area_row(party     "party operations: members, levels, items, equipment, skills, food, voices; button glyph drawing, system icons"
         hal libmisc platform render model table sound osk_media effect script game)
area_row(chara     "placed objects, the character class, status and HP, movement, collision, map queries, target searches and lock-on"
         hal libmisc platform render model table sound osk_media effect script game party)
area_row(motion    "the motion command handlers (the slots and the executor are chara's)"
         hal libmisc platform render model table sound osk_media effect script game party chara)
area_row(field     "maps, lights, events, frame drawing"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion)
area_row(player    "player classes and camera"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field)
area_row(monster   "monster core, enemy families, balance table"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player)
area_row(fieldobj  "object factory and field objects"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player monster)
# The side modes sit above the gameplay areas they drive and call them directly; the game and
# those areas reach each mode through its interface in game/side_modes.h.
area_row(fishing   "the fishing mode: its tables, screens, progress block and script commands"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player monster fieldobj)
area_row(defence   "the wave-defence mode: stages, waves, the battle record and its script commands"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player monster fieldobj fishing)
# The menus, bottom up: dialogs and pop-ups, the UI framework and its scenes, the camp menu, and
# the shops, map menu, backlog and side-mode menus.
area_row(ui        "dialogs, pop-ups and screens, the blurred picture"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player monster fieldobj fishing defence)
area_row(menu9     "UI framework and UI scenes"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player monster fieldobj fishing defence ui)
area_row(camp      "the camp menu"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player monster fieldobj fishing defence ui menu9)
area_row(menus     "shops, map menu, backlog and the side-mode menus"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player monster fieldobj fishing defence ui menu9 camp)
# The only place that wires everything.
area_row(boot      "entry, root record, start-up, main loop, shutdown"
         hal libmisc platform render model table sound osk_media effect script game party chara
         motion field player monster fieldobj fishing defence ui menu9 camp menus)

# System headers that only some areas include: the platform's and the codecs' own.
set(VELMARCH_SYSTEM_HEADER_ROWS
  "SDL hal" "png hal" "unistd.h hal" "fcntl.h hal" "sys/ hal" "pthread.h hal" "dirent.h hal"
  "dlfcn.h hal" "execinfo.h hal" "signal.h hal" "zlib.h hal libmisc"
  "tinyxml2 platform"
  "vpx/ sound osk_media" "opus sound osk_media" "ogg/ sound osk_media" "vorbis/ sound osk_media"
  "mkvparser sound osk_media" "webm/ sound osk_media")

# The table as text for the include check (tools/layercheck).
function(velmarch_write_area_table path)
  set(text "# Written from cmake/areas.cmake: area: areas it may include\n")
  foreach(area IN LISTS VELMARCH_AREAS)
    list(JOIN VELMARCH_AREA_USES_${area} " " uses)
    string(APPEND text "${area}: ${uses}\n")
  endforeach()
  foreach(area IN LISTS VELMARCH_AREAS)
    string(APPEND text "internal: ${area} _internal.h\n")
  endforeach()
  foreach(row IN LISTS VELMARCH_SYSTEM_HEADER_ROWS)
    string(APPEND text "system: ${row}\n")
  endforeach()
  file(WRITE ${path} "${text}")
endfunction()
