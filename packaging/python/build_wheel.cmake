# Builds the orlixcallbook wheel for one platform from a build tree's install rules: the
# Python binding and the module installed into a staging folder, the module placed in the
# package, then pip with Debian's setuptools and wheel, offline.
# The Linux wheel is tagged manylinux_2_N_x86_64, N the newest glibc symbol version the
# library needs (readelf's list of version needs), and never below the 2.17 that pip's
# oldest manylinux platforms assume; LICENSE goes in the .dist-info.
#   cmake -DPYTHON=... -DBUILD=dir -DPLATFORM=linux_x86_64|win32|win_amd64 [-DREADELF=...]
#         -DLICENSE=file -DSTAGE=dir -DOUT=dir -P build_wheel.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../stage.cmake)
get_filename_component(STAGE ${STAGE} ABSOLUTE)
get_filename_component(OUT ${OUT} ABSOLUTE)
file(REMOVE_RECURSE ${STAGE})
orlix_stage(${BUILD} ${STAGE}/prefix)
orlix_staged_module(${STAGE}/prefix module)
orlix_staged_binding(${STAGE}/prefix python binding)
file(COPY ${binding}/ DESTINATION ${STAGE}/wheel)
get_filename_component(name ${module} NAME)
if(name MATCHES "^libOrlixCallBook\\.so")
    set(name libOrlixCallBook.so.1)
endif()
file(COPY_FILE ${module} ${STAGE}/wheel/orlixcallbook/${name})
file(COPY_FILE ${LICENSE} ${STAGE}/wheel/LICENSE)
if(PLATFORM STREQUAL "linux_x86_64")
    execute_process(COMMAND ${READELF} -V --wide ${module} RESULT_VARIABLE failed
                    OUTPUT_VARIABLE versions ERROR_VARIABLE versions)
    if(failed)
        message(FATAL_ERROR "readelf -V ${module} failed:\n${versions}")
    endif()
    set(glibc 17)
    string(REGEX MATCHALL "GLIBC_2\\.[0-9]+" needed "${versions}")
    foreach(version IN LISTS needed)
        string(REGEX REPLACE "GLIBC_2\\." "" minor ${version})
        if(minor GREATER glibc)
            set(glibc ${minor})
        endif()
    endforeach()
    set(PLATFORM manylinux_2_${glibc}_x86_64)
endif()
file(MAKE_DIRECTORY ${OUT})
file(GLOB old ${OUT}/orlixcallbook-*-py3-none-*.whl)
if(old)
    file(REMOVE ${old})
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ORLIXCALLBOOK_WHEEL_PLATFORM=${PLATFORM}
            ${PYTHON} -m pip wheel --no-build-isolation --no-deps --no-index --disable-pip-version-check
            -w ${OUT} ${STAGE}/wheel
    RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
    message(FATAL_ERROR "the ${PLATFORM} wheel was not built:\n${log}")
endif()
file(GLOB built ${OUT}/orlixcallbook-*-py3-none-${PLATFORM}.whl)
if(NOT built)
    message(FATAL_ERROR "pip made no py3-none-${PLATFORM} wheel:\n${log}")
endif()
file(REMOVE_RECURSE ${STAGE})
message(STATUS "Built ${built}")
