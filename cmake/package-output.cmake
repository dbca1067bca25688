# Read by CPack (CPACK_PROJECT_CONFIG_FILE) once its output directory is known: the archive goes
# there, and the staging (CPack's _CPack_Packages) into the build tree instead, so that the
# output directory receives nothing but the archive. A vendor's own CPACK_OUTPUT_FILE_PREFIX is
# left as it is.
if(NOT DEFINED CPACK_OUTPUT_FILE_PREFIX AND DEFINED CPACK_ORVAN_STAGING_DIRECTORY)
  set(CPACK_OUTPUT_FILE_PREFIX "${CPACK_PACKAGE_DIRECTORY}")
  set(CPACK_PACKAGE_DIRECTORY "${CPACK_ORVAN_STAGING_DIRECTORY}")
endif()
