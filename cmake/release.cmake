# The launcher as a product a vendor ships: its name, version resource, icon and manifest on
# Windows, reproducible bytes, the size budget of the stripped exe, install rules and the CPack
# archive. Included at the end of installers/CMakeLists.txt, after the targets exist.
#
# Branding (all cache options, see docs/windows-release.md):
#   ORVAN_EXE_NAME          file name of the exe without ".exe"
#   ORVAN_PRODUCT_NAME      ProductName in the version resource
#   ORVAN_COMPANY_NAME      CompanyName in the version resource, and the package vendor
#   ORVAN_FILE_DESCRIPTION  FileDescription (what Task Manager and the firewall prompt show)
#   ORVAN_LEGAL_COPYRIGHT   LegalCopyright
#   ORVAN_PRODUCT_VERSION   ProductVersion, up to four numbers (the launcher's own version is
#                           the FileVersion)
#   ORVAN_ICON              the .ico file embedded as the exe's icon
#   ORVAN_SIZE_BUDGET       the largest stripped exe, in bytes, that the build accepts
#   ORVAN_SIGN_COMMAND      the command that signs each exe as it is installed or packaged

set(ORVAN_EXE_NAME "orvan-launcher" CACHE STRING
    "File name of the launcher executable, without the .exe extension")
set(ORVAN_PRODUCT_NAME "Orvan Launcher" CACHE STRING "Product name in the version resource")
set(ORVAN_COMPANY_NAME "Orvan" CACHE STRING "Company name in the version resource")
set(ORVAN_FILE_DESCRIPTION "Application launcher" CACHE STRING
    "File description in the version resource")
set(ORVAN_LEGAL_COPYRIGHT "" CACHE STRING "Copyright notice in the version resource")
set(ORVAN_PRODUCT_VERSION "${PROJECT_VERSION}" CACHE STRING
    "Product version in the version resource: up to four dot-separated numbers")
set(ORVAN_ICON "${CMAKE_CURRENT_LIST_DIR}/../installers/resources/orvan-launcher.ico" CACHE FILEPATH
    "Icon (.ico) embedded in the launcher executable")
set(ORVAN_SIZE_BUDGET 184320 CACHE STRING
    "Largest accepted size of the stripped Windows executable, in bytes")
# A build tree configured when the default budget was 512 KiB or 200 KiB still holds that
# default.
if(ORVAN_SIZE_BUDGET STREQUAL "524288" OR ORVAN_SIZE_BUDGET STREQUAL "204800")
  set_property(CACHE ORVAN_SIZE_BUDGET PROPERTY VALUE 184320)
endif()

set(ORVAN_SIGN_COMMAND "" CACHE STRING
    "Command line that signs each exe after it is staged and before it is zipped: {file} is the \
staged exe; {signed} a file beside it that the command writes, if it does not sign in place")

set_target_properties(orvan-launcher PROPERTIES OUTPUT_NAME "${ORVAN_EXE_NAME}")

# Version texts as they stand in the resource and the four 16-bit numbers of the binary fields.
# "1.2" reads as 1,2,0,0; anything but one to four numbers of at most 65535 is an error, since
# Windows could not show it.
function(orvan_version_numbers out_var version what)
  if(NOT version MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "${what} \"${version}\" is not one to four dot-separated numbers")
  endif()
  string(REPLACE "." ";" parts "${version}")
  list(LENGTH parts count)
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  foreach(part IN LISTS parts)
    if(part GREATER 65535)
      message(FATAL_ERROR "${what} \"${version}\": ${part} is larger than 65535")
    endif()
  endforeach()
  set(${out_var} "${parts}" PARENT_SCOPE)
endfunction()

