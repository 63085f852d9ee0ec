# Compiles a host with clang-cl for the MSVC target, links it with lld-link's default
# options (SAFESEH included, on 32-bit) against the MSVC import library, and runs it
# beside the module under Wine; the host's exit status is its verdict.
#   cmake -DCLANG_CL=... -DLLD_LINK=... -DTARGET=... -DSOURCE=... -DINCLUDE=... -DSUPPORT=...
#         -DIMPLIB=... -DMODULE=... -DWORK=... -DEMULATOR=... -P check_msvc_host.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${SOURCE} NAME_WE)
# Both tools read an argument that starts with / as an option, so the files are named
# relative to the working folder. /Zl: no default runtime libraries named in the object;
# /GS-: no runtime stack checks.
file(COPY ${SOURCE} ${IMPLIB} ${MODULE} DESTINATION ${WORK})
get_filename_component(source_name ${SOURCE} NAME)
get_filename_component(implib_name ${IMPLIB} NAME)
file(RELATIVE_PATH include_dir ${WORK} ${INCLUDE})
file(RELATIVE_PATH support_dir ${WORK} ${SUPPORT})
execute_process(COMMAND ${CLANG_CL} --target=${TARGET} /nologo /c /Od /GS- /Zl /W4 /WX
                        /I${include_dir} /I${support_dir} /Fo${name}.obj -- ${source_name}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "clang-cl failed on ${SOURCE}:\n${log}")
endif()
execute_process(COMMAND ${LLD_LINK} /nologo /entry:start /subsystem:console
                        ${name}.obj ${implib_name} /out:${name}.exe
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "lld-link failed against ${IMPLIB}:\n${log}")
endif()
execute_process(COMMAND ${EMULATOR} ${WORK}/${name}.exe RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${name}.exe failed check ${status}\n${out}${err}")
endif()
file(REMOVE_RECURSE ${WORK})
