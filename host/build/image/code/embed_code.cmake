# Compiles the freestanding lookup for one target and writes its machine code as a C++
# header of bytes, with the offsets of the functions and of the operand the module writer
# fills in.
#   cmake -DCLANG=... -DNM=... -DREADOBJ=... -DTRIPLE=... -DFLAGS="a;b"
#         -DSOURCE=lookup.c -DOBJECT=... -DOUTPUT=code.hpp -DNAME=kWin32 -P embed_code.cmake
execute_process(
    COMMAND ${CLANG} --target=${TRIPLE} -std=c11 -O2 -ffreestanding -fno-builtin
            -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables
            -fno-exceptions -fno-jump-tables -fcf-protection=none -fno-pic -Wall -Wextra
            -Werror ${FLAGS} -c ${SOURCE} -o ${OBJECT}
    RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${CLANG} could not compile ${SOURCE} for ${TRIPLE}")
endif()

# Where .text lies in the object file, as llvm-readobj names it for ELF (Offset, Size) and
# for COFF (PointerToRawData, RawDataSize).
execute_process(COMMAND ${READOBJ} --sections ${OBJECT} OUTPUT_VARIABLE sections
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${READOBJ} failed on ${OBJECT}")
endif()
string(REGEX MATCH "Name: \\.text[ \n][^}]*" text "${sections}")
if(text MATCHES "RawDataSize: ([0-9]+).*PointerToRawData: (0x[0-9A-Fa-f]+)")
    set(size ${CMAKE_MATCH_1})
    math(EXPR offset ${CMAKE_MATCH_2})
elseif(text MATCHES "Offset: (0x[0-9A-Fa-f]+)\n *Size: ([0-9]+)")
    math(EXPR offset ${CMAKE_MATCH_1})
    set(size ${CMAKE_MATCH_2})
else()
    message(FATAL_ERROR "no .text section in ${OBJECT}:\n${sections}")
endif()
file(READ ${OBJECT} hex OFFSET ${offset} LIMIT ${size} HEX)

execute_process(COMMAND ${NM} --format=posix --defined-only ${OBJECT} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${NM} failed on ${OBJECT}")
endif()
# Every symbol the writer needs must be in .text: nm shows them as T or t.
function(symbol_offset pattern out)
    if(NOT symbols MATCHES "(^|\n)${pattern} [Tt] ([0-9a-fA-F]+)")
        message(FATAL_ERROR "no symbol ${pattern} in the code for ${TRIPLE}:\n${symbols}")
    endif()
    set(${out} 0x${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()
symbol_offset("_?LookupCall" lookup)
symbol_offset("callbook_anchor" anchor)
# The code is copied as it stands, so the only relocations it may have are the assembler's
# calls and jumps from one function of the code to another, which are resolved here.
execute_process(COMMAND ${READOBJ} --relocations ${OBJECT} OUTPUT_VARIABLE relocations
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${READOBJ} failed on ${OBJECT}")
endif()
string(REGEX MATCH "Section \\([0-9]+\\) \\.text {[^}]*}" code_relocations "${relocations}")
string(REPLACE "${code_relocations}" "" other_relocations "${relocations}")
if(other_relocations MATCHES "Section \\(")
    message(FATAL_ERROR "the lookup for ${TRIPLE} has data that needs relocations:\n${relocations}")
endif()
string(REGEX MATCHALL "\n *0x[0-9A-Fa-f]+ [A-Z0-9_]+ [^\n]*" lines "${code_relocations}")
foreach(line IN LISTS lines)
    # (if() tests both sides of an OR, and the second resets the first's matches)
    set(place "")
    if(line MATCHES "(0x[0-9A-Fa-f]+) (IMAGE_REL_AMD64_REL32|IMAGE_REL_I386_REL32) ([^ ]+) \\(")
        set(place ${CMAKE_MATCH_1})
        set(name ${CMAKE_MATCH_3})
    elseif(line MATCHES "(0x[0-9A-Fa-f]+) (R_X86_64_PLT32|R_X86_64_PC32) ([^ ]+) 0xFFFFFFFFFFFFFFFC")
        set(place ${CMAKE_MATCH_1})
        set(name ${CMAKE_MATCH_3})
    endif()
    if(place)
        if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_@]*$")
            message(FATAL_ERROR "a relocation in the code for ${TRIPLE} names '${name}'")
        endif()
        symbol_offset("${name}" value)
        # The target less the end of the 4-byte field, little-endian, in place of its
        # bytes (which hold no addend for these relocations).
        math(EXPR displacement "(${value} - ${place} - 4) & 0xFFFFFFFF" OUTPUT_FORMAT HEXADECIMAL)
        string(REGEX REPLACE "^0x" "" displacement "${displacement}")
        string(LENGTH "${displacement}" digits)
        while(digits LESS 8)
            string(PREPEND displacement 0)
            math(EXPR digits "${digits} + 1")
        endwhile()
        string(TOLOWER "${displacement}" displacement)
        string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" field "${displacement}")
        math(EXPR at "${place} * 2")
        math(EXPR after "${at} + 8")
        string(SUBSTRING "${hex}" ${at} 8 old)
        if(NOT old STREQUAL "00000000")
            message(FATAL_ERROR "a relocation at ${place} in the code for ${TRIPLE} has an addend")
        endif()
        string(SUBSTRING "${hex}" 0 ${at} before)
        string(SUBSTRING "${hex}" ${after} -1 rest)
        set(hex "${before}${field}${rest}")
    else()
        message(FATAL_ERROR "the lookup for ${TRIPLE} needs a relocation this build cannot resolve:${line}")
    endif()
endforeach()


set(entry 0)
if(TRIPLE MATCHES "windows")
    symbol_offset("_?callbook_entry[@0-9]*" entry)
endif()
if(symbols MATCHES "(^|\n)[^ ]+ [DdBbRr] ")
    message(FATAL_ERROR "the lookup for ${TRIPLE} has data outside its code:\n${symbols}")
endif()

string(LENGTH "${hex}" digits)
set(bytes "")
foreach(at RANGE 0 ${digits} 32)
    string(SUBSTRING "${hex}" ${at} 32 line)
    if(line)
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," line "${line}")
        string(APPEND bytes "    ${line}\n")
    endif()
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from ${SOURCE} for ${TRIPLE}; do not edit.
#include <cstddef>

namespace callbookbuild::code {

inline constexpr unsigned char ${NAME}Bytes[${size}] = {
${bytes}};
inline constexpr std::size_t ${NAME}Lookup = ${lookup};
inline constexpr std::size_t ${NAME}Entry = ${entry};
inline constexpr std::size_t ${NAME}Anchor = ${anchor};

}  // namespace callbookbuild::code
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
