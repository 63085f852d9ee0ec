# Builds the orlixcallbook wheel for one platform: the binding and the module copied into
# a staging folder, then pip with Debian's setuptools and wheel, offline.
#   cmake -DPYTHON=... -DSOURCE=bindings/python -DLIBRARY=file -DLIBRARY_NAME=name
#         -DPLATFORM=linux_x86_64|win32|win_amd64 -DSTAGE=dir -DOUT=dir -P build_wheel.cmake
get_filename_component(STAGE ${STAGE} ABSOLUTE)
get_filename_component(OUT ${OUT} ABSOLUTE)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/orlixcallbook ${OUT})
file(COPY ${SOURCE}/pyproject.toml ${SOURCE}/setup.py DESTINATION ${STAGE})
file(COPY ${SOURCE}/orlixcallbook/__init__.py DESTINATION ${STAGE}/orlixcallbook)
file(COPY_FILE ${LIBRARY} ${STAGE}/orlixcallbook/${LIBRARY_NAME})
file(GLOB old ${OUT}/orlixcallbook-*-py3-none-${PLATFORM}.whl)
if(old)
    file(REMOVE ${old})
endif()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env ORLIXCALLBOOK_WHEEL_PLATFORM=${PLATFORM}
            ${PYTHON} -m pip wheel --no-build-isolation --no-deps --no-index --disable-pip-version-check
            -w ${OUT} ${STAGE}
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
