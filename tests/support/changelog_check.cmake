# Fails unless CHANGELOG.md has a heading for the launcher's version (the exes' FileVersion), so
# that support can tell what a version changed.
#   cmake -DCHANGELOG=<CHANGELOG.md> -DVERSION=<version> -P changelog_check.cmake
file(READ "${CHANGELOG}" _text)
string(REPLACE "." "\\." _version "${VERSION}")
if(NOT _text MATCHES "(^|\n)## ${_version}( [^\n]*)?\n")
  message(FATAL_ERROR "${CHANGELOG} has no heading \"## ${VERSION}\": say what this version "
                      "of the launcher changes")
endif()
