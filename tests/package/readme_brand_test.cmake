# README.txt configured for brands of every shape, as the build configures it, and checked for
# its layout (readme_layout.py): a long exe name with spaces, a product name with letters
# outside ASCII, a one-letter exe name and the unbranded names.
#   cmake -DSOURCE_TOP=<repository> -DOUT=<directory> -DPYTHON=<python3> -P readme_brand_test.cmake
include("${SOURCE_TOP}/cmake/readme.cmake")
file(REMOVE_RECURSE "${OUT}")
set(_failed 0)
foreach(_brand
    "Acme Studio Enterprise Edition Launcher for Workstations|Ströma Ångström Studio Enterprise"
    "x|X"
    "orvan-launcher|Orvan Launcher")
  string(FIND "${_brand}" "|" _bar)
  string(SUBSTRING "${_brand}" 0 ${_bar} _exe)
  math(EXPR _after "${_bar} + 1")
  string(SUBSTRING "${_brand}" ${_after} -1 _product)
  set(_readme "${OUT}/${_exe}/README.txt")
  orvan_configure_readme("${SOURCE_TOP}/installers/resources/README.txt.in" "${_readme}"
                         "${_exe}" "${_product}" 1.0.0)
  execute_process(COMMAND "${PYTHON}" "${SOURCE_TOP}/tests/package/readme_layout.py"
                          "${_readme}" "${_exe}" "${_product}"
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    set(_failed 1)
  endif()
endforeach()
if(_failed)
  message(FATAL_ERROR "README.txt loses its layout for a brand above")
endif()
