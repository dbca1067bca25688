# libyaml, found as a package first and built from source second.
#
# A package is what a Windows developer with vcpkg (yamlConfig.cmake) or MSYS2 / a Linux
# distribution (pkg-config yaml-0.1) already has. Without one, the library is compiled from an
# unpacked libyaml source tree with this project's toolchain: ORVAN_YAML_SOURCE_DIR, by default
# the tree that scripts/setup unpacks into .cache/libyaml. ORVAN_YAML_FROM_SOURCE forces the
# source build (the Windows cross build and the instrumented fuzzing build want it).
#
# Sets ORVAN_YAML_VERSION_USED and ORVAN_YAML_ORIGIN (and, for a source build,
# ORVAN_YAML_LICENSE_FILE and ORVAN_YAML_DEBIAN_VERSION when known) for the bill of materials.
option(ORVAN_YAML_FROM_SOURCE "Build libyaml from ORVAN_YAML_SOURCE_DIR even if a package exists" OFF)
set(ORVAN_YAML_SOURCE_DIR "${PROJECT_SOURCE_DIR}/.cache/libyaml/src" CACHE PATH
    "Unpacked libyaml source tree used when no package is found")
set(ORVAN_YAML_LICENSE_FILE "" CACHE FILEPATH
    "libyaml's licence file, reproduced in the third-party notices (a source build finds the tree's)")

set(_yaml_found FALSE)
if(NOT ORVAN_YAML_FROM_SOURCE)
  find_package(yaml CONFIG QUIET)
  if(TARGET yaml)
    add_library(orvan::yaml ALIAS yaml)
    set(_yaml_found TRUE)
    set(ORVAN_YAML_VERSION_USED "${yaml_VERSION}")
    set(ORVAN_YAML_ORIGIN "the CMake package at ${yaml_DIR}")
    message(STATUS "libyaml: CMake package")
  else()
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(ORVAN_YAML QUIET IMPORTED_TARGET yaml-0.1)
      if(ORVAN_YAML_FOUND)
        # A static launcher needs the archive, not the shared object.
        find_library(ORVAN_YAML_STATIC NAMES libyaml.a HINTS ${ORVAN_YAML_LIBRARY_DIRS})
        if(ORVAN_YAML_STATIC AND ORVAN_STATIC)
          add_library(orvan_yaml_pkg STATIC IMPORTED)
          set_target_properties(orvan_yaml_pkg PROPERTIES
              IMPORTED_LOCATION ${ORVAN_YAML_STATIC}
              INTERFACE_INCLUDE_DIRECTORIES "${ORVAN_YAML_INCLUDE_DIRS}")
          add_library(orvan::yaml ALIAS orvan_yaml_pkg)
        else()
          add_library(orvan::yaml ALIAS PkgConfig::ORVAN_YAML)
        endif()
        set(_yaml_found TRUE)
        set(ORVAN_YAML_VERSION_USED "${ORVAN_YAML_VERSION}")
        set(ORVAN_YAML_ORIGIN "the pkg-config package yaml-0.1")
        message(STATUS "libyaml: pkg-config yaml-0.1 ${ORVAN_YAML_VERSION}")
      endif()
    endif()
  endif()
endif()

if(NOT _yaml_found)
  set(_src "${ORVAN_YAML_SOURCE_DIR}")
  if(NOT EXISTS "${_src}/src/parser.c" OR NOT EXISTS "${_src}/include/yaml.h")
    message(FATAL_ERROR
        "libyaml was not found as a package and no source tree is at ${_src}.\n"
        "Run scripts/setup (it unpacks Debian's libyaml source package there), or set "
        "ORVAN_YAML_SOURCE_DIR to an unpacked libyaml source tree.")
  endif()
  file(STRINGS "${_src}/CMakeLists.txt" _ver REGEX "set \\(YAML_VERSION_(MAJOR|MINOR|PATCH) ")
  foreach(_part MAJOR MINOR PATCH)
    string(REGEX MATCH "YAML_VERSION_${_part} ([0-9]+)" _m "${_ver}")
    set(_v_${_part} ${CMAKE_MATCH_1})
  endforeach()
  add_library(orvan_yaml STATIC
      ${_src}/src/api.c ${_src}/src/dumper.c ${_src}/src/emitter.c ${_src}/src/loader.c
      ${_src}/src/parser.c ${_src}/src/reader.c ${_src}/src/scanner.c ${_src}/src/writer.c)
  target_include_directories(orvan_yaml SYSTEM PUBLIC ${_src}/include)
  target_compile_definitions(orvan_yaml
      PUBLIC YAML_DECLARE_STATIC
      PRIVATE YAML_VERSION_MAJOR=${_v_MAJOR} YAML_VERSION_MINOR=${_v_MINOR}
              YAML_VERSION_PATCH=${_v_PATCH}
              YAML_VERSION_STRING="${_v_MAJOR}.${_v_MINOR}.${_v_PATCH}")
  # Third-party code: keep the project's warnings-as-errors away from it.
  target_compile_options(orvan_yaml PRIVATE -w)
  add_library(orvan::yaml ALIAS orvan_yaml)
  # What the bill of materials and the notices name: the version compiled, and the source tree's
  # own licence file and Debian packaging when it has them.
  set(ORVAN_YAML_VERSION_USED "${_v_MAJOR}.${_v_MINOR}.${_v_PATCH}")
  set(ORVAN_YAML_ORIGIN "compiled from the source tree ${_src}")
  if(ORVAN_YAML_LICENSE_FILE STREQUAL "")
    set(ORVAN_YAML_LICENSE_FILE "${_src}/License")
  endif()
  if(EXISTS "${_src}/debian/changelog")
    file(STRINGS "${_src}/debian/changelog" _changelog LIMIT_COUNT 1)
    if(_changelog MATCHES "^libyaml \\(([^)]+)\\)")
      set(ORVAN_YAML_DEBIAN_VERSION "${CMAKE_MATCH_1}")
      set(ORVAN_YAML_ORIGIN "compiled from Debian's source package libyaml ${CMAKE_MATCH_1}")
    endif()
  endif()
  message(STATUS "libyaml: built from source ${_src} (${_v_MAJOR}.${_v_MINOR}.${_v_PATCH})")
endif()
