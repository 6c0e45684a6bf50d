include(${CMAKE_CURRENT_LIST_DIR}/areas.cmake)

# velmarch_area(NAME SOURCES... [DEPS area...] [LIBS lib...])
# One static library per area, named velmarch_<NAME>, with src/ on its include path. The area
# must have its row in cmake/areas.cmake, and every area in DEPS must be one the row allows.
function(velmarch_area name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  if(NOT name IN_LIST VELMARCH_AREAS)
    message(FATAL_ERROR "area '${name}' has no row in cmake/areas.cmake")
  endif()
  foreach(dep IN LISTS A_DEPS)
    if(NOT dep IN_LIST VELMARCH_AREA_USES_${name})
      message(FATAL_ERROR "area '${name}' may not depend on '${dep}' (cmake/areas.cmake allows: "
                          "${VELMARCH_AREA_USES_${name}})")
    endif()
  endforeach()
  add_library(velmarch_${name} STATIC ${A_SOURCES})
  target_include_directories(velmarch_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS A_DEPS)
    target_link_libraries(velmarch_${name} PUBLIC velmarch_${dep})
  endforeach()
  if(A_LIBS)
    target_link_libraries(velmarch_${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# velmarch_test(AREA SOURCES... [SUPPORT lib...] [LIBS lib...])
# One GoogleTest binary per area, test_<AREA>, registered with CTest. It links the test support
# of its layer (hal; libmisc and platform; render and above) and the SUPPORT libraries named.
function(velmarch_test area)
  cmake_parse_arguments(T "" "" "SOURCES;SUPPORT;LIBS" ${ARGN})
  if(area STREQUAL "hal")
    set(support velmarch_support_hal)
  elseif(area STREQUAL "libmisc" OR area STREQUAL "platform")
    set(support velmarch_support_libmisc)
  else()
    set(support velmarch_support_render)
  endif()
  add_executable(test_${area} ${T_SOURCES})
  target_link_libraries(test_${area} PRIVATE velmarch_${area} ${support} ${T_SUPPORT}
                        ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${area} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # GoogleTest and the standard headers every test uses, parsed once per binary (clang: the CI
  # compiler; GCC 12 reports false array bounds in inlined strings through the precompiled form).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_precompile_headers(test_${area} PRIVATE <gtest/gtest.h> <cstdint> <cstring> <string> <vector>)
  endif()
  # Tests index key tables by character literals ('A') and pass formats through helpers.
  target_compile_options(test_${area} PRIVATE $<$<CXX_COMPILER_ID:Clang>:-Wno-char-subscripts -Wno-format-security>)
  # Tests may read the demo data folder as a known-good data root.
  if(TARGET demo_data)
    add_dependencies(test_${area} demo_data)
  endif()
  # The boot area's whole-program runs draw every frame of a game in software: under the
  # sanitizers they take several minutes.
  set(timeout 300)
  if(area STREQUAL "boot")
    set(timeout 1500)
  endif()
  # Settings come from the build's settings home, never from the user's own folder.
  gtest_discover_tests(test_${area} DISCOVERY_MODE PRE_TEST
                       PROPERTIES LABELS ${area} TIMEOUT ${timeout} ENVIRONMENT "XDG_DATA_HOME=${VELMARCH_SETTINGS_HOME}")
endfunction()
