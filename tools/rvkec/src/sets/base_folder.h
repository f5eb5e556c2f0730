// SPDX-License-Identifier: MIT
// A set's base folder, held open: every name of the set is reached from it
// one component at a time (openat, never following a symbolic link), so
// that a name from a file table, or a link planted under the base, cannot
// lead a read or a write anywhere else.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "io/files.h"

namespace rvkec::tool::sets {

// A descriptor closed when dropped.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept;
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A folder reached under the base, or why it is not.
struct FolderAt {
    Fd fd;
    std::string why; // set when fd is not: "missing", or a reason to refuse
    bool missing = false;
};

class BaseFolder {
public:
    // ToolError when `path` is no folder.
    explicit BaseFolder(const std::string& path);
    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }

    // The folder named by the components of `path` before its last one
    // (the base itself for a name without '/'); with `create`, the folders
    // missing on the way are made (permission bits 0777 less the umask).
    FolderAt parentOf(std::string_view path, bool create) const;
    // The folder named by `path` itself.
    FolderAt folder(std::string_view path, bool create) const;
    // The last component of `path`.
    static std::string leaf(std::string_view path);
    // The file of the set named `path`, for reading; nullopt with `why` when
    // it is not there as a regular file reached without links.
    std::unique_ptr<Input> openFile(std::string_view path, std::string& why, bool& missing) const;

private:
    FolderAt walk(std::string_view path, bool create) const;
    std::string path_;
    Fd fd_;
};

// The state the files of a set are in now, looked at without opening them:
// each name's folder reached from the base as above (the last one kept open,
// so that a folder's files named one after the other, as a file table lists
// them, cost one call each), the name itself never followed as a link. Safe
// from several threads.
class StatesAt {
public:
    explicit StatesAt(const BaseFolder& base) : base_(base) {}
    // None when the name holds no regular file reached without links.
    std::optional<FileState> stateOf(std::string_view path) const;

private:
    const BaseFolder& base_;
    mutable std::mutex mutex_;
    mutable std::string folder_; // the folder open as parent_, as named
    mutable Fd parent_;
};

} // namespace rvkec::tool::sets
