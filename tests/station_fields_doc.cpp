// Prints the station fields as the documentation lists them, from the table the program
// fills them by: --man for the manual page's list, --markdown for a table in Markdown.
#include <cstdio>
#include <cstring>
#include <string>

#include "station.hpp"

int main(int argc, char** argv) {
    using namespace callbookhost;
    const bool man = argc == 2 && std::strcmp(argv[1], "--man") == 0;
    const bool markdown = argc == 2 && std::strcmp(argv[1], "--markdown") == 0;
    if (!man && !markdown) {
        std::fputs("usage: station_fields_doc --man|--markdown\n", stderr);
        return 64;
    }
    std::string text = man ? ".Bl -tag -width GRIDSQUARE -compact\n"
                           : "| ADIF field | From the record |\n|---|---|\n";
    for (int row = 0; row < kStationFieldCount; ++row) {
        const auto field = static_cast<StationField>(row);
        if (man)
            text +=
                std::string(".It Li ") + adifName(field) + "\n" + stationFieldSource(field) + "\n";
        else
            text +=
                std::string("| `") + adifName(field) + "` | " + stationFieldSource(field) + " |\n";
    }
    if (man) text += ".El\n";
    return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 74 : 0;
}
