/*
 * Passes batches from a reading thread to the filler through a ring of slots, under one mutex and
 * one condition variable. The counters only grow, keeping released_ <= taken_ <= read_ <=
 * released_ + kBatches, so a slot is refilled only after the filler has given it back. An empty
 * batch ends the reading and is not counted.
 */
#include "read_ahead.hpp"

#include "answer_cache.hpp"

namespace callbookhost {

ReadAhead::ReadAhead(AdifReader& reader, std::size_t batchSize)
    : reader_(reader), batchSize_(batchSize > 0 ? batchSize : 1) {
    thread_ = std::thread([this] { run(); });
}

const ReadAhead::Batch* ReadAhead::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_ > released_) {  // the batch given last is done with
        ++released_;
        changed_.notify_all();
    }
    // Batches read before ended_ was set are still handed out; nullptr comes once none is left.
    changed_.wait(lock, [this] { return read_ > taken_ || ended_; });
    if (read_ == taken_) return nullptr;
    return &batches_[taken_++ % kBatches];
}

void ReadAhead::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        changed_.notify_all();
    }
    // Not joinable when the destructor calls this after an earlier finish().
    if (thread_.joinable()) thread_.join();
}

void ReadAhead::run() {
    for (;;) {
        Batch* batch = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With read_ 3 and released_ 0 every slot is in use; once released_ is 1, batch 3 goes
            // into slot 0.
            changed_.wait(lock, [this] { return stop_ || read_ - released_ < kBatches; });
            if (!stop_) batch = &batches_[read_ % kBatches];
        }
        // A free batch is the reading thread's alone until it is counted as read.
        if (batch != nullptr) read(*batch);
        std::lock_guard<std::mutex> lock(mutex_);
        if (batch == nullptr || batch->count == 0) {
            ended_ = true;
            changed_.notify_all();
            return;
        }
        ++read_;
        changed_.notify_all();
    }
}

void ReadAhead::read(Batch& batch) {
    batch.count = reader_.next(batch.units, batchSize_);
    // The units' bytes copied out of the reader's buffer, which the next read may reuse.
    batch.bytes.clear();
    for (std::size_t i = 0; i < batch.count; ++i) batch.bytes += batch.units[i].bytes;
    if (batch.calls.size() < batch.count) batch.calls.resize(batch.count);
    std::size_t at = 0;
    // The views are set only now, since appending could have moved the bytes.
    for (std::size_t i = 0; i < batch.count; ++i) {
        AdifUnit& unit = batch.units[i];
        unit.bytes = std::string_view(batch.bytes.data() + at, unit.bytes.size());
        at += unit.bytes.size();
        Call& call = batch.calls[i];
        call.asked = unit.kind == AdifUnit::Kind::Record && contactCall(unit, call.text) &&
                     call.text.find('\0') == std::string::npos;
        if (call.asked) call.hash = AnswerCache::hashOf(call.text);
    }
}

}  // namespace callbookhost
