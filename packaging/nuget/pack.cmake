# Packs the OrlixCallBook NuGet package: the C# binding compiled to a class library,
# OrlixCallBook.Net.dll (the native module is OrlixCallBook.dll, and the two must be able
# to stand in one folder), and the module of each platform given, in runtimes/RID/native.
# The Linux library goes by the name DllImport looks for, libOrlixCallBook.so, so the
# package needs no Mono config. build/OrlixCallBook.targets copies the module beside the
# program in .NET Framework and Mono projects, which do not read runtimes/.
#   cmake -DNUGET=... -DMCS=... -DNUSPEC=file -DLICENSE=file
#         -DBUILDS=linux-x64=BUILD;win-x86=BUILD;win-x64=BUILD -DSTAGE=dir -DOUT=dir
#         -P pack.cmake
# Its files come from the build trees' install rules: the C# binding the first installs,
# and the module each installs.
include(${CMAKE_CURRENT_LIST_DIR}/../stage.cmake)
get_filename_component(STAGE ${STAGE} ABSOLUTE)
get_filename_component(OUT ${OUT} ABSOLUTE)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/package/lib/net45 ${OUT})
set(first TRUE)
foreach(entry IN LISTS BUILDS)
    orlix_split_build(${entry} rid build)
    orlix_stage(${build} ${STAGE}/${rid})
    orlix_staged_module(${STAGE}/${rid} module)
    if(first)
        orlix_staged_binding(${STAGE}/${rid} csharp binding)
        execute_process(COMMAND ${MCS} -nologo -warnaserror -target:library -optimize
                                -out:${STAGE}/package/lib/net45/OrlixCallBook.Net.dll
                                ${binding}/OrlixCallBook.cs
                        RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
        if(failed)
            message(FATAL_ERROR "the C# binding does not compile:\n${log}")
        endif()
        set(first FALSE)
    endif()
    if(rid MATCHES "^win")
        set(name OrlixCallBook.dll)
    else()
        set(name libOrlixCallBook.so)
    endif()
    file(MAKE_DIRECTORY ${STAGE}/package/runtimes/${rid}/native)
    file(COPY_FILE ${module} ${STAGE}/package/runtimes/${rid}/native/${name})
endforeach()
file(COPY_FILE ${LICENSE} ${STAGE}/package/LICENSE.txt)
file(COPY ${CMAKE_CURRENT_LIST_DIR}/build DESTINATION ${STAGE}/package)
file(COPY ${NUSPEC} DESTINATION ${STAGE}/package)
get_filename_component(nuspec ${NUSPEC} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${STAGE}/home
                        ${NUGET} pack ${STAGE}/package/${nuspec} -BasePath ${STAGE}/package
                        -OutputDirectory ${OUT}
                        -NonInteractive
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "nuget pack failed:\n${log}")
endif()
# No warning is let pass but one: the nuget this platform ships predates runtimes/RID/
# native and takes each native DLL there for a managed assembly outside lib/, which it
# is not. Every other issue of its analysis fails the pack.
string(REGEX REPLACE "Issue: Assembly outside lib folder\\.[ \r\n]*Description: The assembly 'runtimes/win-x(86|64)/native/OrlixCallBook\\.dll' is not inside the 'lib' folder[^\r\n]*[ \r\n]*Solution: Move it into the 'lib' folder if it should be referenced\\.[ \r\n]*"
       "" remaining "${log}")
string(REGEX REPLACE "WARNING: [0-9]+ issue\\(s\\) found with package 'OrlixCallBook'\\.[ \r\n]*" "" remaining
       "${remaining}")
if(remaining MATCHES "WARNING|[Ww]arning:|Issue:")
    message(FATAL_ERROR "nuget pack warned:\n${log}")
endif()

# The licence as an SPDX expression, which NuGet clients show and check: the nuget this
# platform ships predates the element and refuses it in a .nuspec it packs, so it is
# written into the packed one, and the package zipped again.
file(GLOB nupkg ${OUT}/OrlixCallBook.*.nupkg)
set(unpacked ${STAGE}/unpacked)
file(MAKE_DIRECTORY ${unpacked})
file(ARCHIVE_EXTRACT INPUT ${nupkg} DESTINATION ${unpacked})
file(READ ${unpacked}/OrlixCallBook.nuspec manifest)
if(NOT manifest MATCHES "<license ")
    string(REPLACE "</requireLicenseAcceptance>"
                   "</requireLicenseAcceptance>\n    <license type=\"expression\">MIT</license>"
                   manifest "${manifest}")
endif()
file(WRITE ${unpacked}/OrlixCallBook.nuspec "${manifest}")
file(GLOB entries RELATIVE ${unpacked} ${unpacked}/*)
file(REMOVE ${nupkg})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${nupkg} --format=zip -- ${entries}
                WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "the NuGet package was not zipped again")
endif()
file(REMOVE_RECURSE ${STAGE})
message(STATUS "Packed the NuGet package into ${OUT}")
