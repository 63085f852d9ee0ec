# orlix_windows_text_files(): on Windows the text files an install lays down (the README,
# the licence, the header, the example, the bindings, the CMake and pkg-config files) end
# their lines in CR LF, as Windows editors and tools expect. The last install rules but
# one: it rewrites each installed text file that has a bare LF.
function(orlix_windows_text_files)
    install(CODE [[
        foreach(orlix_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
            if(orlix_file MATCHES "(\\.(txt|h|c|def|pc|cmake|pas|cs|config|py|toml|md|js|ts|json)|/LICENSE)$")
                file(READ "${orlix_file}" orlix_text)
                string(REPLACE "\r\n" "\n" orlix_lf "${orlix_text}")
                string(REPLACE "\n" "\r\n" orlix_crlf "${orlix_lf}")
                if(NOT orlix_crlf STREQUAL orlix_text)
                    file(WRITE "${orlix_file}" "${orlix_crlf}")
                endif()
            endif()
        endforeach()]] ALL_COMPONENTS)
endfunction()