# A text as the inside of a resource-script string: the script's escape character is the
# backslash, and a double quote is written twice.
function(orvan_rc_string out_var text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

foreach(_option ORVAN_EXE_NAME ORVAN_PRODUCT_NAME ORVAN_COMPANY_NAME ORVAN_FILE_DESCRIPTION
                ORVAN_LEGAL_COPYRIGHT ORVAN_PRODUCT_VERSION)
  if("${${_option}}" MATCHES "[\r\n]")
    message(FATAL_ERROR "${_option} must be a single line")
  endif()
endforeach()
if(ORVAN_EXE_NAME STREQUAL "" OR ORVAN_EXE_NAME MATCHES "[<>:\"/\\\\|?*]|\\.exe$")
  message(FATAL_ERROR "ORVAN_EXE_NAME \"${ORVAN_EXE_NAME}\" must be a plain file name without "
                      "\".exe\" and without any of < > : \" / \\ | ? *")
endif()

# How the Windows exe is compiled and linked, for the code that ships in it (the native build
# and the test programs keep the compiler's defaults, and the Windows tests link these libraries
# as they ship). Each step below was measured on the stripped exe; see docs/windows-release.md.
#
# orvan_windows_shipped_code(target [LTO]): the compile options of a library or exe that ships.
#  - C++ without exceptions and without RTTI: the launcher uses neither (routines return an
#    Error), and the runtime's support for them is a third of the exe. A failure the runtime
#    would have thrown ends the run through the fatal path (platform/fatal.h); see
#    orvan_windows_shipped_exe.
#  - A release build optimises for size (-Oz, 2 KiB below -Os): the exe is downloaded with
#    every update of the platform and does little work (-O3, CMake's Release default, is a
#    third larger).
#  - LTO: the target's code is compiled for link-time optimisation in a release build. Given to
#    libyaml only: GCC 12 fails on the whole program.
#  - No build paths in what the compiler embeds (assertion texts, debug info), for
#    reproducible bytes.
function(orvan_windows_shipped_code target)
  cmake_parse_arguments(PARSE_ARGV 1 _arg "LTO" "" "")
  target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>
      $<$<CONFIG:Release,MinSizeRel>:-Oz>
      "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
  if(_arg_LTO)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-flto>)
  endif()
endfunction()

# orvan_windows_shipped_exe(target): an exe built the way the launcher ships, from code compiled
# by orvan_windows_shipped_code.
#  - The runtime's throw helpers and operator new, and its verbose terminate handler (with its
#    demangler and printf), are replaced by the launcher's (see the files): linked, the
#    runtime's bring its whole exception support and a thread library with them.
#  - No link time stamp in the PE header (the resource compiler writes none).
#  - A release exe is linked with link-time optimisation (for libyaml), stripped, and without
#    unreferenced sections; the other configurations keep their symbols for debugging.
#  - The linker writes a map beside the exe (NAME.map): which objects and library members went
#    in, from which the third-party notices are checked.
function(orvan_windows_shipped_exe target)
  orvan_windows_shipped_code(${target})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_sources(${target} PRIVATE
        "${PROJECT_SOURCE_DIR}/installers/resources/terminate_handler.cpp"
        "${PROJECT_SOURCE_DIR}/installers/resources/runtime_without_exceptions.cpp")
  endif()
  target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp
      "$<$<CONFIG:Release,MinSizeRel>:-flto;-s;-Wl,--gc-sections>"
      "-Wl,-Map=$<TARGET_PROPERTY:BINARY_DIR>/$<TARGET_PROPERTY:OUTPUT_NAME>.map")
endfunction()

# orvan_windows_size_budget(target): after each link, a stripped copy of the exe is measured.
# A release build (Release, MinSizeRel: what ships) fails above ORVAN_SIZE_BUDGET; the other
# configurations, not optimised for size, report the size only.
function(orvan_windows_size_budget target)
  add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${target}> -DSTRIP=${CMAKE_STRIP}
              -DBUDGET=$<IF:$<CONFIG:Release,MinSizeRel>,${ORVAN_SIZE_BUDGET},0>
              -DSTRIPPED=${CMAKE_CURRENT_BINARY_DIR}/size-check/$<TARGET_FILE_NAME:${target}>
              -P ${PROJECT_SOURCE_DIR}/cmake/size-budget.cmake
      VERBATIM)
endfunction()

