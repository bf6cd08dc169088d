# How the libraries and tools are installed and packaged: versioned shared
# objects, the CMake package "zvunit", one pkg-config file per library and the
# Debian packages (CPack). zv_library() calls zv_install_library(); the top
# level calls zv_install_packaging() once every library is known.
#
# Install components, which are also the Debian packages:
#   runtime  libzvunit0      the shared objects (libfbkit.so.0.1.0 and libfbkit.so.0)
#   dev      libzvunit-dev   headers, libfbkit.so, CMake package, pkg-config files
#   tools    zvunit-tools    mostcall, mostsim, zvtrace, fsnctl, pxm, mtrace_reader,
#                            their man pages, bash completion for mostcall and
#                            mostsim, the Wireshark dissector of mostsim's captures

include(CMakePackageConfigHelpers)

set(ZV_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zvunit)
set(ZV_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# zv_install_library(<target>): SONAME and version links from the project
# version, installed into the export set "zvunit" as zvunit::<target>.
function(zv_install_library target)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}
    # Installed into a prefix of their own (a test, a relocated tree) the
    # libraries still find each other.
    INSTALL_RPATH "$ORIGIN")
  # The same name inside this tree as for users of the installed package.
  add_library(zvunit::${target} ALIAS ${target})
  install(TARGETS ${target} EXPORT zvunit
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)
  set_property(GLOBAL APPEND PROPERTY ZV_INSTALLED_LIBRARIES ${target})
endfunction()

