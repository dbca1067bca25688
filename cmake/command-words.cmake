# A command line split into words as a POSIX shell splits it, without running a shell:
#   orvan_command_words(out line)
# sets out_COUNT, out_0 ... out_<COUNT-1> (each word as one value: it may be empty or hold a
# semicolon, which a CMake list could not keep) and out_ERROR (empty, or why the line is refused).
#   orvan_run_words(prefix result_var) runs such words as one command (execute_process), each
#   word one argument, and sets result_var to its exit status.
#
# The rules, those of sh with nothing to expand:
#  - unquoted blanks (spaces, tabs) separate words;
#  - inside single quotes every character stands for itself, backslashes among them;
#  - inside double quotes a backslash keeps its meaning only before $ ` " \ (it is dropped and
#    the next character stands for itself), and stands for itself before anything else;
#  - outside quotes a backslash makes the next character stand for itself;
#  - a quoted empty text ('' or "") is a word of its own, an empty one.
# Whatever a shell would read differently from a plain word is refused rather than guessed:
# an unquoted ; & | < > ( ) * ? [, a $ or ` outside single quotes, a # or ~ at the start of a
# word, an unterminated quote, a line break, and an unquoted backslash before a letter or digit
# (the shell drops it, which turns C:\keys\acme.pfx into C:keysacme.pfx: quote such a path).
function(orvan_command_words out line)
  set(_count 0)
  set(_error "")
  set(_word "")
  set(_in_word FALSE)
  set(_quote "")
  string(LENGTH "${line}" _length)
  if(line MATCHES "[\r\n]")
    set(_error "it holds a line break: the command must be one line")
    set(_length 0)
  endif()
  set(_i 0)
  while(_i LESS _length)
    string(SUBSTRING "${line}" ${_i} 1 _c)
    math(EXPR _next "${_i} + 1")
    math(EXPR _position "${_i} + 1")
    if(_quote STREQUAL "'")
      if(_c STREQUAL "'")
        set(_quote "")
      else()
        string(APPEND _word "${_c}")
      endif()
    elseif(_quote STREQUAL "\"")
      if(_c STREQUAL "\"")
        set(_quote "")
      elseif(_c STREQUAL "\\" AND _next LESS _length)
        string(SUBSTRING "${line}" ${_next} 1 _d)
        if(_d MATCHES "^[$`\"\\\\]$")
          string(APPEND _word "${_d}")
          math(EXPR _next "${_i} + 2")
        else()
          string(APPEND _word "\\")
        endif()
      elseif(_c MATCHES "^[$`]$")
        string(CONCAT _error "'${_c}' at character ${_position} inside double quotes, which a shell would "
                   "expand: put it in single quotes")
        break()
      else()
        string(APPEND _word "${_c}")
      endif()
    elseif(_c MATCHES "^[ \t]$")
      if(_in_word)
        set(${out}_${_count} "${_word}" PARENT_SCOPE)
        math(EXPR _count "${_count} + 1")
        set(_word "")
        set(_in_word FALSE)
      endif()
    elseif(_c STREQUAL "'" OR _c STREQUAL "\"")
      set(_quote "${_c}")
      set(_in_word TRUE)
    elseif(_c STREQUAL "\\")
      if(NOT _next LESS _length)
        set(_error "it ends with a backslash")
        break()
      endif()
      string(SUBSTRING "${line}" ${_next} 1 _d)
      if(_d MATCHES "^[A-Za-z0-9]$")
        string(CONCAT _error "unquoted backslash before '${_d}' at character ${_position}, which a shell "
                   "would drop: put a Windows path in single quotes")
        break()
      endif()
      string(APPEND _word "${_d}")
      set(_in_word TRUE)
      math(EXPR _next "${_i} + 2")
    elseif(_c MATCHES "^[;&|<>()*?[$`]$"
           OR (NOT _in_word AND (_c STREQUAL "#" OR _c STREQUAL "~")))
      string(CONCAT _error "unquoted '${_c}' at character ${_position}, which a shell would read as more "
                 "than a character of a word: quote it")
      break()
    else()
      string(APPEND _word "${_c}")
      set(_in_word TRUE)
    endif()
    set(_i ${_next})
  endwhile()
  if(_error STREQUAL "" AND NOT _quote STREQUAL "")
    set(_error "a ${_quote} quote is not closed")
  endif()
  if(_error STREQUAL "" AND _in_word)
    set(${out}_${_count} "${_word}" PARENT_SCOPE)
    math(EXPR _count "${_count} + 1")
  endif()
  if(_error STREQUAL "" AND _count EQUAL 0)
    set(_error "it holds no word")
  endif()
  set(${out}_COUNT ${_count} PARENT_SCOPE)
  set(${out}_ERROR "${_error}" PARENT_SCOPE)
endfunction()

# Runs the words prefix_0 ... prefix_<prefix_COUNT-1> as one command. Each word goes in as a
# bracket argument, which neither splits at a semicolon nor drops an empty word, as an unquoted
# list would.
macro(orvan_run_words _prefix _result_var)
  set(_orvan_code "execute_process(COMMAND")
  math(EXPR _orvan_last "${${_prefix}_COUNT} - 1")
  foreach(_orvan_n RANGE ${_orvan_last})
    set(_orvan_eq "=")
    while("${${_prefix}_${_orvan_n}}]" MATCHES "]${_orvan_eq}]")
      string(APPEND _orvan_eq "=")
    endwhile()
    string(APPEND _orvan_code " [${_orvan_eq}[${${_prefix}_${_orvan_n}}]${_orvan_eq}]")
  endforeach()
  string(APPEND _orvan_code " RESULT_VARIABLE ${_result_var})")
  cmake_language(EVAL CODE "${_orvan_code}")
endmacro()
