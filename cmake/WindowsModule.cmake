# orlix_runtime_free_module(TARGET): makes a SHARED library target a Windows module that
# links no C runtime. Its DllMain is the image's entry point; it has no timestamp, so
# two builds of the same sources are byte for byte the same; it is stripped and carries
# DYNAMIC_BASE, NX_COMPAT and NO_SEH (no code in it has exception handlers).
function(orlix_runtime_free_module target)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(entry _DllMain@12)  # stdcall decoration of DllMain
    else()
        set(entry DllMain)
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX lib IMPORT_SUFFIX .dll.a)
    target_compile_options(${target} PRIVATE
        -ffunction-sections -fno-exceptions -fno-asynchronous-unwind-tables)
    target_link_options(${target} PRIVATE
        -nostdlib -Wl,--entry,${entry} -Wl,--gc-sections -s
        -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh -Wl,--no-insert-timestamp)
    # Only for the compiler's own helpers, should it call any; libgcc imports nothing.
    target_link_libraries(${target} PRIVATE gcc)
endfunction()
