# The install step's rules in isolation, for tests/package/install_rules_test.sh:
#   cmake -DRULE=words -DLINE_FILE=<file> -DOUT=<file> -P install_rules.cmake
#     writes the words of the command line in LINE_FILE (cmake/command-words.cmake) to OUT, one
#     "<word>" a line, or "refused: <why>" (the line comes in a file: cmake -D takes the quotes
#     off a value that begins and ends with one)
#   cmake -DRULE=run -DLINE_FILE=<file> -DOUT=<file> -P install_rules.cmake
#     runs the line's words as one command and writes its exit status to OUT
#   cmake -DRULE=path -DPREFIX=<path> -DOUT=<file> -P install_rules.cmake
#     writes where the install step looks for PREFIX under the environment's DESTDIR
#     (cmake/install-path.cmake); with -DINSTALL=<file>, first installs FILE into PREFIX by
#     file(INSTALL), as an install rule does, and writes "missing" if it is not where it looked
#   cmake -DRULE=pe -DFILE=<file> -DOUT=<file> -P install_rules.cmake
#     writes what cmake/pe-image.cmake reads: "error: ...", or "machine subsystem" and
#     "signed" or "unsigned: <why>"
cmake_minimum_required(VERSION 3.25)
get_filename_component(_top "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
include("${_top}/cmake/command-words.cmake")
include("${_top}/cmake/install-path.cmake")
include("${_top}/cmake/pe-image.cmake")

if(RULE STREQUAL "words" OR RULE STREQUAL "run")
  file(READ "${LINE_FILE}" _line)
  orvan_command_words(_w "${_line}")
  if(NOT _w_ERROR STREQUAL "")
    file(WRITE "${OUT}" "refused: ${_w_ERROR}\n")
  elseif(RULE STREQUAL "run")
    orvan_run_words(_w _rc)
    file(WRITE "${OUT}" "${_rc}\n")
  else()
    file(WRITE "${OUT}" "")
    math(EXPR _last "${_w_COUNT} - 1")
    foreach(_n RANGE ${_last})
      file(APPEND "${OUT}" "<${_w_${_n}}>\n")
    endforeach()
  endif()
elseif(RULE STREQUAL "path")
  if(DEFINED INSTALL)
    file(INSTALL DESTINATION "${PREFIX}" TYPE FILE FILES "${INSTALL}")
  endif()
  orvan_installed_path(_path "${PREFIX}")
  get_filename_component(_name "${INSTALL}" NAME)
  if(DEFINED INSTALL AND NOT EXISTS "${_path}/${_name}")
    file(WRITE "${OUT}" "missing: ${_path}\n")
  else()
    file(WRITE "${OUT}" "${_path}\n")
  endif()
elseif(RULE STREQUAL "pe")
  orvan_pe_facts(_pe "${FILE}")
  if(NOT _pe_ERROR STREQUAL "")
    file(WRITE "${OUT}" "error: ${_pe_ERROR}\n")
  elseif(_pe_SIGNATURE STREQUAL "")
    file(WRITE "${OUT}" "${_pe_MACHINE} ${_pe_SUBSYSTEM} signed\n")
  else()
    file(WRITE "${OUT}" "${_pe_MACHINE} ${_pe_SUBSYSTEM} unsigned: ${_pe_SIGNATURE}\n")
  endif()
else()
  message(FATAL_ERROR "install_rules.cmake: unknown RULE \"${RULE}\"")
endif()
