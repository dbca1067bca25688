# The bill of materials of the Windows exes (SPDX 2.3, JSON), from what this build actually uses
# (cmake/build-components.cmake). orvan_configure_sbom(out) writes the template that the install
# step completes with the shipped files, their checksums and the creation time
# (cmake/install-sbom.cmake).
#
# What it describes: the package that ships (the product's name and version, from the branding
# options, supplied by the vendor), which contains the files of the install folder and so has
# its files analysed (a verification code over them, SPDX 2.3 section 7.9); the launcher's
# sources it is built from; libyaml, the mingw-w64 runtime and GCC's runtime that the exes link
# statically; the compiler. The packages other than the one that ships are not analysed file by
# file, so, as section 7.8.1 asks, they contain no files: the exes are related to them by
# GENERATED_FROM and STATIC_LINK. Every package has a supplier and a package URL (purl).
include("${CMAKE_CURRENT_LIST_DIR}/build-components.cmake")

# A text as the inside of a JSON string.
function(orvan_json_string out_var text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "\t" "\\t" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# A text as one component of a package URL: every byte but letters, digits and . - _ ~ written
# as %XX (a name with a space or an "@" stays one component; UTF-8 goes byte by byte).
function(orvan_purl_component out_var text)
  set(_out "")
  string(LENGTH "${text}" _length)
  set(_i 0)
  while(_i LESS _length)
    string(SUBSTRING "${text}" ${_i} 1 _c)
    if(_c MATCHES "^[A-Za-z0-9._~-]$")
      string(APPEND _out "${_c}")
    else()
      string(HEX "${_c}" _hex)
      string(TOUPPER "${_hex}" _hex)
      string(APPEND _out "%${_hex}")
    endif()
    math(EXPR _i "${_i} + 1")
  endwhile()
  set(${out_var} "${_out}" PARENT_SCOPE)
endfunction()

# The JSON of one package's supplier and purl: Debian's package when there is one, else a
# generic purl of NAME at VERSION and the supplier given as OTHER_SUPPLIER.
function(_orvan_sbom_origin out part name other_supplier)
  set(_deb "${ORVAN_PART_${part}_DEB}")
  if(NOT _deb STREQUAL "")
    orvan_purl_component(_name "${_deb}")
    orvan_purl_component(_version "${ORVAN_PART_${part}_DEB_VERSION}")
    orvan_purl_component(_arch "${ORVAN_PART_${part}_DEB_ARCH}")
    set(_purl "pkg:deb/debian/${_name}@${_version}?arch=${_arch}")
    set(_supplier "Organization: Debian")
  else()
    orvan_purl_component(_name "${name}")
    orvan_purl_component(_version "${ORVAN_PART_${part}_VERSION}")
    set(_purl "pkg:generic/${_name}@${_version}")
    set(_supplier "${other_supplier}")
  endif()
  orvan_json_string(_supplier "${_supplier}")
  set(${out}
      "\"supplier\": \"${_supplier}\",\n      \"externalRefs\": [{\"referenceCategory\": \"PACKAGE-MANAGER\", \"referenceType\": \"purl\", \"referenceLocator\": \"${_purl}\"}]"
      PARENT_SCOPE)
endfunction()

# The caller has run orvan_build_components().
function(orvan_configure_sbom out)
  orvan_purl_component(SBOM_EXE_NAME_URL "${ORVAN_EXE_NAME}")
  orvan_purl_component(SBOM_PRODUCT_VERSION_URL "${ORVAN_PRODUCT_VERSION}")
  orvan_json_string(SBOM_EXE_NAME "${ORVAN_EXE_NAME}")
  orvan_json_string(SBOM_PRODUCT_NAME "${ORVAN_PRODUCT_NAME}")
  orvan_json_string(SBOM_PRODUCT_VERSION "${ORVAN_PRODUCT_VERSION}")
  orvan_json_string(SBOM_COMPANY_NAME "${ORVAN_COMPANY_NAME}")
  orvan_json_string(SBOM_DOCUMENT_NAME
                    "${ORVAN_PRODUCT_NAME} ${ORVAN_PRODUCT_VERSION}: the launcher for Windows")
  set(SBOM_LAUNCHER_VERSION "${PROJECT_VERSION}")

  foreach(_part YAML MINGW LIBGCC COMPILER)
    if("${ORVAN_PART_${_part}_VERSION}" STREQUAL "")
      set(ORVAN_PART_${_part}_VERSION "NOASSERTION")
    endif()
    orvan_json_string(SBOM_${_part}_VERSION "${ORVAN_PART_${_part}_VERSION}")
  endforeach()
  orvan_json_string(SBOM_YAML_SOURCE "Linked statically; ${ORVAN_YAML_ORIGIN}.")
  set(_copyright "NOASSERTION")
  if(ORVAN_YAML_LICENSE_FILE AND EXISTS "${ORVAN_YAML_LICENSE_FILE}")
    # Read as UTF-8: file(STRINGS) without ENCODING ends a line at the first byte above 127,
    # which cuts "Ingy döt Net" short.
    file(STRINGS "${ORVAN_YAML_LICENSE_FILE}" _lines ENCODING UTF-8 REGEX "^Copyright ")
    list(JOIN _lines "\n" _copyright)
  endif()
  orvan_json_string(SBOM_YAML_COPYRIGHT "${_copyright}")

  _orvan_sbom_origin(SBOM_YAML_ORIGIN YAML libyaml "NOASSERTION")
  _orvan_sbom_origin(SBOM_MINGW_ORIGIN MINGW mingw-w64-runtime "NOASSERTION")
  _orvan_sbom_origin(SBOM_LIBGCC_ORIGIN LIBGCC gcc-runtime "NOASSERTION")
  _orvan_sbom_origin(SBOM_COMPILER_ORIGIN COMPILER gcc "NOASSERTION")
  # GCC's runtime comes from two binary packages on Debian (libgcc.a with the start-up objects,
  # libstdc++.a with the C++ compiler): both are named.
  if(NOT ORVAN_PART_LIBSTDCXX_DEB STREQUAL "" AND
     NOT ORVAN_PART_LIBSTDCXX_DEB STREQUAL ORVAN_PART_LIBGCC_DEB)
    orvan_purl_component(_name "${ORVAN_PART_LIBSTDCXX_DEB}")
    orvan_purl_component(_version "${ORVAN_PART_LIBSTDCXX_DEB_VERSION}")
    orvan_purl_component(_arch "${ORVAN_PART_LIBSTDCXX_DEB_ARCH}")
    string(REGEX REPLACE "}]$" "}, {\"referenceCategory\": \"PACKAGE-MANAGER\", \"referenceType\": \"purl\", \"referenceLocator\": \"pkg:deb/debian/${_name}@${_version}?arch=${_arch}\"}]"
           SBOM_LIBGCC_ORIGIN "${SBOM_LIBGCC_ORIGIN}")
  endif()

  string(TOLOWER "${CMAKE_CXX_COMPILER_ID}" _compiler)
  if(_compiler STREQUAL "gnu")
    set(_compiler "gcc")
  endif()
  orvan_json_string(SBOM_COMPILER_NAME "${_compiler}")
  get_filename_component(_compiler_name "${CMAKE_CXX_COMPILER}" NAME)
  set(_package "the compiler reports itself as ${CMAKE_CXX_COMPILER_VERSION}")
  if(NOT ORVAN_PART_COMPILER_DEB STREQUAL "")
    set(_package "Debian package ${ORVAN_PART_COMPILER_DEB} ${ORVAN_PART_COMPILER_DEB_VERSION}; ${_package}")
  endif()
  orvan_json_string(SBOM_COMPILER_COMMENT
                    "The compiler and linker the exes were built with: ${_compiler_name} (${_package}).")
  configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/sbom.spdx.json.in" "${out}" @ONLY)
endfunction()
