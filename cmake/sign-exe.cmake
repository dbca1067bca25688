# Signs the staged exes with the vendor's command (ORVAN_SIGN_COMMAND), run by the install step
# (cmake --install, and CPack's staging before it zips) once the exes are copied into place and
# before anything else is installed:
#   set(ORVAN_SIGN_EXES <exe file names under the prefix>)
#   set(ORVAN_SIGN_LINE <command line>)
#   set(ORVAN_SIGN_SBOM <bill of materials' file name under the prefix>)
#   include(sign-exe.cmake)
# The command line is split into words as a POSIX shell would split it (cmake/command-words.cmake);
# in every word, {file} stands for the staged exe and {signed} for a file beside it. A signer
# that signs in place (signtool) names {file} only; one that writes the signed copy elsewhere
# (osslsigncode's -in/-out) names {signed} as its output, which then replaces the exe.
#
# After the command each exe must still be a PE image of the same machine and subsystem, and
# carry an Authenticode signature (cmake/pe-image.cmake). Anything else (the command fails, writes
# no signed file, empties or truncates the exe, exits 0 without signing) stops the install or the
# package with one line saying what went wrong, and every file this install wrote is removed
# again, with any bill of materials left at the destination by an earlier install: an unsigned
# or broken exe must never be zipped, nor left in a folder that looks ready to ship. The command
# line itself is not printed, since it may hold a password.
include("${CMAKE_CURRENT_LIST_DIR}/command-words.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/install-path.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/pe-image.cmake")

foreach(_var ORVAN_SIGN_EXES ORVAN_SIGN_LINE ORVAN_SIGN_SBOM)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "sign-exe.cmake: ${_var} is not set")
  endif()
endforeach()

# Removes what this install wrote (CMAKE_INSTALL_MANIFEST_FILES, which names the files without
# DESTDIR) and the bill of materials, then stops with the reason: on a line of its own as given
# (an error message of CMake's own is wrapped and indented), then as the error.
function(orvan_sign_failed)
  list(JOIN ARGV "" _text)
  set(_removed 0)
  foreach(_written IN LISTS CMAKE_INSTALL_MANIFEST_FILES ORVAN_SIGN_EXTRA_FILES)
    orvan_installed_path(_path "${_written}")
    if(EXISTS "${_path}" AND NOT IS_DIRECTORY "${_path}")
      file(REMOVE "${_path}")
      math(EXPR _removed "${_removed} + 1")
    endif()
  endforeach()
  message("${_text}")
  message(FATAL_ERROR "${_text}\nNothing is left to ship: the signing step removed the "
                      "${_removed} files that this install had written.")
endfunction()
set(ORVAN_SIGN_EXTRA_FILES "${CMAKE_INSTALL_PREFIX}/${ORVAN_SIGN_SBOM}")

orvan_command_words(_words "${ORVAN_SIGN_LINE}")
if(NOT _words_ERROR STREQUAL "")
  orvan_sign_failed("ORVAN_SIGN_COMMAND cannot be split into words: ${_words_ERROR}")
endif()
set(_program "${_words_0}")

foreach(_exe IN LISTS ORVAN_SIGN_EXES)
  orvan_installed_path(_staged "${CMAKE_INSTALL_PREFIX}/${_exe}")
  orvan_pe_facts(_before "${_staged}")
  if(NOT _before_ERROR STREQUAL "")
    orvan_sign_failed("Signing ${_staged}: before signing, ${_before_ERROR}")
  endif()
  set(_signed "${_staged}.signed")
  file(TO_NATIVE_PATH "${_staged}" _staged_native)
  file(TO_NATIVE_PATH "${_signed}" _signed_native)
  set(_writes_signed FALSE)
  math(EXPR _last "${_words_COUNT} - 1")
  foreach(_n RANGE ${_last})
    set(_word "${_words_${_n}}")
    if(_word MATCHES "{signed}")
      set(_writes_signed TRUE)
    endif()
    string(REPLACE "{file}" "${_staged_native}" _word "${_word}")
    string(REPLACE "{signed}" "${_signed_native}" _word "${_word}")
    set(_command_${_n} "${_word}")
  endforeach()
  set(_command_COUNT ${_words_COUNT})

  file(REMOVE "${_signed}")
  orvan_run_words(_command _rc)
  if(NOT _rc EQUAL 0)
    file(REMOVE "${_signed}")
    orvan_sign_failed("Signing ${_staged} failed: ${_program} ended with ${_rc}")
  endif()
  if(_writes_signed)
    if(NOT EXISTS "${_signed}")
      orvan_sign_failed("Signing ${_staged}: ${_program} wrote no signed file at ${_signed}")
    endif()
    file(RENAME "${_signed}" "${_staged}")
  endif()

  orvan_pe_facts(_after "${_staged}")
  if(NOT _after_ERROR STREQUAL "")
    orvan_sign_failed("Signing ${_staged}: after ${_program}, ${_after_ERROR}")
  endif()
  if(NOT _after_MACHINE STREQUAL _before_MACHINE OR
     NOT _after_SUBSYSTEM STREQUAL _before_SUBSYSTEM)
    orvan_sign_failed("Signing ${_staged}: after ${_program} the image is for machine "
                      "${_after_MACHINE}, subsystem ${_after_SUBSYSTEM}, not machine "
                      "${_before_MACHINE}, subsystem ${_before_SUBSYSTEM} as built")
  endif()
  if(NOT _after_SIGNATURE STREQUAL "")
    orvan_sign_failed("Signing ${_staged}: ${_program} ended with 0 but the exe carries no "
                      "Authenticode signature (${_after_SIGNATURE})")
  endif()
  message(STATUS "Signed: ${_staged}")
endforeach()
