# Writes the demo data folder from the sources in demo/ with the data tools.
#   cmake -DTOOLS=<demo_tools.cmake> -DSOURCE=<project folder> -DOUT=<data folder>
#         -DSETTINGS_HOME=<settings home> -P make_demo.cmake
# TOOLS (written by tools/CMakeLists.txt) names the tool programs. The pictures are drawn into
# OUT/demo_stage first: the system pictures go into subast99.xai, the PNGs are copied loose.
foreach(var TOOLS SOURCE OUT SETTINGS_HOME)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "make_demo.cmake: -D${var}=... is missing")
  endif()
endforeach()
include(${TOOLS})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(GET ARGN 0 tool)
    message(FATAL_ERROR "demo data: ${tool} failed (${rc})")
  endif()
endfunction()

set(demo ${SOURCE}/demo)
set(stage ${OUT}/demo_stage)
file(MAKE_DIRECTORY ${OUT}/system/fontdat ${OUT}/inc ${OUT}/text ${OUT}/savefile ${SETTINGS_HOME})

run(${ITFMAKE} ${demo}/font/9x18-ISO8859-1.bdf ${demo}/font/18x18ja-savelist.bdf ${demo}/font/16x16wqy-labels.bdf
    ${OUT}/system/fontdat/font.itf)
run(${SJISDICT} ${OUT}/system/fontdat)
run(${LITTXT} ${demo}/text/literal_rl.csv ${OUT}/inc/enum_rl.h ${OUT}/system/lit_rtxt.csv LiteralTextRl 1434)
run(${LITTXT} ${demo}/text/literal_al.csv ${OUT}/inc/enum_al.h ${OUT}/system/lit_atxt.csv LiteralTextAl 13)
run(${TBBC} ${demo}/text/balance.csv ${OUT}/text/balance.tbb)
# Token-mode definitions and symbol files are read as they are written (CR LF line ends).
file(MAKE_DIRECTORY ${OUT}/script)
file(COPY ${demo}/inc/opepunc.txt ${demo}/inc/rszpunc.txt ${demo}/inc/mtdpunc.txt ${demo}/inc/argpunc.txt
     ${demo}/inc/scrpunc.txt
     DESTINATION ${OUT}/inc)
file(COPY ${demo}/script/inccc.scp ${demo}/script/inccc2.scp ${demo}/script/inccc3.scp
     ${demo}/script/voicedef.scp DESTINATION ${OUT}/script)

file(REMOVE_RECURSE ${stage})
run(${ITPMAKE} ${demo}/pictures.txt ${demo}/font/9x18-ISO8859-1.bdf ${demo}/font/4x6-ISO8859-1.bdf ${stage})
run(${XAIPACK} ${OUT}/subast99.xai ${stage} system system_en system_fr visual)
file(COPY ${stage}/savefile/sslogo.png ${stage}/savefile/sslogo2.png ${stage}/savefile/icon_ne4.png
          ${stage}/savefile/icon04.png DESTINATION ${OUT}/savefile)
file(REMOVE_RECURSE ${stage})

run(${SETTINGSXML} ${SETTINGS_HOME})

# The shader programs of the model drawing: containers and layouts, and the program list.
run(${SHDWRITE} ${demo}/pcshader/shaders.txt ${OUT}/pcshader)
# The post-process programs: containers named by their files, which the devices draw by those
# names where they know the program (and leave the targets as they were where they do not); each
# takes the registers and texture slots its passes bind.
include(${SOURCE}/tools/custom_programs.cmake)
set(recipe "")
foreach(name ${CUSTOM_PROGRAMS})
  list(FIND CUSTOM_PROGRAMS_AS_COPY ${name} as_copy)
  if(NOT as_copy EQUAL -1)
    continue()
  endif()
  string(APPEND recipe "shader custom/${name}_vv.shd\ncbuffer Pass0 0 64\ncbuffer Pass1 1 64\n")
  string(APPEND recipe "shader custom/${name}_p.shd\n")
  foreach(reg 0 1 2 3)
    string(APPEND recipe "cbuffer Pass${reg} ${reg} 64\n")
  endforeach()
  foreach(slot 0 1 2 3 4 5 6)
    string(APPEND recipe "texture Source${slot} ${slot}\n")
  endforeach()
  string(APPEND recipe "sampler SourceSampler 0\n")
