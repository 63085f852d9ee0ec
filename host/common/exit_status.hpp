// The exit statuses of the host programs, in one place. Above 63 they are those of
// sysexits.h, so that scripts and mail filters read them the usual way.
#ifndef ORLIXCALLBOOK_HOST_EXIT_STATUS_HPP
#define ORLIXCALLBOOK_HOST_EXIT_STATUS_HPP

namespace callbookhost {

// callbook-check: at least one check failed.
constexpr int kExitFailed = 1;
// The command line is wrong.
constexpr int kExitUsage = 64;
// The input data is malformed (an ADIF log that cannot be read as one).
constexpr int kExitDataError = 65;
// The input cannot be opened, or is empty where an existing file would be replaced.
constexpr int kExitNoInput = 66;
// The module is not loaded or its entry point not bound.
constexpr int kExitUnavailable = 69;
// The module did something no caller can go on from: an answer outside its results, or
// ending the process before the run was done.
constexpr int kExitSoftware = 70;
// The system refused what the run needs: memory, a thread, a descriptor.
constexpr int kExitOsError = 71;
// The output file cannot be created, written in its folder or replaced.
constexpr int kExitCannotCreate = 73;
// Reading the input or writing the output failed.
constexpr int kExitIoError = 74;
// Something else changed the files while the run used them; running again may succeed.
constexpr int kExitTempFail = 75;

// The statuses a lookup result can take (0 to 3) stay apart from the program's own.
static_assert(kExitUsage > 3 && kExitFailed == 1, "the low statuses are lookup results");
static_assert(kExitUsage < kExitDataError && kExitDataError < kExitNoInput &&
                  kExitNoInput < kExitUnavailable && kExitUnavailable < kExitSoftware &&
                  kExitSoftware < kExitOsError && kExitOsError < kExitCannotCreate &&
                  kExitCannotCreate < kExitIoError && kExitIoError < kExitTempFail,
              "the statuses are those of sysexits.h, in its order");
static_assert(kExitTempFail < 126, "126 and above are the shell's own");

}  // namespace callbookhost

#endif  // ORLIXCALLBOOK_HOST_EXIT_STATUS_HPP
