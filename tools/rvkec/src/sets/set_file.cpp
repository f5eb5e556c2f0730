// SPDX-License-Identifier: MIT
#include "sets/set_file.h"

#include <unistd.h>

#include <algorithm>

namespace rvkec::tool::sets {
namespace {

// Serves reads from a descriptor it owns, bounded by the size recorded at construction. Sequential
// reads go through readAt at position_, and the change check compares a fresh fstat with that same
// recorded state.
class SetFile final : public Input {
public:
    SetFile(int fd, const struct stat& st, std::string shown)
        : fd_(fd), name_(std::move(shown)), state_(fileStateOf(st)), permissions_(static_cast<int>(st.st_mode & 0777))
    {
    }
    ~SetFile() override { ::close(fd_); }
    // A copy would close the same descriptor a second time.
    SetFile(const SetFile&) = delete;
    SetFile& operator=(const SetFile&) = delete;

    const std::string& name() const override { return name_; }
    size_t read(uint8_t* buffer, size_t size) override
    {
        const size_t got = readAt(buffer, size, position_);
        position_ += got;
        return got;
    }
    bool seekable() const override { return true; }
    uint64_t size() const override { return state_.size; }
    // An offset past the end is accepted; the next read then returns 0.
    void seek(uint64_t offset) override { position_ = offset; }
    // Up to the size it had when opened: a file that grew meanwhile is
    // caught as changed, not read further.
    size_t readAt(uint8_t* buffer, size_t size, uint64_t offset) override
    {
        // Must come before the subtraction below, which would wrap for an offset past the end.
        // With size 100, offset 90 and 32 bytes asked for, 10 are read.
        if (offset >= state_.size) return 0;
        size = static_cast<size_t>(std::min<uint64_t>(size, state_.size - offset));
        return preadFully(fd_, buffer, size, offset, name_);
    }
    std::pair<uint64_t, uint64_t> identity() const override { return {state_.device, state_.inode}; }
    std::optional<FileState> state() const override { return state_; }
    bool changedSinceOpened() const override
    {
        struct stat st {};
        // A failing fstat counts as changed.
        return ::fstat(fd_, &st) != 0 || fileStateOf(st) != state_;
    }
    int permissions() const override { return permissions_; }

private:
    int fd_;
    std::string name_;
    FileState state_;
    int permissions_;
    uint64_t position_ = 0;
};

} // namespace

std::unique_ptr<Input> setFileInput(int fd, const struct stat& st, std::string shown)
{
    // If allocation or construction throws, no destructor runs, so the descriptor is closed here;
    // the caller must not close it in either case.
    try {
        return std::make_unique<SetFile>(fd, st, std::move(shown));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace rvkec::tool::sets
