/*
 * Answers by asking isatty about the descriptor beneath the stdio stream.
 */
#include "terminal.hpp"

#include <unistd.h>

namespace callbookhost {

bool isTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

}  // namespace callbookhost
