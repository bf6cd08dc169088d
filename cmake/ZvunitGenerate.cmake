# zvunit_generate_fblock(<target> <description.xml>
#                        [FBLOCK] [PROXY] [OUTPUT_DIR <dir>] [SKELETON <executable>])
#
# Generates C++ code from an FBlock description (docs/fblock-description.md)
# with fbkit-gen and adds it to <target>: the FBlock side (FBLOCK), the
# controller proxy (PROXY), both when neither is named, and always the
# embedded description. The files are named after the description's file
# (climate.xml: climate_fblock.h, climate_proxy.h, climate_types.h,
# climate_description.h) and written to OUTPUT_DIR (default
# <current binary dir>/<stem>_generated), which becomes an include
# directory of <target>. They are made again whenever the description or
# fbkit-gen changes. SKELETON also builds <executable>, the runnable FBlock
# with stored values (it links zvunit::zvappsupport, the stop-signal runner).
#
# Works in this source tree (ZVUNIT_FBKIT_GEN_TARGET names the fbkit-gen
# target, which may be defined after the caller) and from the installed
# package, which sets ZVUNIT_FBKIT_GEN to the installed fbkit-gen.
function(zvunit_generate_fblock target description)
  cmake_parse_arguments(ARG "FBLOCK;PROXY" "OUTPUT_DIR;SKELETON" "" ${ARGN})
  if(NOT ARG_FBLOCK AND NOT ARG_PROXY)
    set(ARG_FBLOCK TRUE)
    set(ARG_PROXY TRUE)
  endif()
  get_filename_component(description "${description}" ABSOLUTE)
  get_filename_component(stem "${description}" NAME_WE)
  string(MAKE_C_IDENTIFIER "${stem}" stem)
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${CMAKE_CURRENT_BINARY_DIR}/${stem}_generated")
  endif()
  if(ZVUNIT_FBKIT_GEN_TARGET)
    set(generator ${ZVUNIT_FBKIT_GEN_TARGET})
  elseif(ZVUNIT_FBKIT_GEN)
    set(generator "${ZVUNIT_FBKIT_GEN}")
  else()
    message(FATAL_ERROR "zvunit_generate_fblock: fbkit-gen not found (install the zvunit tools)")
  endif()

  set(base "${ARG_OUTPUT_DIR}/${stem}")
  set(outputs ${base}_types.h ${base}_fblock.h ${base}_fblock.cpp ${base}_proxy.h ${base}_proxy.cpp
              ${base}_skeleton.cpp ${base}_description.h ${base}_description.cpp)
  # The generator leaves unchanged files alone, so only what changed is
  # compiled again.
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ARG_OUTPUT_DIR}"
    COMMAND ${generator} "${description}" --out "${ARG_OUTPUT_DIR}" --stem ${stem}
    DEPENDS "${description}" ${generator}
    COMMENT "fbkit-gen ${description}"
    VERBATIM)

  set(sources ${base}_description.cpp)
  if(ARG_FBLOCK)
    list(APPEND sources ${base}_fblock.cpp)
  endif()
  if(ARG_PROXY)
    list(APPEND sources ${base}_proxy.cpp)
  endif()
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} PUBLIC "${ARG_OUTPUT_DIR}")
  target_link_libraries(${target} PUBLIC zvunit::fbkit)

  if(ARG_SKELETON)
    add_executable(${ARG_SKELETON} ${base}_skeleton.cpp ${base}_fblock.cpp)
    target_include_directories(${ARG_SKELETON} PRIVATE "${ARG_OUTPUT_DIR}")
    target_link_libraries(${ARG_SKELETON} PRIVATE zvunit::fbkit zvunit::zvappsupport)
  endif()
endfunction()
