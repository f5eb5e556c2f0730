// SPDX-License-Identifier: MIT
// A set's data as one input: its files laid end to end, each from its
// entry's offset (a sector boundary), zeros in the gaps. A file missing, or
// shorter than its entry says, reads as zeros where its bytes are not; a
// longer one is read only up to its entry's size. Format 2's engine runs
// over it unchanged, as over one file.
//
// A set may hold more files than a process may keep open: a file is held
// open only when given so, else opened again when read (`reopen`) and
// checked to be in the state it was in when first read; the files last read
// stay open, up to a share of the process's limit on open files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "io/files.h"

namespace rvkec::tool::sets {

class SetInput final : public Input {
public:
    struct Piece {
        uint64_t offset = 0;           // in the set's data
        uint64_t size = 0;             // the entry's
        std::unique_ptr<Input> source; // held open; null: see reopen
        // Opens the file again (null when it cannot), which must then be in
        // `state`; neither: the file is missing.
        std::function<std::unique_ptr<Input>()> reopen;
        std::optional<FileState> state;
        // The state the file is in now, looked at without opening it (none
        // when it holds no regular file); null: opened again to look.
        std::function<std::optional<FileState>()> look;
    };
    // `pieces` by offset, not overlapping, within `length`.
    SetInput(std::string name, uint64_t length, std::vector<Piece> pieces);
    const std::string& name() const override { return name_; }
    size_t read(uint8_t* buffer, size_t size) override;
    bool seekable() const override { return true; }
    uint64_t size() const override { return length_; }
    void seek(uint64_t offset) override { position_ = offset; }
    size_t readAt(uint8_t* buffer, size_t size, uint64_t offset) override;
    const uint8_t* view(uint64_t offset, size_t size) const override;
    // Whether any of the files was written to since it was opened (those
    // opened for each read: looked at again now, at their names).
    bool changedSinceOpened() const override;
    // The bytes of the set's data its files hold (each up to its entry's
    // size): what a repair has to work from.
    uint64_t bytesPresent() const;

private:
    // The piece holding `offset`, or the first one after it.
    std::vector<Piece>::const_iterator pieceAt(uint64_t offset) const;
    // Piece i's file opened again, or as kept open since its last read;
    // null when it cannot be opened. Safe from several threads.
    std::shared_ptr<Input> opened(size_t i) const;

    struct Open {
        size_t piece = 0;
        std::shared_ptr<Input> in;
        uint64_t used = 0;
    };

    std::string name_;
    uint64_t length_;
    std::vector<Piece> pieces_;
    uint64_t position_ = 0;
    mutable std::atomic<bool> changed_{false}; // a file reopened in another state
    size_t keepOpen_;                          // files kept open at most
    mutable std::mutex openMutex_;
    mutable std::vector<Open> open_;           // the files kept open
    mutable std::vector<size_t> slotOf_;       // each piece's place in open_, plus 1 (0: not open)
    mutable uint64_t tick_ = 0;
};

} // namespace rvkec::tool::sets