# zv_version_script(<target> <map file>): the library exports only what the
# linker version script names (for libraries with a C interface).
function(zv_version_script target map)
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# zv_install_tool(<target>... [DESCRIPTION <text>] [MAN_PAGE <file>]): a
# command-line tool of the tools package, with its man page under
# share/man/man1: generated from the tool's --help and --version by help2man
# (Debian; DESCRIPTION is the page's one-line NAME), or the given file. Without
# help2man, or when cross-compiling (the tool cannot run here), the page is
# left out and configure says so.
find_program(ZV_HELP2MAN help2man)
function(zv_install_tool)
  cmake_parse_arguments(ZV "" "MAN_PAGE;DESCRIPTION" "" ${ARGN})
  set(name_option)
  if(ZV_DESCRIPTION)
    set(name_option "--name=${ZV_DESCRIPTION}")
  endif()
  foreach(target ${ZV_UNPARSED_ARGUMENTS})
    file(RELATIVE_PATH to_lib ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
         ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_lib}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    set(man_dir ${CMAKE_INSTALL_MANDIR}/man1)
    if(ZV_MAN_PAGE)
      install(FILES ${ZV_MAN_PAGE} DESTINATION ${man_dir} RENAME ${target}.1 COMPONENT tools)
    elseif(ZV_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
      set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
      add_custom_command(OUTPUT ${page}
        COMMAND ${ZV_HELP2MAN} --no-info --no-discard-stderr ${name_option} --output=${page}
                $<TARGET_FILE:${target}>
        VERBATIM
        DEPENDS ${target}
        COMMENT "man page of ${target} from its --help")
      add_custom_target(${target}_man ALL DEPENDS ${page})
      install(FILES ${page} DESTINATION ${man_dir} COMPONENT tools)
    else()
      message(STATUS "${target}: no man page (help2man missing or cross-compiling)")
    endif()
  endforeach()
endfunction()

# The pkg-config lines of one link item of a library: another of our
# libraries becomes a Requires, the outside libraries their own pkg-config
# names or flags. Private items matter only for static linking.
function(_zv_pkgconfig_item item ours requires_var libs_var)
  set(requires "${${requires_var}}")
  set(libs "${${libs_var}}")
  if(item IN_LIST ours)
    list(APPEND requires ${item})
  elseif(item STREQUAL "Threads::Threads")
    list(APPEND libs -pthread)
  elseif(item STREQUAL "PNG::PNG")
    list(APPEND requires libpng)
  elseif(item STREQUAL "ZLIB::ZLIB")
    list(APPEND requires zlib)
  elseif(TARGET ${item} OR item MATCHES "^\\$<")
    # Static helpers and objects are inside the shared object already.
  elseif(item MATCHES "^-")
    list(APPEND libs ${item})
  else()
    list(APPEND libs -l${item})
  endif()
  set(${requires_var} "${requires}" PARENT_SCOPE)
  set(${libs_var} "${libs}" PARENT_SCOPE)
endfunction()

# pkg-config descriptions of the deliverables; the platform libraries get a
# generic one.
set(_zv_description_fbkit "MOST network: FBlocks, controllers and the MOST server interface")
set(_zv_description_qrvscope "middleware trace filters, interface statistics and trace records")
set(_zv_description_sockweave "TCP sockets and an event loop for descriptors and timers")
set(_zv_description_framesentry "watchdog of video surfaces with PNG screenshots of frozen frames")
set(_zv_description_imgshare "one process's window shown in another through shared memory")
set(_zv_description_frametap "capture API that traces every call and forwards it to the real library")
set(_zv_description_memgauge "RAM and CPU idle monitor plug-in of the resource-monitor host")
set(_zv_description_guardheap "malloc replacement with a guard page beside each large block")

function(_zv_write_pkgconfig target ours)
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  get_target_property(all ${target} LINK_LIBRARIES)
  if(NOT public)
    set(public "")
  endif()
  if(NOT all)
    set(all "")
  endif()
  set(requires "")
  set(libs "")
  set(requires_private "")
  set(libs_private "")
  foreach(item ${all})
    if(item IN_LIST public)
      _zv_pkgconfig_item("${item}" "${ours}" requires libs)
    else()
      _zv_pkgconfig_item("${item}" "${ours}" requires_private libs_private)
    endif()
  endforeach()
  foreach(list_var requires libs requires_private libs_private)
    list(REMOVE_DUPLICATES ${list_var})
    string(REPLACE ";" " " ${list_var} "${${list_var}}")
  endforeach()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  # The prefix is found from the file's own place, so that a tree installed
  # with --prefix or DESTDIR elsewhere works unchanged.
  file(RELATIVE_PATH to_prefix ${CMAKE_INSTALL_PREFIX}/${ZV_PKGCONFIG_DIR} ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
  set(text "prefix=\${pcfiledir}/${to_prefix}\n")
  string(APPEND text "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n")
  string(APPEND text "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n\n")
  string(APPEND text "Name: ${target}\n")
  if(DEFINED _zv_description_${target})
    set(description "${_zv_description_${target}}")
  else()
    set(description "zvunit platform library ${target}")
  endif()
  string(APPEND text "Description: ${description}\n")
  string(APPEND text "Version: ${PROJECT_VERSION}\n")
  if(requires)
    string(APPEND text "Requires: ${requires}\n")
  endif()
  if(requires_private)
    string(APPEND text "Requires.private: ${requires_private}\n")
  endif()
  string(APPEND text "Cflags: -I\${includedir}/zvunit\n")
  string(APPEND text "Libs: -L\${libdir} -l${output_name}")
  if(libs)
    string(APPEND text " ${libs}")
  endif()
  string(APPEND text "\n")
  if(libs_private)
    string(APPEND text "Libs.private: ${libs_private}\n")
  endif()
  set(file ${CMAKE_BINARY_DIR}/pkgconfig/${target}.pc)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
  install(FILES ${file} DESTINATION ${ZV_PKGCONFIG_DIR} COMPONENT dev)
endfunction()

function(_zv_configure_cpack libraries)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME zvunit)
  set(CPACK_PACKAGE_VENDOR "zvunit")
  set(CPACK_PACKAGE_CONTACT "zvunit developers <zvunit@localhost>")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_COMPONENTS_ALL runtime dev tools)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # dpkg-shlibdeps finds our own libraries among the packaged files.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # The tools need the libraries of the runtime package; dpkg-shlibdeps finds
  # them in the build tree, the dependency comes from the component's.
  set(private_dirs "")
  foreach(target ${libraries})
    get_target_property(dir ${target} BINARY_DIR)
    list(APPEND private_dirs ${dir})
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${private_dirs})

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libzvunit${PROJECT_VERSION_MAJOR})
  # The first line of each description is the package's summary.
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "libraries of an in-vehicle unit\nThe shared libraries fbkit, qrvscope, sockweave, framesentry, imgshare,\nframetap, memgauge and guardheap with the platform libraries they need,\nzvappsupport (an application's runner and argument checks) and fbkit_testing\n(the fake MOST client port for applications' tests).")
  set(CPACK_DEBIAN_DEV_PACKAGE_NAME libzvunit-dev)
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_DEV_DEPENDS runtime)
  set(CPACK_DEBIAN_DEV_DESCRIPTION
      "development files of the zvunit libraries\nHeaders, the CMake package zvunit and pkg-config files.")
  set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libpng-dev, zlib1g-dev")
  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zvunit-tools)
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
  set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION
      "tools of the zvunit libraries\nmostsim (a simulated MOST server with a monitor mode), mostcall, zvtrace, fsnctl, pxm and fbkit-gen.")
  include(CPack)
