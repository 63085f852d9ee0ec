# callbook-lookup --adif never loses a log: closed standard streams, an empty input, links,
# devices, folders and read-only files as OUT, a module that prints or ends the process,
# another program writing the log, signals mid-run. Each case runs log_safety.sh once,
# natively and for the Windows host under Wine (where the case exists there).
set(log_safety_cases closed_stdin closed_stdout closed_stderr empty_input device folder
                     read_only prints exits crash writer kill_TERM kill_INT kill_HUP
                     kill_KILL output_dash)
if(NOT WIN32)
    # Links, device nodes, owners, advisory locks and mounts of POSIX files; a name as
    # long as a name may be (Windows limits the whole path).
    list(APPEND log_safety_cases symlink owner locked mount_point long_name)

    # Where the system has no unnamed files: what a later run removes of an earlier one's.
    add_executable(leftovers_tests ${CMAKE_CURRENT_LIST_DIR}/leftovers_test.cpp)
    target_compile_definitions(leftovers_tests PRIVATE
        ORLIX_TEST_WORK="${CMAKE_CURRENT_BINARY_DIR}/leftovers")
    target_link_libraries(leftovers_tests PRIVATE callbook_host_common GTest::gtest_main
                                                  orlix_warnings)
    gtest_discover_tests(leftovers_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endif()
set(log_safety_spawner "")
if(WIN32)
    # A Windows program started without standard handles, as a service or a GUI program
    # starts one: what a shell's closed streams do not make under Wine.
    list(APPEND log_safety_cases missing_handles)
    add_executable(without_std_handles ${CMAKE_CURRENT_LIST_DIR}/win/without_std_handles.c)
    target_link_options(without_std_handles PRIVATE -static-libgcc)
    set(log_safety_spawner $<TARGET_FILE:without_std_handles>)
endif()
foreach(case IN LISTS log_safety_cases)
    add_test(NAME log_safety.${case}
             COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/log_safety.sh ${case}
                     ${CMAKE_CURRENT_BINARY_DIR}/log_safety/${case}
                     $<TARGET_FILE:callbook-lookup> ${ORLIX_STANDIN_DIR}
                     ${CMAKE_SHARED_LIBRARY_SUFFIX} ${PROJECT_SOURCE_DIR}/tests/adif/logs
                     ${PROJECT_SOURCE_DIR}/tests/adif/expected "${log_safety_spawner}"
                     ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(log_safety.${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
