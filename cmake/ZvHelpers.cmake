# zv_message_path_layout(<compiled target> <linked target>): the functions
# listed in cmake/message-path.order (scripts/message-path-order.sh), those a
# message runs through, are placed side by side at the start of the linked
# target's code, in that order. A message then touches a few pages of code
# instead of dozens: with a hundred processes taking turns on one processor,
# every page a process touches after the others ran is a miss in the TLB.
# Needs lld (GNU ld of Debian 12 cannot order functions); without it, or with
# ZV_MESSAGE_PATH_LAYOUT=OFF, the code stays in the compiler's order.
option(ZV_MESSAGE_PATH_LAYOUT "Place the functions every message runs through side by side" ON)
set(ZV_MESSAGE_PATH_ORDER ${CMAKE_CURRENT_LIST_DIR}/message-path.order)
if(ZV_MESSAGE_PATH_LAYOUT)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" ZV_HAVE_LLD)
endif()
function(zv_message_path_layout compiled linked)
  if(NOT ZV_MESSAGE_PATH_LAYOUT OR NOT ZV_HAVE_LLD)
    return()
  endif()
  target_compile_options(${compiled} PRIVATE -ffunction-sections)
  target_link_options(${linked} PRIVATE -fuse-ld=lld
    -Wl,--symbol-ordering-file=${ZV_MESSAGE_PATH_ORDER} -Wl,--no-warn-symbol-ordering)
  set_property(TARGET ${linked} APPEND PROPERTY LINK_DEPENDS ${ZV_MESSAGE_PATH_ORDER})
endfunction()