endfunction()

# zv_install_packaging(): after every library: the export set, the CMake
# package files, the pkg-config files and the Debian packages.
# A static or interface helper of this tree linked PUBLIC into a library is
# part of the build only: its code is inside the shared object, its headers
# are installed with the library's folder. Marking it so keeps it out of the
# exported interface, which could not name it.
function(_zv_keep_helpers_in_build target libraries)
  get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT items)
    return()
  endif()
  set(changed FALSE)
  set(result "")
  foreach(item ${items})
    if(TARGET ${item} AND NOT item IN_LIST libraries)
      get_target_property(imported ${item} IMPORTED)
      if(NOT imported)
        set(item "$<BUILD_INTERFACE:${item}>")
        set(changed TRUE)
      endif()
    endif()
    list(APPEND result "${item}")
  endforeach()
  if(changed)
    set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES "${result}")
  endif()
endfunction()

# The outside packages (found by find_package) that target needs through
# its interface: its own and those of our libraries it links publicly.
function(_zv_outside_packages target libraries out_var)
  set(result "")
  get_target_property(items ${target} INTERFACE_LINK_LIBRARIES)
  if(items)
    foreach(item ${items})
      if(item STREQUAL "PNG::PNG")
        list(APPEND result PNG)
      elseif(item STREQUAL "ZLIB::ZLIB")
        list(APPEND result ZLIB)
      elseif(item IN_LIST libraries)
        _zv_outside_packages(${item} "${libraries}" inner)
        list(APPEND result ${inner})
      endif()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES result)
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

function(zv_install_packaging)
  get_property(libraries GLOBAL PROPERTY ZV_INSTALLED_LIBRARIES)
  foreach(target ${libraries})
    _zv_keep_helpers_in_build(${target} "${libraries}")
  endforeach()
  # What the package file looks up for each component (library).
  set(ZV_PACKAGE_DEPENDENCIES "set(_zvunit_libraries \"${libraries}\")\n")
  foreach(target ${libraries})
    _zv_outside_packages(${target} "${libraries}" packages)
    string(APPEND ZV_PACKAGE_DEPENDENCIES "set(_zvunit_packages_${target} \"${packages}\")\n")
  endforeach()
  install(EXPORT zvunit NAMESPACE zvunit:: FILE zvunitTargets.cmake
          DESTINATION ${ZV_CMAKE_PACKAGE_DIR} COMPONENT dev)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zvunitConfig.cmake.in
    ${CMAKE_BINARY_DIR}/cmake/zvunitConfig.cmake
    INSTALL_DESTINATION ${ZV_CMAKE_PACKAGE_DIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/zvunitConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/cmake/zvunitConfig.cmake
                ${CMAKE_BINARY_DIR}/cmake/zvunitConfigVersion.cmake
                ${PROJECT_SOURCE_DIR}/cmake/ZvunitGenerate.cmake
          DESTINATION ${ZV_CMAKE_PACKAGE_DIR} COMPONENT dev)
  install(FILES ${ZV_GENERATED_INCLUDE_DIR}/zvunit_version.h
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zvunit COMPONENT dev)
  foreach(target ${libraries})
    _zv_write_pkgconfig(${target} "${libraries}")
  endforeach()
  _zv_configure_cpack("${libraries}")
endfunction()
