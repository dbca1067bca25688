# Signs one staged exe with the vendor's command (ORVAN_SIGN_COMMAND), run by the install step
# (cmake --install, and CPack's staging before it zips) after the exe is copied into place:
#   cmake -DORVAN_SIGN_FILE=<staged exe> -DORVAN_SIGN_LINE=<command line> -P sign-exe.cmake
# The command line is split by the rules of the host's shell; in every word, {file} stands for
# the staged exe and {signed} for a file beside it. A signer that signs in place (signtool) names
# {file} only; one that writes the signed copy elsewhere (osslsigncode's -in/-out) names
# {signed} as its output, which then replaces the exe. A failure stops the install or the
# package: an unsigned exe must never be zipped as if it were signed. The command line is not
# printed, since it may hold a password.
foreach(_var ORVAN_SIGN_FILE ORVAN_SIGN_LINE)
  if(NOT DEFINED ${_var} OR "${${_var}}" STREQUAL "")
    message(FATAL_ERROR "sign-exe.cmake: ${_var} is not set")
  endif()
endforeach()
if(NOT EXISTS "${ORVAN_SIGN_FILE}")
  message(FATAL_ERROR "sign-exe.cmake: no exe at ${ORVAN_SIGN_FILE}")
endif()

file(TO_NATIVE_PATH "${ORVAN_SIGN_FILE}" _file)
set(_signed "${ORVAN_SIGN_FILE}.signed")
file(TO_NATIVE_PATH "${_signed}" _signed_native)
separate_arguments(_words NATIVE_COMMAND "${ORVAN_SIGN_LINE}")
set(_command "")
set(_writes_signed FALSE)
foreach(_word IN LISTS _words)
  if(_word MATCHES "{signed}")
    set(_writes_signed TRUE)
  endif()
  string(REPLACE "{file}" "${_file}" _word "${_word}")
  string(REPLACE "{signed}" "${_signed_native}" _word "${_word}")
  list(APPEND _command "${_word}")
endforeach()
list(GET _command 0 _program)

file(REMOVE "${_signed}")
execute_process(COMMAND ${_command} RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  file(REMOVE "${_signed}")
  message(FATAL_ERROR "Signing ${ORVAN_SIGN_FILE} failed: ${_program} ended with ${_rc}")
endif()
if(_writes_signed)
  if(NOT EXISTS "${_signed}")
    message(FATAL_ERROR
        "Signing ${ORVAN_SIGN_FILE}: ${_program} wrote no signed file at ${_signed}")
  endif()
  file(RENAME "${_signed}" "${ORVAN_SIGN_FILE}")
endif()
message(STATUS "Signed: ${ORVAN_SIGN_FILE}")
