// SPDX-License-Identifier: MIT
#include "sets/set_input.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstring>

namespace rvkec::tool::sets {
namespace {

// How many files a set's input keeps open: a quarter of the process's limit,
// at least 4 and at most 1024.
size_t openLimit()
{
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 1024;
    return static_cast<size_t>(std::clamp<rlim_t>(r.rlim_cur / 4, 4, 1024));
}

// The bytes of a piece its file holds.
uint64_t held(const SetInput::Piece& p)
{
    if (p.source) return std::min(p.size, p.source->size());
    return p.reopen && p.state ? std::min(p.size, p.state->size) : 0;
}

} // namespace

SetInput::SetInput(std::string name, uint64_t length, std::vector<Piece> pieces)
    : name_(std::move(name)), length_(length), pieces_(std::move(pieces)), keepOpen_(openLimit()),
      slotOf_(pieces_.size(), 0)
{
}

std::shared_ptr<Input> SetInput::opened(size_t i) const
{
    {
        const std::lock_guard<std::mutex> lock(openMutex_);
        if (const size_t at = slotOf_[i]; at != 0) {
            Open& o = open_[at - 1];
            o.used = ++tick_;
            return o.in;
        }
    }
    std::shared_ptr<Input> in(pieces_[i].reopen());
    if (!in || in->state() != pieces_[i].state) {
        changed_ = true;
        if (!in) return nullptr;
    }
    const std::lock_guard<std::mutex> lock(openMutex_);
    if (const size_t at = slotOf_[i]; at != 0) {
        // Opened on another thread meanwhile: that one is kept.
        open_[at - 1].used = ++tick_;
        return in;
    }
    if (open_.size() >= keepOpen_) {
        // The file read longest ago is closed (once no reader holds it).
        const auto oldest = std::min_element(open_.begin(), open_.end(),
                                             [](const Open& a, const Open& b) { return a.used < b.used; });
        slotOf_[oldest->piece] = 0;
        *oldest = {i, in, ++tick_};
        slotOf_[i] = static_cast<size_t>(oldest - open_.begin()) + 1;
    } else {
        open_.push_back({i, in, ++tick_});
        slotOf_[i] = open_.size();
    }
    return in;
}

std::vector<SetInput::Piece>::const_iterator SetInput::pieceAt(uint64_t offset) const
{
    // The first piece ending after `offset`.
    return std::partition_point(pieces_.begin(), pieces_.end(),
                                [&](const Piece& p) { return p.offset + p.size <= offset; });
}

size_t SetInput::readAt(uint8_t* buffer, size_t size, uint64_t offset)
{
    if (offset >= length_) return 0;
    size = static_cast<size_t>(std::min<uint64_t>(size, length_ - offset));
    const uint64_t end = offset + size;
    // Every byte not read from a file is zero: the gaps between them, and
    // what a file does not hold.
    uint64_t filled = offset;
    const auto zeroTo = [&](uint64_t to) {
        if (to > filled) std::memset(buffer + (filled - offset), 0, static_cast<size_t>(to - filled));
        filled = std::max(filled, to);
    };
    for (auto it = pieceAt(offset); it != pieces_.end() && it->offset < end; ++it) {
        const uint64_t from = std::max(offset, it->offset);
        const uint64_t to = std::min(end, it->offset + held(*it));
        if (from >= to) continue;
        zeroTo(from);
        const size_t want = static_cast<size_t>(to - from);
        // A file that shrinks meanwhile reads as zeros past its new end (and
        // is caught as changed).
        size_t got = 0;
        if (it->source) {
            got = it->source->readAt(buffer + (from - offset), want, from - it->offset);
        } else {
            const std::shared_ptr<Input> in = opened(static_cast<size_t>(it - pieces_.begin()));
            if (in) got = in->readAt(buffer + (from - offset), want, from - it->offset);
        }
        filled = from + std::min(got, want);
        zeroTo(to);
    }
    zeroTo(end);
    return size;
}

size_t SetInput::read(uint8_t* buffer, size_t size)
{
    const size_t got = readAt(buffer, size, position_);
    position_ += got;
    return got;
}

const uint8_t* SetInput::view(uint64_t offset, size_t size) const
{
    if (size == 0 || offset >= length_) return nullptr;
    const auto it = pieceAt(offset);
    if (it == pieces_.end() || !it->source || it->offset > offset || offset - it->offset + size > held(*it))
        return nullptr;
    return it->source->view(offset - it->offset, size);
}

bool SetInput::changedSinceOpened() const
{
    if (changed_) return true;
    return std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& p) {
        if (p.source) return p.source->changedSinceOpened();
        if (!p.reopen || !p.state) return false;
        if (p.look) return p.look() != p.state;
        const std::unique_ptr<Input> in = p.reopen();
        return !in || in->state() != p.state;
    });
}

uint64_t SetInput::bytesPresent() const
{
    uint64_t sum = 0;
    for (const Piece& p : pieces_) sum += held(p);
    return sum;
}

} // namespace rvkec::tool::sets