# zv_library(NAME <target> [OUTPUT <file base name>] SOURCES ... [LINK ...]
#            [PRIVATE_LINK ...] [HIDDEN] [MESSAGE_PATH])
# Builds one shared library, installs it (see ZvPackaging.cmake) and the
# headers of its folder: its public API. Headers in internal/ folders are the
# library's own and are not installed.
#
# HIDDEN: the library exports only what its headers mark (the library's API
# macro, e.g. ZV_FBKIT_API). The sources are compiled once, with hidden
# visibility, into the object library <target>_objects, which further
# folders fill with target_sources(); the shared library and <target>_internal,
# a static library for the tests of internal classes, are both made of those
# objects. A program links either <target> or <target>_internal, never both
# (nor a library that links <target>): it would hold two copies of the
# library's globals.
#
# MESSAGE_PATH: for the libraries on the path of every message.
# - The library's calls to its own exported functions go straight to them,
#   as calls to hidden ones do, instead of through the PLT, and the compiler
#   may inline them; calls into other libraries jump through their GOT entry,
#   bound when the library is loaded, without a PLT stub. The price: a
#   program that brings its own definition of one of the library's functions
#   (LD_PRELOAD, or a definition of the same name) replaces it for the
#   program's calls only, never for the library's own.
# - Its functions that every message runs through sit side by side
#   (zv_message_path_layout).
function(zv_library)
  cmake_parse_arguments(ZV "HIDDEN;MESSAGE_PATH" "NAME;OUTPUT" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  if(ZV_HIDDEN)
    set(compiled ${ZV_NAME}_objects)
    add_library(${compiled} OBJECT ${ZV_SOURCES})
    set_target_properties(${compiled} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                                 VISIBILITY_INLINES_HIDDEN ON)
    add_library(${ZV_NAME} SHARED $<TARGET_OBJECTS:${compiled}>)
    # Archived only when a program links it.
    add_library(${ZV_NAME}_internal STATIC EXCLUDE_FROM_ALL $<TARGET_OBJECTS:${compiled}>)
    set(variants ${compiled} ${ZV_NAME} ${ZV_NAME}_internal)
  else()
    set(compiled ${ZV_NAME})
    add_library(${ZV_NAME} SHARED ${ZV_SOURCES})
    set(variants ${ZV_NAME})
  endif()
  if(ZV_WERROR)
    target_compile_options(${compiled} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Woverloaded-virtual>)
  endif()
  if(ZV_MESSAGE_PATH)
    target_compile_options(${compiled} PRIVATE -fno-semantic-interposition -fno-plt)
    target_link_options(${ZV_NAME} PRIVATE -Wl,-Bsymbolic-functions)
    zv_message_path_layout(${compiled} ${ZV_NAME})
  endif()
  if(ZV_OUTPUT)
    set_target_properties(${ZV_NAME} PROPERTIES OUTPUT_NAME ${ZV_OUTPUT})
  endif()
  foreach(variant ${variants})
    target_include_directories(${variant} PUBLIC
      $<BUILD_INTERFACE:${ZV_INCLUDE_ROOT}>
      $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zvunit>)
    if(ZV_LINK)
      target_link_libraries(${variant} PUBLIC ${ZV_LINK})
    endif()
    if(ZV_PRIVATE_LINK)
      target_link_libraries(${variant} PRIVATE ${ZV_PRIVATE_LINK})
    endif()
  endforeach()
  zv_install_library(${ZV_NAME})
  file(RELATIVE_PATH rel ${ZV_INCLUDE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zvunit/${rel} COMPONENT dev
          FILES_MATCHING PATTERN "*.h"
          PATTERN "tests" EXCLUDE PATTERN "bench" EXCLUDE PATTERN "fuzz" EXCLUDE
          PATTERN "internal" EXCLUDE)
endfunction()

# zv_note_internal_links(<program> <link items>): remembers the programs
# that link a library's static variant (<lib>_internal), for the check that
# none of them loads the shared library as well (fbkit_exports).
function(zv_note_internal_links program)
  foreach(item ${ARGN})
    if(item MATCHES "_internal$")
      set_property(GLOBAL APPEND PROPERTY ZV_PROGRAMS_OF_${item} ${program})
    endif()
  endforeach()
endfunction()

# zv_test(NAME <target> SOURCES ... LINK ... [LABELS ...])
# One GoogleTest binary; its cases are registered with CTest one by one.
function(zv_test)
  if(NOT ZV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ZV "" "NAME" "SOURCES;LINK;LABELS" ${ARGN})
  add_executable(${ZV_NAME} ${ZV_SOURCES})
  target_link_libraries(${ZV_NAME} PRIVATE ${ZV_LINK} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  zv_note_internal_links(${ZV_NAME} ${ZV_LINK})
  target_include_directories(${ZV_NAME} PRIVATE ${ZV_INCLUDE_ROOT})
  # A cross build lists the cases when CTest runs (under the emulator), not
  # after every link, so building does not wait on emulated test binaries.
  if(CMAKE_CROSSCOMPILING)
    set(discovery_mode PRE_TEST)
  else()
    set(discovery_mode POST_BUILD)
  endif()
  gtest_discover_tests(${ZV_NAME} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${discovery_mode}
                       PROPERTIES LABELS "${ZV_LABELS}")
  if("threaded" IN_LIST ZV_LABELS)
    # The ThreadSanitizer run builds only these targets.
    set_property(GLOBAL APPEND PROPERTY ZV_THREADED_TESTS ${ZV_NAME})
  endif()
endfunction()

# zv_bench(NAME <target> SOURCES ... LINK ...)
function(zv_bench)
  if(NOT ZV_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(ZV "" "NAME" "SOURCES;LINK" ${ARGN})
  add_executable(${ZV_NAME} ${ZV_SOURCES})
  target_link_libraries(${ZV_NAME} PRIVATE ${ZV_LINK} benchmark::benchmark Threads::Threads)
  zv_note_internal_links(${ZV_NAME} ${ZV_LINK})
  target_include_directories(${ZV_NAME} PRIVATE ${ZV_INCLUDE_ROOT})
endfunction()

# zv_fuzzer(NAME <target> SOURCES ... LINK ...)
# A libFuzzer target; built only with ZV_BUILD_FUZZ=ON and clang.
function(zv_fuzzer)
  if(NOT ZV_BUILD_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ZV "" "NAME" "SOURCES;LINK" ${ARGN})
  add_executable(${ZV_NAME} ${ZV_SOURCES})
  target_link_libraries(${ZV_NAME} PRIVATE ${ZV_LINK})
  target_link_options(${ZV_NAME} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${ZV_NAME} PRIVATE ${ZV_INCLUDE_ROOT})
  set_property(GLOBAL APPEND PROPERTY ZV_FUZZERS ${ZV_NAME})
endfunction()

# zv_add_companion_dirs(): adds the tests/, bench/ and fuzz/ folders beside
# the calling CMakeLists.txt, where they exist and are switched on.
macro(zv_add_companion_dirs)
  if(ZV_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
  if(ZV_BUILD_BENCH AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/bench/CMakeLists.txt)
    add_subdirectory(bench)
  endif()
  if(ZV_BUILD_FUZZ AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/CMakeLists.txt)
    add_subdirectory(fuzz)
  endif()
endmacro()
