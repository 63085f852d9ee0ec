# orlix_runtime_free_module(TARGET): makes a SHARED library target a Windows module that
# links no C runtime. Its DllMain is the image's entry point; it has no timestamp and a
# fixed image base, so two builds of the same sources, in any folder and under any name,
# are byte for byte the same; it is stripped and carries
# DYNAMIC_BASE, NX_COMPAT and NO_SEH (no code in it has exception handlers).
function(orlix_runtime_free_module target)
    # A fixed image base: ld would otherwise derive one from the output file's name, and
    # the same sources built under another name would differ in every relocated byte.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(entry _DllMain@12)  # stdcall decoration of DllMain
        set(base 0x67A00000)
    else()
        set(entry DllMain)
        set(base 0x367A00000)
    endif()
    set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX lib IMPORT_SUFFIX .dll.a)
    target_compile_options(${target} PRIVATE
        -ffunction-sections -fno-exceptions -fno-asynchronous-unwind-tables)
    target_link_options(${target} PRIVATE
        -nostdlib -Wl,--entry,${entry} -Wl,--gc-sections -s
        -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh -Wl,--no-insert-timestamp
        -Wl,--image-base,${base})
    # Only for the compiler's own helpers, should it call any; libgcc imports nothing.
    target_link_libraries(${target} PRIVATE gcc)
endfunction()
