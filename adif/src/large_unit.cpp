#include "adif/large_unit.hpp"

#include "large_state.hpp"

namespace adif {

LargeUnit::LargeUnit() : state_(std::make_unique<detail::LargeState>()) {}
LargeUnit::~LargeUnit() = default;

const Unit& LargeUnit::unit() const {
    return state_->unit;
}
std::uint64_t LargeUnit::size() const {
    return state_->unitSize;
}
long LargeUnit::line() const {
    return state_->line;
}
const std::string& LargeUnit::error() const {
    return state_->error;
}
std::uint64_t LargeUnit::offsetAt(std::size_t offset) const {
    return state_->real(std::min(offset, state_->unit.bytes.size()));
}

long LargeUnit::lineAt(std::size_t offset) {
    long breaks = 0;
    state_->breaksBefore(offsetAt(offset), breaks);
    return state_->line + breaks;
}

bool LargeUnit::write(const Sink& sink) {
    return state_->copy(0, state_->unitSize, sink);
}

int LargeUnit::fill(const FieldSet& names, const FillValues& values, std::size_t count,
                    bool overwrite, const Sink& sink) {
    detail::LargeState& state = *state_;
    const char* const begin = state.unit.bytes.data();
    const char* const end = begin + state.unit.bytes.size();
    bool going = true;
    const int filled =
        fillRecordPieces(state.unit, names, values, count, overwrite, [&](std::string_view piece) {
            // The callback returns nothing, so after a failure the pieces still to come are passed
            // over.
            if (!going) return;
            if (piece.data() >= begin && piece.data() + piece.size() <= end) {
                const auto from = static_cast<std::size_t>(piece.data() - begin);
                going = state.copy(state.real(from), state.real(from + piece.size()), sink);
            } else {
                going = sink(piece);
            }
        });
    // A sink that refuses leaves error() as it was; a failed file read sets it.
    return going ? filled : -1;
}

}  // namespace adif