if(WIN32)
  orvan_version_numbers(_file_version "${PROJECT_VERSION}" "The project version")
  orvan_version_numbers(_product_version "${ORVAN_PRODUCT_VERSION}" "ORVAN_PRODUCT_VERSION")
  string(REPLACE ";" "," ORVAN_RC_FILE_VERSION "${_file_version}")
  string(REPLACE ";" "," ORVAN_RC_PRODUCT_VERSION "${_product_version}")
  # The texts stay as written ("2.1"); only the binary fields need all four numbers.
  orvan_rc_string(ORVAN_RC_FILE_VERSION_TEXT "${PROJECT_VERSION}")
  orvan_rc_string(ORVAN_RC_PRODUCT_VERSION_TEXT "${ORVAN_PRODUCT_VERSION}")
  orvan_rc_string(ORVAN_RC_COMPANY_NAME "${ORVAN_COMPANY_NAME}")
  orvan_rc_string(ORVAN_RC_FILE_DESCRIPTION "${ORVAN_FILE_DESCRIPTION}")
  orvan_rc_string(ORVAN_RC_INTERNAL_NAME "${ORVAN_EXE_NAME}")
  orvan_rc_string(ORVAN_RC_LEGAL_COPYRIGHT "${ORVAN_LEGAL_COPYRIGHT}")
  orvan_rc_string(ORVAN_RC_ORIGINAL_FILENAME "${ORVAN_EXE_NAME}.exe")
  orvan_rc_string(ORVAN_RC_PRODUCT_NAME "${ORVAN_PRODUCT_NAME}")
  # A relative icon path is taken against the top of the source tree.
  file(REAL_PATH "${ORVAN_ICON}" _icon BASE_DIRECTORY "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${_icon}" OR IS_DIRECTORY "${_icon}")
    message(FATAL_ERROR "ORVAN_ICON: no icon file at ${_icon}")
  endif()
  orvan_rc_string(ORVAN_RC_ICON "${_icon}")
  file(REAL_PATH "${CMAKE_CURRENT_LIST_DIR}/../installers/resources/orvan-launcher.manifest"
       _manifest)
  orvan_rc_string(ORVAN_RC_MANIFEST "${_manifest}")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/../installers/resources/orvan-launcher.rc.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/orvan-launcher.rc" @ONLY)
  target_sources(orvan-launcher PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/orvan-launcher.rc")
  # The resource compiler sees the icon and the manifest only through the script: rebuild the
  # resources when either changes.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/orvan-launcher.rc" PROPERTIES
      OBJECT_DEPENDS "${_icon};${_manifest}")

  orvan_windows_shipped_code(orvan_core)
  if(TARGET orvan_yaml)
    orvan_windows_shipped_code(orvan_yaml LTO)
  endif()
  orvan_windows_shipped_exe(orvan-launcher)
  orvan_windows_size_budget(orvan-launcher)

  # The console twin: the same program from the same sources and with the same settings, linked
  # for the console subsystem and named with a "c" added (orvan-launcherc.exe). Started from
  # cmd.exe or PowerShell it is attached to their console, so every message shows and the shell
  # waits for it and gets Java's exit code; the windowed exe is for shortcuts. Its settings are
  # taken from the windowed exe's once this directory is read to its end, so that whatever is set
  # on the windowed exe, here or in installers/CMakeLists.txt, holds for both.
  add_executable(orvan-launcherc)
  set_target_properties(orvan-launcherc PROPERTIES OUTPUT_NAME "${ORVAN_EXE_NAME}c")
  function(orvan_take_launcher_settings)
    foreach(_property SOURCES COMPILE_DEFINITIONS COMPILE_FEATURES COMPILE_OPTIONS
                      INCLUDE_DIRECTORIES LINK_DIRECTORIES LINK_LIBRARIES LINK_OPTIONS
                      INTERPROCEDURAL_OPTIMIZATION INTERPROCEDURAL_OPTIMIZATION_RELEASE
                      INTERPROCEDURAL_OPTIMIZATION_MINSIZEREL)
      get_target_property(_value orvan-launcher ${_property})
      if(NOT _value STREQUAL "_value-NOTFOUND")
        if(_property STREQUAL "LINK_OPTIONS")
          list(TRANSFORM _value REPLACE "^-mwindows$" "-mconsole")
        elseif(_property STREQUAL "SOURCES")
          # Its own version resource, naming its own file.
          list(TRANSFORM _value REPLACE "/orvan-launcher\\.rc$" "/orvan-launcherc.rc")
        endif()
        set_property(TARGET orvan-launcherc PROPERTY ${_property} "${_value}")
      endif()
    endforeach()
  endfunction()
  cmake_language(DEFER CALL orvan_take_launcher_settings)
  orvan_rc_string(ORVAN_RC_INTERNAL_NAME "${ORVAN_EXE_NAME}c")
  orvan_rc_string(ORVAN_RC_ORIGINAL_FILENAME "${ORVAN_EXE_NAME}c.exe")
  configure_file("${CMAKE_CURRENT_LIST_DIR}/../installers/resources/orvan-launcher.rc.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/orvan-launcherc.rc" @ONLY)
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/orvan-launcherc.rc" PROPERTIES
      OBJECT_DEPENDS "${_icon};${_manifest}")
  # Its compile and link options, and the runtime replacements, come with the settings above.
  orvan_windows_size_budget(orvan-launcherc)
  set(_runtime_destination .)
  set(_docs_destination .)
