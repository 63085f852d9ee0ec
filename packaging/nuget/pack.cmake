# Packs the OrlixCallBook NuGet package: the C# binding compiled to a class library,
# OrlixCallBook.Net.dll (the native module is OrlixCallBook.dll, and the two must be able
# to stand in one folder), and the module of each platform given, in runtimes/RID/native.
# The Linux library goes by the name DllImport looks for, libOrlixCallBook.so, so the
# package needs no Mono config.
#   cmake -DNUGET=... -DMCS=... -DSOURCE=<source tree> -DNUSPEC=file
#         -DLIBRARIES=linux-x64=FILE;win-x86=FILE;win-x64=FILE -DSTAGE=dir -DOUT=dir
#         -P pack.cmake
get_filename_component(STAGE ${STAGE} ABSOLUTE)
get_filename_component(OUT ${OUT} ABSOLUTE)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/lib/net45 ${OUT})
execute_process(COMMAND ${MCS} -nologo -warnaserror -target:library -optimize
                        -out:${STAGE}/lib/net45/OrlixCallBook.Net.dll
                        ${SOURCE}/bindings/csharp/OrlixCallBook.cs
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "the C# binding does not compile:\n${log}")
endif()
file(COPY_FILE ${SOURCE}/LICENSE ${STAGE}/LICENSE.txt)
file(COPY ${NUSPEC} DESTINATION ${STAGE})
foreach(entry IN LISTS LIBRARIES)
    string(REGEX MATCH "^([a-z0-9]+-[a-z0-9]+)=(.+)$" matched "${entry}")
    if(NOT matched)
        message(FATAL_ERROR "not RID=FILE: ${entry}")
    endif()
    set(rid ${CMAKE_MATCH_1})
    set(library ${CMAKE_MATCH_2})
    if(rid MATCHES "^win")
        set(name OrlixCallBook.dll)
    else()
        set(name libOrlixCallBook.so)
    endif()
    file(MAKE_DIRECTORY ${STAGE}/runtimes/${rid}/native)
    file(COPY_FILE ${library} ${STAGE}/runtimes/${rid}/native/${name})
endforeach()
get_filename_component(nuspec ${NUSPEC} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${STAGE}/home
                        ${NUGET} pack ${STAGE}/${nuspec} -BasePath ${STAGE} -OutputDirectory ${OUT}
                        -NonInteractive
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "nuget pack failed:\n${log}")
endif()
file(REMOVE_RECURSE ${STAGE})
message(STATUS "Packed the NuGet package into ${OUT}")
