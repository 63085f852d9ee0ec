# The uninstall target removes every file the installs from the build tree put in place,
# one prefix after another, and each folder they created, and leaves a folder that was
# there before.
#   cmake -DBUILD=... -DSTAGE=... -P check_uninstall.cmake
file(REMOVE_RECURSE ${STAGE})
file(GLOB old_records ${BUILD}/install_manifest*.txt ${BUILD}/install_files.txt
                      ${BUILD}/install_created_folders.txt)
if(old_records)
    file(REMOVE ${old_records})
endif()
foreach(prefix first second)
    file(MAKE_DIRECTORY ${STAGE}/${prefix}/share/man ${STAGE}/${prefix}/keep)
    file(WRITE ${STAGE}/${prefix}/keep/mine.txt "not ours\n")
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${STAGE}/${prefix}
                    RESULT_VARIABLE failed OUTPUT_QUIET)
    if(failed)
        message(FATAL_ERROR "cmake --install --prefix ${STAGE}/${prefix} failed")
    endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target uninstall
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "the uninstall target failed:\n${log}")
endif()
foreach(prefix first second)
    file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE ${STAGE}/${prefix} ${STAGE}/${prefix}/*)
    list(SORT left)
    if(NOT "${left}" STREQUAL "keep;keep/mine.txt;share;share/man")
        message(FATAL_ERROR "after uninstall the ${prefix} prefix holds: ${left}")
    endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
