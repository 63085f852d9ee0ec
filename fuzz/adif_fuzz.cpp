// Fuzz target for the ADIF library: any bytes read as a log by Reader, one unit at a time,
// and by ParallelReader split over threads, must give the same units (bytes, kind, line,
// fields, <EOR>), the same output in the same order, or the same error on the same line.
// The input is split into
//   byte 0   threads, 2 to 4
//   byte 1   the bytes of a part, 1 to 256
//   byte 2   the bytes a read gives, 1 to 64 (0: all at once)
//   the rest the log
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "adif/parallel.hpp"
#include "adif/reader.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// A unit as a string of all that is compared: kind, line, <EOR>, fields and bytes.
std::string describe(const adif::Unit& unit) {
    std::string out = std::to_string(static_cast<int>(unit.kind)) + " " +
                      std::to_string(unit.line) + " " + std::to_string(unit.eor) + " ";
    for (const adif::Field& field : unit.fields)
        out += std::to_string(field.tag) + ":" + std::to_string(field.nameLength) + ":" +
               std::to_string(field.typeLength) + ":" + std::to_string(field.data) + ":" +
               std::to_string(field.dataLength) + " ";
    out += unit.bytes;
    return out;
}

adif::Source from(const std::string& log, std::size_t step) {
    auto at = std::make_shared<std::size_t>(0);
    return [&log, step, at](char* into, std::size_t size, std::size_t& got) {
        got = std::min({size, step, log.size() - *at});
        std::copy_n(log.data() + *at, got, into);
        *at += got;
        return true;
    };
}

class Keeper : public adif::UnitHandler {
  public:
    bool unit(unsigned, std::uint64_t ordinal, const adif::Unit& unit, std::string& out) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto at = static_cast<std::size_t>(ordinal);
        if (units.size() <= at) units.resize(at + 1);
        check(units[at].empty());  // each unit once
        units[at] = describe(unit);
        out += "[" + std::to_string(ordinal) + "]";
        out += unit.bytes;
        return true;
    }
    bool write(std::string_view bytes) override {
        written += bytes;
        return true;
    }
    std::vector<std::string> units;
    std::string written;

  private:
    std::mutex mutex_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const unsigned threads = 2 + data[0] % 3;
    const std::size_t part = 1 + data[1];
    const std::size_t step = data[2] % 65 == 0 ? std::size_t{1} << 20 : data[2] % 65;
    const std::string log(reinterpret_cast<const char*>(data + 3), size - 3);

    adif::Reader alone(from(log, std::size_t{1} << 20));
    std::vector<std::string> units;
    std::string written;
    adif::Unit unit;
    while (alone.next(unit)) {
        written += "[" + std::to_string(units.size()) + "]";
        written += unit.bytes;
        units.push_back(describe(unit));
    }

    adif::ParallelReader split(from(log, step), {threads, part});
    Keeper keeper;
    const bool whole = split.run(keeper);
    check(whole == alone.error().empty());
    check(split.error() == alone.error());
    check(split.errorLine() == alone.errorLine());
    check(keeper.units == units);
    check(keeper.written == written);
    return 0;
}
