/* without_std_handles MASK PROGRAM [ARGS...]: runs PROGRAM with the standard handles whose
   bits are in MASK missing (1 input, 2 output, 4 error; the others are this program's),
   as a Windows program is started by a service or a GUI program, and exits with its
   status. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static HANDLE inherited(DWORD which) {
    HANDLE copy = NULL;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(which), GetCurrentProcess(), &copy, 0,
                         TRUE, DUPLICATE_SAME_ACCESS))
        return NULL;
    return copy;
}

int main(int argc, char** argv) {
    static char line[32768];
    size_t used = 0;
    int i, mask;
    STARTUPINFOA start;
    PROCESS_INFORMATION process;
    DWORD status = 1;
    if (argc < 3) {
        fprintf(stderr, "usage: without_std_handles MASK PROGRAM [ARGS...]\n");
        return 2;
    }
    mask = atoi(argv[1]);
    for (i = 2; i < argc; ++i) {
        const size_t length = strlen(argv[i]);
        if (used + length + 4 >= sizeof line || strchr(argv[i], '"') != NULL) {
            fprintf(stderr, "without_std_handles: argument %d cannot be passed on\n", i);
            return 2;
        }
        used += (size_t)sprintf(line + used, "%s\"%s\"", i > 2 ? " " : "", argv[i]);
    }
    memset(&start, 0, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = (mask & 1) ? NULL : inherited(STD_INPUT_HANDLE);
    start.hStdOutput = (mask & 2) ? NULL : inherited(STD_OUTPUT_HANDLE);
    start.hStdError = (mask & 4) ? NULL : inherited(STD_ERROR_HANDLE);
    if (!CreateProcessA(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &start, &process)) {
        fprintf(stderr, "without_std_handles: cannot start %s (error %lu)\n", argv[2],
                (unsigned long)GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return (int)status;
}
