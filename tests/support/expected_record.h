/* The built-in record as every test expects it, byte for byte: separator, code, text,
   written out literally rather than built, so that it checks the library's own builder.
   Valid C and C++, for the test hosts in either language. */
#ifndef ORLIXCALLBOOK_TESTS_EXPECTED_RECORD_H
#define ORLIXCALLBOOK_TESTS_EXPECTED_RECORD_H

/* The record without its NUL; as a string literal the compiler adds the NUL. */
/* clang-format off */
#define ORLIXTEST_EXPECTED_RECORD        \
    "\x01\x02" "QZ7KVM"                  \
    "\x01\x03" "Tavin"                   \
    "\x01\x04" "Pelmonorsky"             \
    "\x01\x05" "R."                      \
    "\x01\x06" ""                        \
    "\x01\x07" "19650927"                \
    "\x01\x08" "Lipova 17/23"            \
    "\x01\x09" "Novoberezk"              \
    "\x01\x0A" "61540"                   \
    "\x01\x0B" ""                        \
    "\x01\x0C" ""                        \
    "\x01\x0D" "51.275"                  \
    "\x01\x0E" "27.850"                  \
    "\x01\x0F" "KO31WG"                  \
    "\x01\x10" "Tavin Pelmonorsky, Lipova st. 17/23, Novoberezk" \
    "\x01\x11" "tavin@qz7.test"          \
    "\x01\x12" "qz7kvm.test/apiary/"     \
    "\x01\x13" ""                        \
    "\x01\x14" ""                        \
    "\x01\xFF" "Prev.call: QZ4KVM; Hobby: Beekeeping"
/* clang-format on */

/* Its length without and with the NUL. */
#define ORLIXTEST_RECORD_LENGTH 233
#define ORLIXTEST_RECORD_SIZE 234

#endif /* ORLIXCALLBOOK_TESTS_EXPECTED_RECORD_H */
