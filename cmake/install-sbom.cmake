# Writes the bill of materials (SPDX 2.3, JSON) of the installed exes, run by the install step
# after the exes are in place and signed, so that its checksums are those of the shipped bytes:
#   cmake -DORVAN_SBOM_TEMPLATE=<configured template> -DORVAN_SBOM_DIR=<install folder>
#         -DORVAN_SBOM_EXE_NAME=<exe name without .exe> -P install-sbom.cmake
# The versions were filled in at configure time from the tools and sources the build uses. The
# creation time is SOURCE_DATE_EPOCH's when the environment sets it (string(TIMESTAMP) reads it),
# so that a package made twice holds the same bytes.
foreach(_var ORVAN_SBOM_TEMPLATE ORVAN_SBOM_DIR ORVAN_SBOM_EXE_NAME)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "install-sbom.cmake: ${_var} is not set")
  endif()
endforeach()
file(READ "${ORVAN_SBOM_TEMPLATE}" _sbom)
string(TIMESTAMP _created "%Y-%m-%dT%H:%M:%SZ" UTC)
string(REPLACE "%CREATED%" "${_created}" _sbom "${_sbom}")
foreach(_exe WINDOWED CONSOLE)
  if(_exe STREQUAL "WINDOWED")
    set(_file "${ORVAN_SBOM_DIR}/${ORVAN_SBOM_EXE_NAME}.exe")
  else()
    set(_file "${ORVAN_SBOM_DIR}/${ORVAN_SBOM_EXE_NAME}c.exe")
  endif()
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "install-sbom.cmake: no exe at ${_file}")
  endif()
  foreach(_algorithm SHA1 SHA256)
    file(${_algorithm} "${_file}" _sum)
    string(REPLACE "%${_exe}_${_algorithm}%" "${_sum}" _sbom "${_sbom}")
  endforeach()
endforeach()
set(_out "${ORVAN_SBOM_DIR}/${ORVAN_SBOM_EXE_NAME}.spdx.json")
file(WRITE "${_out}" "${_sbom}")
message(STATUS "Bill of materials: ${_out}")