endforeach()
file(WRITE ${OUT}/pcshader/custom_programs.txt "${recipe}")
run(${SHDWRITE} ${OUT}/pcshader/custom_programs.txt ${OUT}/pcshader)
file(REMOVE ${OUT}/pcshader/custom_programs.txt)
foreach(name ${CUSTOM_PROGRAMS_AS_COPY})
  configure_file(${OUT}/pcshader/demo_copy_v.shd ${OUT}/pcshader/custom/${name}_vv.shd COPYONLY)
  configure_file(${OUT}/pcshader/demo_copy_p.shd ${OUT}/pcshader/custom/${name}_p.shd COPYONLY)
endforeach()
file(COPY ${demo}/pcshader/shdlist.csv DESTINATION ${OUT}/pcshader)
# The models, built from their descriptions in demo/.
run(${IT3WRITE} ${OUT})
# The demo field's map, sky and figure with their textures.
run(${DEMO_MODELS} ${OUT})

# The field map "demo01": its arguments, entries and event boxes from their text sources.
run(${ARBWRITE} ${demo}/src/demo01.arg.txt ${OUT}/map/demo01/demo01.arb)
run(${ENTWRITE} ${demo}/src/demo01.ent.txt ${OUT}/map/entry/demo01.ent)
run(${ENTWRITE} ${demo}/src/demo01.evb.txt ${OUT}/map/demo01/demo01.evb)
# The UI scenes and the name table their resource ids index.
file(MAKE_DIRECTORY ${OUT}/menu)
run(${RSBWRITE} ${demo}/rsb/mgallery.txt ${OUT}/menu/mgallery.rsb)
file(COPY ${demo}/rsb/rsb_names.txt DESTINATION ${OUT}/system)
# The demo's event scripts, assembled from their listing.
run(${SCPASM} --punc ${demo}/inc ${demo}/src/demo01.scpasm ${OUT}/script/demo01.bin)
# The system scripts: the new game's start.
run(${SCPASM} --punc ${demo}/inc ${demo}/src/system.scpasm ${OUT}/script/system.bin)
# The items' scripts (the potion's heal).
run(${SCPASM} ${demo}/src/item.scpasm ${OUT}/script/item.bin)
# The boot effect list: the system effect sets kept loaded for the run, where "SYSTEM" effects
# are found; the demo map's environment effect starts the fountain of this one (written below
# by the demo effects tool, when the tools have it).
if(DEFINED DEMO_EFFECTS)
  file(MAKE_DIRECTORY ${OUT}/efx_ze9)
  file(WRITE ${OUT}/efx_ze9/efxlist.txt "efx_ze9/demo.efh\n")
endif()
# Motion sets are read by the game's tokenizer, whose lines end in CR LF: a line that ends in a
# bare LF runs into the next, and the game finds no SET in the set (the compiler takes either).
function(require_crlf path)
  # As bytes: a text read drops the CRs. Each byte "xx " keeps the search on byte bounds.
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " bytes "${hex}")
  string(REPLACE "0d 0a " "" rest "${bytes}")
  string(FIND "${rest}" "0a " bare)
  if(NOT bare EQUAL -1)
    message(FATAL_ERROR "demo data: ${path} has a line that does not end in CR LF")
  endif()
endfunction()
require_crlf(${demo}/src/pc_demo.mtd)
require_crlf(${demo}/src/mons_demo.mtd)
# The figure's motion set is read as text by the game: the compiler checks it here, and any
# line the compiler logs stops the build.
execute_process(COMMAND ${MTDC} --punc ${demo}/inc ${demo}/src/pc_demo.mtd
                RESULT_VARIABLE rc OUTPUT_VARIABLE mtdc_out ERROR_VARIABLE mtdc_err)
if(NOT rc EQUAL 0 OR mtdc_out MATCHES "!Err!|INVALID|not stored" OR NOT mtdc_err STREQUAL "")
  message(FATAL_ERROR "demo data: pc_demo.mtd does not compile (${rc}):\n${mtdc_out}${mtdc_err}")
endif()
file(MAKE_DIRECTORY ${OUT}/chr/pc_demo)
file(COPY ${demo}/src/pc_demo.mtd DESTINATION ${OUT}/chr/pc_demo)
# The other two party members move as the figure does: its motion set under their names and
# models. A text read drops the CRs, so the copy is written back with CR LF line ends.
foreach(member pc_demo2 pc_demo3)
  file(READ ${demo}/src/pc_demo.mtd text)
  string(REPLACE "pc_demo" "${member}" text "${text}")
  file(WRITE ${stage}_${member}.mtd "${text}")
  file(MAKE_DIRECTORY ${OUT}/chr/${member})
  configure_file(${stage}_${member}.mtd ${OUT}/chr/${member}/${member}.mtd @ONLY NEWLINE_STYLE CRLF)
  file(REMOVE ${stage}_${member}.mtd)
  require_crlf(${OUT}/chr/${member}/${member}.mtd)
