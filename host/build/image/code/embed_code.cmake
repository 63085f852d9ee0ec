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

# The code is copied as it stands: any relocation left in the object would be wrong in
# every module built from it.
execute_process(COMMAND ${READOBJ} --relocations ${OBJECT} OUTPUT_VARIABLE relocations
                RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${READOBJ} failed on ${OBJECT}")
endif()
if(relocations MATCHES "Section \\(")
    message(FATAL_ERROR "the lookup for ${TRIPLE} needs relocations:\n${relocations}")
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
