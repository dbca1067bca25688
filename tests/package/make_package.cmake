# Makes the package into an empty directory, as a vendor's release step does:
#   cmake -DCPACK=<cpack> -DCONFIG=<CPackConfig.cmake> -DOUT=<directory> -P make_package.cmake
# with a fixed SOURCE_DATE_EPOCH, so that the archive's bytes depend on the build only.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=1700000000
                        "${CPACK}" --config "${CONFIG}" -B "${OUT}"
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "cpack failed (${_rc})")
endif()