endforeach()
# The field monster's motion set, checked the same way, and its action table.
execute_process(COMMAND ${MTDC} --punc ${demo}/inc ${demo}/src/mons_demo.mtd
                RESULT_VARIABLE rc OUTPUT_VARIABLE mtdc_out ERROR_VARIABLE mtdc_err)
if(NOT rc EQUAL 0 OR mtdc_out MATCHES "!Err!|INVALID|not stored" OR NOT mtdc_err STREQUAL "")
  message(FATAL_ERROR "demo data: mons_demo.mtd does not compile (${rc}):\n${mtdc_out}${mtdc_err}")
endif()
file(MAKE_DIRECTORY ${OUT}/chr/mons_demo)
file(COPY ${demo}/src/mons_demo.mtd DESTINATION ${OUT}/chr/mons_demo)
run(${SABWRITE} ${demo}/src/mons_demo.sab.txt ${OUT}/text/mons_demo.sab)
# The wave-defence base's motion set, checked as the others (its model comes from the models tool).
require_crlf(${demo}/src/obj_kess03.mtd)
execute_process(COMMAND ${MTDC} --punc ${demo}/inc ${demo}/src/obj_kess03.mtd
                RESULT_VARIABLE rc OUTPUT_VARIABLE mtdc_out ERROR_VARIABLE mtdc_err)
if(NOT rc EQUAL 0 OR mtdc_out MATCHES "!Err!|INVALID|not stored" OR NOT mtdc_err STREQUAL "")
  message(FATAL_ERROR "demo data: obj_kess03.mtd does not compile (${rc}):\n${mtdc_out}${mtdc_err}")
endif()
file(MAKE_DIRECTORY ${OUT}/chr/obj/common)
file(COPY ${demo}/src/obj_kess03.mtd DESTINATION ${OUT}/chr/obj/common)
# The character, map-list and area-name tables.
run(${TBBC} ${demo}/text/status.csv ${OUT}/text/status.tbb)
# The items: a potion the camp can use, and the rows the main page looks for.
run(${TBBC} ${demo}/text/item.csv ${OUT}/text/item.tbb)
run(${TBBC} ${demo}/text/invtable.csv ${OUT}/text/invtable.tbb)
# One idle tip with its picture (visual/tips/tip_demo.itp).
run(${TBBC} --tips ${demo}/text/tips.csv ${OUT}/text/tips.tbb)
# The time-attack menu's one boss, the demo monster, with its pictures.
run(${TBBC} --timeattack ${demo}/text/timeatk.csv ${OUT}/text/timeatk.tbb)
# The notebook's diary and records (the camp menu's notes page).
# The wave-defence stage list the notes' records read, and its one stage's wave script.
run(${TBBC} ${demo}/text/intstage.csv ${OUT}/text/intstage.tbb)
run(${TBBC} ${demo}/text/intwave01.csv ${OUT}/text/intwave01.tbb)
# The supporters a wave-defence battle can call (the game context loads them at start).
run(${TBBC} ${demo}/text/npcparam.csv ${OUT}/text/npcparam.tbb)
run(${TBBC} ${demo}/text/diary.csv ${OUT}/text/diary.tbb)
run(${TBBC} ${demo}/text/record.csv ${OUT}/text/record.tbb)
# The gallery's entries, which a replayed gallery event's end steps through.
run(${TBBC} ${demo}/text/gallery.csv ${OUT}/text/gallery.tbb)
# The skills the members learn and set on their shortcuts, and the equipment table's entries:
# the camp menu's pictures of the members.
run(${TBBC} --skills ${demo}/text/skill.csv ${OUT}/text/skill.tbl)
run(${TBBC} --equip ${demo}/text/equip.csv ${OUT}/text/equip.tbb)
# The party table: the members' spawn records and the motion sets they bring.
run(${TBBC} --records ${demo}/text/pc.csv ${OUT}/text/pc.tbb)
run(${TBBC} ${demo}/text/minimap.csv ${OUT}/text/minimap.tbb)
run(${TBBC} ${demo}/text/mapname.csv ${OUT}/text/mapname.tbb)
# The map menu's page ranges and sub-areas.
run(${TBBC} ${demo}/text/maprange.csv ${OUT}/text/maprange.tbb)
run(${TBBC} ${demo}/text/mapssubainfo.csv ${OUT}/text/mapssubainfo.tbb)
# The map menu's seal regions: the share of the field's blocks explored, and whether it counts
# as visited.
run(${TBBC} --sealregions ${demo}/text/mapmmsr.csv ${OUT}/text/mapmmsr.dat)
# The lens-flare ghosts.
run(${TBBC} ${demo}/text/lensfl.csv ${OUT}/text/lensfl.tbb)
# The map tables and the random dungeon's parts that every game start loads: the demo has none
# of that content, so each holds the least its loader takes (the sources say what).
foreach(table mapmenu mapopen mapwarp mapcoop mapevent mapmstbl mapset maplctbl)
  run(${TBBC} --records ${demo}/text/${table}.csv ${OUT}/text/${table}.tbb)
