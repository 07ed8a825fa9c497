# Read by cpack when it makes the package, not when the project is configured: the time
# stamps follow the commit being packaged even in a build tree configured long before.
#
# Every time stamp in the package (archive members, control files, compressed headers) is
# SOURCE_DATE_EPOCH: the caller's, else the last commit's, else, outside a git checkout, the
# release date in the changelog. Two builds of the same sources give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch "")
    find_program(VARNELO_GIT git)
    if(VARNELO_GIT)
        execute_process(COMMAND ${VARNELO_GIT} -C "${CPACK_VARNELO_SOURCE_DIR}" log -1 --format=%ct
            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
            RESULT_VARIABLE failed)
        if(failed)
            set(epoch "")
        endif()
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        execute_process(COMMAND dpkg-parsechangelog
            -l "${CPACK_VARNELO_SOURCE_DIR}/resources/changelog" -STimestamp
            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