else()
  include(GNUInstallDirs)
  set(_runtime_destination ${CMAKE_INSTALL_BINDIR})
  set(_docs_destination ${CMAKE_INSTALL_DOCDIR})
endif()

# The installed layout is what a vendor ships: on Windows both exes side by side in one folder
# with the README for installer authors and support staff, the licence, the third-party
# notices, the bill of materials and an example configuration. The install rules run in the
# order written: the exes first and their signing right after them, so that a signing that
# fails has written nothing else yet (and removes the exes again, cmake/sign-exe.cmake), and
# the bill of materials last, over the files as they ship.
install(TARGETS orvan-launcher RUNTIME DESTINATION ${_runtime_destination})
if(WIN32)
  install(TARGETS orvan-launcherc RUNTIME DESTINATION .)

  # Signing: each exe is signed where it was staged, by the install step that cmake --install
  # and CPack both run, so that the ZIP holds the signed bytes. The command is split here too,
  # so that a line the install step would refuse is refused when it is configured.
  if(NOT ORVAN_SIGN_COMMAND STREQUAL "")
    include("${CMAKE_CURRENT_LIST_DIR}/command-words.cmake")
    orvan_command_words(_sign_words "${ORVAN_SIGN_COMMAND}")
    if(NOT _sign_words_ERROR STREQUAL "")
      message(FATAL_ERROR "ORVAN_SIGN_COMMAND cannot be split into words: ${_sign_words_ERROR}")
    endif()
    if(NOT ORVAN_SIGN_COMMAND MATCHES "{file}")
      message(FATAL_ERROR "ORVAN_SIGN_COMMAND must name the exe to sign as {file}")
    endif()
    if(ORVAN_SIGN_COMMAND MATCHES "]==]")
      message(FATAL_ERROR "ORVAN_SIGN_COMMAND must not contain ]==]")
    endif()
    install(CODE "set(ORVAN_SIGN_EXES [==[${ORVAN_EXE_NAME}.exe;${ORVAN_EXE_NAME}c.exe]==])
set(ORVAN_SIGN_LINE [==[${ORVAN_SIGN_COMMAND}]==])
set(ORVAN_SIGN_SBOM [==[${ORVAN_EXE_NAME}.spdx.json]==])
include(\"${CMAKE_CURRENT_LIST_DIR}/sign-exe.cmake\")")
  endif()
endif()
install(FILES "${PROJECT_SOURCE_DIR}/examples/launcher.yaml"
        DESTINATION ${_docs_destination}/examples)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION ${_docs_destination})
