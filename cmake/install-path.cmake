# Where the install step puts a file: orvan_installed_path(out path) gives the path that
# file(INSTALL) writes for the absolute destination path PATH (a path under
# CMAKE_INSTALL_PREFIX), with the environment's DESTDIR applied as CMake applies it. Run by the
# install-time scripts (cmake/sign-exe.cmake, cmake/install-sbom.cmake), which must find the very
# files that the install rules wrote.
#
# Joined as text, "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" is wrong wherever the prefix has a
# drive letter ("D:/stage" and "C:/Program Files/Acme" give "D:/stageC:/Program Files/Acme").
# CMake itself turns DESTDIR's backslashes into slashes, drops a trailing slash, and drops the
# drive letter of the destination: the files land in "D:/stage/Program Files/Acme".
function(orvan_installed_path out path)
  set(_destdir "$ENV{DESTDIR}")
  if(_destdir STREQUAL "")
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\\" "/" _destdir "${_destdir}")
  if(NOT _destdir MATCHES "^[A-Za-z]:/$")
    string(REGEX REPLACE "(.)/+$" "\\1" _destdir "${_destdir}")
  endif()
  if(path MATCHES "^[A-Za-z]:/")
    string(SUBSTRING "${path}" 2 -1 path)
  elseif(NOT path MATCHES "^/")
    message(FATAL_ERROR "The install destination ${path} is relative, which DESTDIR cannot "
                        "be put before: give an absolute install prefix")
  endif()
  set(${out} "${_destdir}${path}" PARENT_SCOPE)
endfunction()