endforeach()
run(${TBBC} --records ${demo}/text/mapainfo.csv ${OUT}/text/mapainfo.tlb)
run(${TBBC} ${demo}/text/randun_parts.csv ${OUT}/text/randun_parts.tbb)
# The shop and mixing tables the menus load at start: the village store and the herbalist.
run(${TBBC} --shops ${demo}/text/shops.csv ${demo}/text/mixitem.csv ${OUT}/text/shop9.tbb ${OUT}/text/mixitem9.tbb)
# The item table: what the village store sells and the herbalist makes, the potion the camp's
# items page uses and the notebook the new game gives.
run(${TBBC} ${demo}/text/item.csv ${OUT}/text/item.tbb)
run(${TBBC} --records ${demo}/text/randun_data.csv ${OUT}/text/randun_data.dat)
# The effect system's two shader programs, light and general. The devices know no effect
# program yet; both pairs are the model drawing's program without a palette (world, view and
# projection, colour multiplier and offset, fog; one texture), whose vertex has what an effect
# vertex has, so an effect draw with them is one the devices can make.
file(MAKE_DIRECTORY ${OUT}/pcshader/custom/pyrel)
foreach(set light general)
  file(COPY_FILE ${OUT}/pcshader/demo_mesh_v.shd ${OUT}/pcshader/custom/pyrel/${set}_vv.shd)
  file(COPY_FILE ${OUT}/pcshader/demo_tex_p.shd ${OUT}/pcshader/custom/pyrel/${set}_p.shd)
endforeach()
# The demo's effect files: the fountain and its spark picture.
file(MAKE_DIRECTORY ${OUT}/efx_ze9/tex)
run(${DEMO_EFFECTS} ${OUT})

# The sound tables: the sound-effect table is a script text read as written (with the file of
# its names); the voice, sound-environment and music tables are compiled.
file(COPY ${demo}/text/setbl.tbl ${demo}/text/sedef.tbl DESTINATION ${OUT}/text)
foreach(table voice soundefx bgmtbl bgmstate state)
  run(${TBBC} ${demo}/text/${table}.csv ${OUT}/text/${table}.tbb)
endforeach()
# The voice lines by situation (the battle's navigator and supporters) and the lengths of the
# voice lines that time them.
run(${VOWRITE} --scenes ${demo}/text/vo_scene.csv ${OUT}/text/vo_scene.tbb)
run(${VOWRITE} --lengths ${demo}/text/seinfo.csv ${OUT}/text/seinfo.dat)
# The rendered sounds, music and logo movie (tools/media/make_demo_media.sh makes them from
# their sources; the build only copies them).
set(media ${SOURCE}/tools/demo/media)
foreach(folder bgm se voice voice_en movie)
  file(GLOB files ${media}/${folder}/*.ogg ${media}/${folder}/*.opus ${media}/${folder}/*.webm)
  file(MAKE_DIRECTORY ${OUT}/${folder})
  file(COPY ${files} DESTINATION ${OUT}/${folder})
endforeach()

# The fish tables and the fishing-spot sign's motion set (its model comes from demo_models).
run(${FISHWRITE} ${demo}/src/fishing.txt ${OUT})
require_crlf(${demo}/src/mat6001.mtd)
execute_process(COMMAND ${MTDC} --punc ${demo}/inc ${demo}/src/mat6001.mtd
                RESULT_VARIABLE rc OUTPUT_VARIABLE mtdc_out ERROR_VARIABLE mtdc_err)
if(NOT rc EQUAL 0 OR mtdc_out MATCHES "!Err!|INVALID|not stored" OR NOT mtdc_err STREQUAL "")
  message(FATAL_ERROR "demo data: mat6001.mtd does not compile (${rc}):\n${mtdc_out}${mtdc_err}")
endif()
file(MAKE_DIRECTORY ${OUT}/chr/obj/material)
file(COPY ${demo}/src/mat6001.mtd DESTINATION ${OUT}/chr/obj/material)
