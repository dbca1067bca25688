# The README.txt that ships beside the Windows exes, from installers/resources/README.txt.in,
# laid out for the names a vendor brands the launcher with: the title's underline as long as the
# title, and the file list's descriptions in one column past the longest file name. Written with
# CRLF line ends, as Windows text files are. Used by release.cmake and, in script mode, by the
# package test that brands it with a long name (tests/package/readme_brand_test.cmake).
#
#   orvan_configure_readme(TEMPLATE OUTPUT EXE_NAME PRODUCT_NAME VERSION)

# The number of characters (not bytes) of a UTF-8 text: every byte but the continuation bytes
# 0x80 to 0xBF starts a character.
function(orvan_utf8_length out_var text)
  string(ASCII 128 _first)
  string(ASCII 191 _last)
  string(REGEX REPLACE "[${_first}-${_last}]" "" _starts "${text}")
  string(LENGTH "${_starts}" _length)
  set(${out_var} ${_length} PARENT_SCOPE)
endfunction()

# A text of COUNT copies of CHARACTER.
function(orvan_repeat out_var character count)
  set(_text "")
  if(count GREATER 0)
    foreach(_i RANGE 1 ${count})
      string(APPEND _text "${character}")
    endforeach()
  endif()
  set(${out_var} "${_text}" PARENT_SCOPE)
endfunction()

function(orvan_configure_readme template output exe_name product_name version)
  set(ORVAN_EXE_NAME "${exe_name}")
  set(ORVAN_PRODUCT_NAME "${product_name}")
  set(PROJECT_VERSION "${version}")
  set(ORVAN_README_TITLE "${product_name}: the application launcher")
  orvan_utf8_length(_title_length "${ORVAN_README_TITLE}")
  orvan_repeat(ORVAN_README_TITLE_RULE "=" ${_title_length})

  # The file list: each placeholder stands for its file's name and the spaces after it, so that
  # every description starts in the same column, two spaces at least past the longest name. (No
  # CMake list holds the names: a file name may contain a semicolon.)
  set(_keys EXE CONSOLE EXAMPLE README LICENSE NOTICES SBOM)
  set(_name_EXE "${exe_name}.exe")
  set(_name_CONSOLE "${exe_name}c.exe")
  set(_name_EXAMPLE "examples\\launcher.yaml")
  set(_name_README "README.txt")
  set(_name_LICENSE "LICENSE")
  set(_name_NOTICES "THIRD-PARTY-NOTICES.txt")
  set(_name_SBOM "${exe_name}.spdx.json")
  # The column the unbranded list has always had, so that its layout stays as it was.
  set(_column 28)
  foreach(_key IN LISTS _keys)
    orvan_utf8_length(_length "${_name_${_key}}")
    math(EXPR _needed "${_length} + 4")
    if(_needed GREATER _column)
      set(_column ${_needed})
    endif()
  endforeach()
  foreach(_key IN LISTS _keys)
    orvan_utf8_length(_length "${_name_${_key}}")
    math(EXPR _pad "${_column} - ${_length}")
    orvan_repeat(_spaces " " ${_pad})
    set(ORVAN_README_FILE_${_key} "${_name_${_key}}${_spaces}")
  endforeach()

  configure_file("${template}" "${output}" @ONLY NEWLINE_STYLE CRLF)
endfunction()
