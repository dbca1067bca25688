# Writes the bill of materials (SPDX 2.3, JSON) of the installed files, run by the install step
# after everything else is in place and the exes are signed, so that its checksums are those of
# the shipped bytes:
#   set(ORVAN_SBOM_TEMPLATE <configured template>)
#   set(ORVAN_SBOM_EXE_NAME <exe name without .exe>)
#   set(ORVAN_SBOM_FILES <every installed file but the bill itself, relative to the prefix>)
#   include(install-sbom.cmake)
# The versions were filled in at configure time from the tools and sources the build uses. The
# shipped package has its files analysed: each file with its checksums, and the package's
# verification code over them (SPDX 2.3 section 7.9: the SHA-1 of the files' sorted, joined
# SHA-1 values, the bill of materials itself excluded). The creation time is
# SOURCE_DATE_EPOCH's when the environment sets it (string(TIMESTAMP) reads it), so that a
# package made twice holds the same bytes.
include("${CMAKE_CURRENT_LIST_DIR}/install-path.cmake")

foreach(_var ORVAN_SBOM_TEMPLATE ORVAN_SBOM_EXE_NAME ORVAN_SBOM_FILES)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "install-sbom.cmake: ${_var} is not set")
  endif()
endforeach()
orvan_installed_path(_dir "${CMAKE_INSTALL_PREFIX}")

set(_exe_licence
    "MIT AND ZPL-2.1 AND LicenseRef-mingw-w64-public-domain AND GPL-3.0-or-later WITH GCC-exception-3.1")
set(_files "")
set(_has_files "")
set(_relationships "")
set(_sha1s "")
foreach(_name IN LISTS ORVAN_SBOM_FILES)
  set(_path "${_dir}/${_name}")
  if(NOT EXISTS "${_path}")
    message(FATAL_ERROR "install-sbom.cmake: no installed file at ${_path}")
  endif()
  if(_name STREQUAL "${ORVAN_SBOM_EXE_NAME}.exe")
    set(_id "SPDXRef-File-windowed")
  elseif(_name STREQUAL "${ORVAN_SBOM_EXE_NAME}c.exe")
    set(_id "SPDXRef-File-console")
  else()
    string(REGEX REPLACE "[^A-Za-z0-9.]" "-" _id "SPDXRef-File-${_name}")
  endif()
  if(_name MATCHES "\\.exe$")
    set(_type "BINARY")
    set(_licence "${_exe_licence}")
    foreach(_package libyaml mingw-w64-runtime gcc-runtime)
      string(APPEND _relationships "    {\"spdxElementId\": \"${_id}\", \"relationshipType\": \"STATIC_LINK\", \"relatedSpdxElement\": \"SPDXRef-Package-${_package}\"},\n")
    endforeach()
    string(APPEND _relationships "    {\"spdxElementId\": \"${_id}\", \"relationshipType\": \"GENERATED_FROM\", \"relatedSpdxElement\": \"SPDXRef-Package-launcher\"},\n")
  elseif(_name STREQUAL "README.txt")
    set(_type "DOCUMENTATION")
    set(_licence "MIT")
  elseif(_name MATCHES "\\.yaml$")
    set(_type "TEXT")
    set(_licence "MIT")
  else()
    set(_type "TEXT")
    set(_licence "NOASSERTION")
  endif()
  file(SHA1 "${_path}" _sha1)
  file(SHA256 "${_path}" _sha256)
  list(APPEND _sha1s "${_sha1}")
  if(NOT _files STREQUAL "")
    string(APPEND _files ",\n")
    string(APPEND _has_files ", ")
  endif()
  string(APPEND _files "    {
      \"fileName\": \"./${_name}\",
      \"SPDXID\": \"${_id}\",
      \"fileTypes\": [\"${_type}\"],
      \"checksums\": [
        {\"algorithm\": \"SHA1\", \"checksumValue\": \"${_sha1}\"},
        {\"algorithm\": \"SHA256\", \"checksumValue\": \"${_sha256}\"}
      ],
      \"licenseConcluded\": \"${_licence}\",
      \"copyrightText\": \"NOASSERTION\"
    }")
  string(APPEND _has_files "\"${_id}\"")
  string(PREPEND _relationships "    {\"spdxElementId\": \"SPDXRef-Package-product\", \"relationshipType\": \"CONTAINS\", \"relatedSpdxElement\": \"${_id}\"},\n")
  if(_name STREQUAL "${ORVAN_SBOM_EXE_NAME}.exe")
    set(_windowed_sha256 "${_sha256}")
  endif()
endforeach()
list(SORT _sha1s)
list(JOIN _sha1s "" _joined)
string(SHA1 _verification "${_joined}")

file(READ "${ORVAN_SBOM_TEMPLATE}" _sbom)
string(TIMESTAMP _created "%Y-%m-%dT%H:%M:%SZ" UTC)
string(REPLACE "%CREATED%" "${_created}" _sbom "${_sbom}")
string(REPLACE "%WINDOWED_SHA256%" "${_windowed_sha256}" _sbom "${_sbom}")
string(REPLACE "%VERIFICATION_CODE%" "${_verification}" _sbom "${_sbom}")
string(REPLACE "%HAS_FILES%" "${_has_files}" _sbom "${_sbom}")
string(REPLACE "%FILES%" "${_files}" _sbom "${_sbom}")
string(REPLACE "%RELATIONSHIPS%\n" "${_relationships}" _sbom "${_sbom}")
set(_out "${_dir}/${ORVAN_SBOM_EXE_NAME}.spdx.json")
file(WRITE "${_out}" "${_sbom}")
message(STATUS "Bill of materials: ${_out}")