if(WIN32)
  include("${CMAKE_CURRENT_LIST_DIR}/readme.cmake")
  orvan_configure_readme("${PROJECT_SOURCE_DIR}/installers/resources/README.txt.in"
                         "${CMAKE_CURRENT_BINARY_DIR}/README.txt" "${ORVAN_EXE_NAME}"
                         "${ORVAN_PRODUCT_NAME}" "${PROJECT_VERSION}")

  # The third-party notices name the versions and packages this build links
  # (cmake/build-components.cmake) and libyaml's licence as its own License file gives it.
  include("${CMAKE_CURRENT_LIST_DIR}/build-components.cmake")
  orvan_build_components()
  if(NOT ORVAN_YAML_LICENSE_FILE OR NOT EXISTS "${ORVAN_YAML_LICENSE_FILE}")
    message(FATAL_ERROR "libyaml's licence file is not known (ORVAN_YAML_LICENSE_FILE is "
                        "\"${ORVAN_YAML_LICENSE_FILE}\"): the notices must reproduce it. Set "
                        "-DORVAN_YAML_LICENSE_FILE to the License file of the libyaml linked.")
  endif()
  file(READ "${ORVAN_YAML_LICENSE_FILE}" _licence)
  string(REGEX REPLACE "[ \t\r\n]+$" "" _licence "${_licence}")
  string(REGEX REPLACE "\r?\n" "\n   " NOTICE_YAML_LICENCE "   ${_licence}")
  string(REGEX REPLACE "\n   \n" "\n\n" NOTICE_YAML_LICENCE "${NOTICE_YAML_LICENCE}")
  string(REGEX REPLACE "\n   \n" "\n\n" NOTICE_YAML_LICENCE "${NOTICE_YAML_LICENCE}")
  set(NOTICE_YAML_VERSION "${ORVAN_PART_YAML_VERSION}")
  set(NOTICE_YAML_ORIGIN "${ORVAN_YAML_ORIGIN}")
  if(NOT ORVAN_PART_YAML_DEB STREQUAL "")
    set(NOTICE_YAML_ORIGIN
        "Debian's source package ${ORVAN_PART_YAML_DEB} ${ORVAN_PART_YAML_DEB_VERSION}")
  endif()
  set(NOTICE_MINGW_VERSION "${ORVAN_PART_MINGW_VERSION}")
  set(NOTICE_MINGW_ORIGIN "the mingw-w64 project's runtime as the compiler found it")
  if(NOT ORVAN_PART_MINGW_DEB STREQUAL "")
    set(NOTICE_MINGW_ORIGIN
        "Debian package ${ORVAN_PART_MINGW_DEB} ${ORVAN_PART_MINGW_DEB_VERSION}")
  endif()
  set(NOTICE_GCC_VERSION "${ORVAN_PART_LIBGCC_VERSION}")
  set(NOTICE_GCC_ORIGIN "the compiler's own runtime libraries")
  if(NOT ORVAN_PART_LIBGCC_DEB STREQUAL "")
    set(NOTICE_GCC_ORIGIN
        "Debian package ${ORVAN_PART_LIBGCC_DEB} ${ORVAN_PART_LIBGCC_DEB_VERSION}")
    if(NOT ORVAN_PART_LIBSTDCXX_DEB STREQUAL "" AND
       NOT ORVAN_PART_LIBSTDCXX_DEB STREQUAL ORVAN_PART_LIBGCC_DEB)
      string(APPEND NOTICE_GCC_ORIGIN " (libgcc.a, crtbegin.o, crtend.o) and Debian package\n"
             "         ${ORVAN_PART_LIBSTDCXX_DEB} ${ORVAN_PART_LIBSTDCXX_DEB_VERSION} (libstdc++.a)")
    endif()
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/installers/resources/THIRD-PARTY-NOTICES.txt.in"
                 "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt" @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/README.txt"
                "${CMAKE_CURRENT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt" DESTINATION .)

  # The bill of materials, written after the signing so that its checksums are the shipped
  # bytes'. The versions are those this build uses.
  include("${CMAKE_CURRENT_LIST_DIR}/sbom.cmake")
  orvan_configure_sbom("${CMAKE_CURRENT_BINARY_DIR}/sbom.spdx.json.in")
  set(_sbom_files "${ORVAN_EXE_NAME}.exe" "${ORVAN_EXE_NAME}c.exe" README.txt LICENSE
                  THIRD-PARTY-NOTICES.txt examples/launcher.yaml)
  install(CODE "set(ORVAN_SBOM_TEMPLATE \"${CMAKE_CURRENT_BINARY_DIR}/sbom.spdx.json.in\")
set(ORVAN_SBOM_EXE_NAME [==[${ORVAN_EXE_NAME}]==])
set(ORVAN_SBOM_FILES [==[${_sbom_files}]==])
include(\"${CMAKE_CURRENT_LIST_DIR}/install-sbom.cmake\")")
else()
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION ${_docs_destination})
endif()

set(CPACK_PACKAGE_NAME "${ORVAN_EXE_NAME}")
set(CPACK_PACKAGE_VENDOR "${ORVAN_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${ORVAN_PRODUCT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ORVAN_FILE_DESCRIPTION}")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "${ORVAN_EXE_NAME}-${ORVAN_PRODUCT_VERSION}-windows-x86_64")
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME
      "${ORVAN_EXE_NAME}-${ORVAN_PRODUCT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
endif()
# Everything in the archive sits in one folder named like the archive.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# With SOURCE_DATE_EPOCH set, the archived files carry that time instead of their build times.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package-timestamps.cmake")
# CPack stages in _CPack_Packages under its output directory; the package step moves that
# into the build tree, so that the output directory (cpack -B DIR) receives the archive only.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/package-output.cmake")
set(CPACK_ORVAN_STAGING_DIRECTORY "${PROJECT_BINARY_DIR}/package-staging")
include(CPack)
