# The Node binding: its type declarations against what it exports. (Its host runs against
# the npm package as installed, in tests/packaging.)
find_program(ORLIX_NODE node)
if(NOT ORLIX_NODE OR NOT TEST example.koffi.install)
    message(WARNING "node or npm not found: the Node binding's declarations are not checked")
    return()
endif()
expect_test(bindings.node_declarations 0 STDOUT "^[0-9]+ exports, each declared\n$" EMPTY_STDERR
            COMMAND ${ORLIX_NODE} ${CMAKE_CURRENT_LIST_DIR}/check_declarations.js ${bindings}/node)
set_tests_properties(bindings.node_declarations PROPERTIES FIXTURES_REQUIRED example_koffi
                     ENVIRONMENT NODE_PATH=${CMAKE_CURRENT_BINARY_DIR}/examples/koffi/node_modules)
