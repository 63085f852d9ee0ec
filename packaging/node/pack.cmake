# Packs the orlixcallbook npm package: the binding with the module of each platform given,
# in lib/PLATFORM-ARCH/, as npm pack makes it.
#   cmake -DNPM=... -DSOURCE=bindings/node -DLIBRARIES=linux-x64=FILE;win32-ia32=FILE;...
#         -DSTAGE=dir -DOUT=dir -P pack.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE} ${OUT})
file(COPY ${SOURCE}/package.json ${SOURCE}/index.js ${SOURCE}/index.d.ts DESTINATION ${STAGE})
foreach(entry IN LISTS LIBRARIES)
    string(REGEX MATCH "^([a-z0-9]+-[a-z0-9]+)=(.+)$" matched "${entry}")
    if(NOT matched)
        message(FATAL_ERROR "not PLATFORM-ARCH=FILE: ${entry}")
    endif()
    set(platform ${CMAKE_MATCH_1})
    set(library ${CMAKE_MATCH_2})
    if(platform MATCHES "^win32")
        set(name OrlixCallBook.dll)
    else()
        set(name libOrlixCallBook.so.1)
    endif()
    file(MAKE_DIRECTORY ${STAGE}/lib/${platform})
    file(COPY_FILE ${library} ${STAGE}/lib/${platform}/${name})
endforeach()
execute_process(COMMAND ${NPM} pack --pack-destination ${OUT} WORKING_DIRECTORY ${STAGE}
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "npm pack failed:\n${log}")
endif()
file(REMOVE_RECURSE ${STAGE})
message(STATUS "Packed ${OUT}/orlixcallbook-*.tgz")
