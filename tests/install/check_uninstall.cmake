# The uninstall target removes every file an install put in place and each folder it
# created, and leaves a folder that was there before.
#   cmake -DBUILD=... -DSTAGE=... -P check_uninstall.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/prefix/share/man ${STAGE}/prefix/keep)
file(WRITE ${STAGE}/prefix/keep/mine.txt "not ours\n")
file(GLOB old_manifests ${BUILD}/install_manifest*.txt)
if(old_manifests)
    file(REMOVE ${old_manifests})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE}/prefix
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
    message(FATAL_ERROR "cmake --install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target uninstall
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "the uninstall target failed:\n${log}")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${STAGE}/prefix ${STAGE}/prefix/*)
list(SORT left)
if(NOT "${left}" STREQUAL "keep;keep/mine.txt;share;share/man")
    message(FATAL_ERROR "after uninstall the prefix holds: ${left}")
endif()
file(REMOVE_RECURSE ${STAGE})
