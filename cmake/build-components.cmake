# What the Windows exes are built from, as this build finds it: the versions and, where the build
# machine has dpkg, the Debian packages of libyaml, the mingw-w64 runtime, GCC's runtime and the
# compiler. The bill of materials (cmake/sbom.cmake) and the third-party notices
# (installers/resources/THIRD-PARTY-NOTICES.txt.in) are filled in from these, so that neither
# names a version by hand that another Debian release would make wrong.
#
# orvan_build_components() sets, in the caller's scope, ORVAN_PART_<PART>_VERSION (the upstream
# version) and, for a part that a Debian package supplied, ORVAN_PART_<PART>_DEB (the binary
# package's name), ORVAN_PART_<PART>_DEB_VERSION and ORVAN_PART_<PART>_DEB_ARCH, for the parts
# YAML, MINGW (the runtime: crt2.o and the import libraries), LIBGCC (libgcc.a, crtbegin.o,
# crtend.o), LIBSTDCXX (libstdc++.a) and COMPILER. libyaml compiled from Debian's source package
# has ORVAN_PART_YAML_DEB "libyaml" with the architecture "source".

# The Debian package that installed FILE: prefix_DEB, prefix_DEB_VERSION, prefix_DEB_ARCH, all
# empty when there is no dpkg or no package owns the file.
function(orvan_debian_owner prefix file)
  set(${prefix}_DEB "" PARENT_SCOPE)
  set(${prefix}_DEB_VERSION "" PARENT_SCOPE)
  set(${prefix}_DEB_ARCH "" PARENT_SCOPE)
  find_program(_dpkg_query dpkg-query NO_CACHE)
  if(NOT _dpkg_query OR NOT EXISTS "${file}")
    return()
  endif()
  file(REAL_PATH "${file}" _real)
  execute_process(COMMAND "${_dpkg_query}" -S "${_real}" OUTPUT_VARIABLE _owner ERROR_QUIET
                  RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0 OR NOT _owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
    return()
  endif()
  set(_name "${CMAKE_MATCH_1}")
  execute_process(COMMAND "${_dpkg_query}" -W "-f=\${Version}\n\${Architecture}" "${_name}"
                  OUTPUT_VARIABLE _facts ERROR_QUIET RESULT_VARIABLE _rc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _rc EQUAL 0 OR NOT _facts MATCHES "^([^\n]+)\n([^\n]+)$")
    return()
  endif()
  set(${prefix}_DEB "${_name}" PARENT_SCOPE)
  set(${prefix}_DEB_VERSION "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${prefix}_DEB_ARCH "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# The mingw-w64 version from the runtime's headers, as the compiler sees them.
function(orvan_mingw_version out_var)
  set(_version "NOASSERTION")
  find_file(_mingw_mac _mingw_mac.h PATH_SUFFIXES include NO_CACHE)
  if(_mingw_mac)
    file(STRINGS "${_mingw_mac}" _lines REGEX "#define __MINGW64_VERSION_(MAJOR|MINOR|BUGFIX) ")
    foreach(_part MAJOR MINOR BUGFIX)
      string(REGEX MATCH "__MINGW64_VERSION_${_part} ([0-9]+)" _m "${_lines}")
      set(_${_part} "${CMAKE_MATCH_1}")
    endforeach()
    if(NOT _MAJOR STREQUAL "")
      set(_version "${_MAJOR}.${_MINOR}.${_BUGFIX}")
    endif()
  endif()
  set(${out_var} "${_version}" PARENT_SCOPE)
endfunction()

# The file that the compiler links for NAME (crt2.o, libgcc.a, ...), or "" if it has none.
function(_orvan_compiler_file out name)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" "-print-file-name=${name}"
                  OUTPUT_VARIABLE _path ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
    set(_path "")
  endif()
  set(${out} "${_path}" PARENT_SCOPE)
endfunction()

macro(orvan_build_components)
  # libyaml: the version compiled (cmake/yaml.cmake), and Debian's source package when the tree
  # is one.
  set(ORVAN_PART_YAML_VERSION "${ORVAN_YAML_VERSION_USED}")
  set(ORVAN_PART_YAML_DEB "")
  set(ORVAN_PART_YAML_DEB_VERSION "")
  set(ORVAN_PART_YAML_DEB_ARCH "")
  if(ORVAN_YAML_DEBIAN_VERSION)
    set(ORVAN_PART_YAML_DEB "libyaml")
    set(ORVAN_PART_YAML_DEB_VERSION "${ORVAN_YAML_DEBIAN_VERSION}")
    set(ORVAN_PART_YAML_DEB_ARCH "source")
  endif()

  orvan_mingw_version(ORVAN_PART_MINGW_VERSION)
  _orvan_compiler_file(_orvan_file crt2.o)
  orvan_debian_owner(ORVAN_PART_MINGW "${_orvan_file}")
  _orvan_compiler_file(_orvan_file libgcc.a)
  orvan_debian_owner(ORVAN_PART_LIBGCC "${_orvan_file}")
  _orvan_compiler_file(_orvan_file libstdc++.a)
  orvan_debian_owner(ORVAN_PART_LIBSTDCXX "${_orvan_file}")
  orvan_debian_owner(ORVAN_PART_COMPILER "${CMAKE_CXX_COMPILER}")

  # GCC's version: Debian's mingw-w64 GCC reports only its major version (12.0.0); the upstream
  # part of its package's version is the release it was built from.
  set(ORVAN_PART_COMPILER_VERSION "${CMAKE_CXX_COMPILER_VERSION}")
  if(ORVAN_PART_COMPILER_DEB_VERSION MATCHES "^([0-9]+:)?([0-9][0-9.]*[0-9])")
    set(ORVAN_PART_COMPILER_VERSION "${CMAKE_MATCH_2}")
  endif()
  set(ORVAN_PART_LIBGCC_VERSION "${ORVAN_PART_COMPILER_VERSION}")
  set(ORVAN_PART_LIBSTDCXX_VERSION "${ORVAN_PART_COMPILER_VERSION}")
endmacro()
