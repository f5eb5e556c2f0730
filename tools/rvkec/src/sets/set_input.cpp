// SPDX-License-Identifier: MIT
#include "sets/set_input.h"

#include <algorithm>
#include <cstring>

namespace rvkec::tool::sets {
namespace {

// The bytes of a piece its file holds.
uint64_t held(const SetInput::Piece& p)
{
    if (p.source) return std::min(p.size, p.source->size());
    return p.reopen && p.state ? std::min(p.size, p.state->size) : 0;
}

} // namespace

SetInput::SetInput(std::string name, uint64_t length, std::vector<Piece> pieces)
    : name_(std::move(name)), length_(length), pieces_(std::move(pieces))
{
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
    std::memset(buffer, 0, size);
    const uint64_t end = offset + size;
    for (auto it = pieceAt(offset); it != pieces_.end() && it->offset < end; ++it) {
        const uint64_t from = std::max(offset, it->offset);
        const uint64_t to = std::min(end, it->offset + held(*it));
        if (from >= to) continue;
        const size_t want = static_cast<size_t>(to - from);
        // A file that shrinks meanwhile reads as zeros past its new end (and
        // is caught as changed).
        if (it->source) {
            it->source->readAt(buffer + (from - offset), want, from - it->offset);
            continue;
        }
        std::unique_ptr<Input> in = it->reopen();
        if (!in || in->state() != it->state) {
            changed_ = true;
            if (!in) continue;
        }
        in->readAt(buffer + (from - offset), want, from - it->offset);
    }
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
