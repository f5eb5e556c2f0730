// SPDX-License-Identifier: MIT
#include "sets/collect.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/errors.h"
#include "io/names.h"
#include "sets/file_table.h"

namespace rvkec::tool::sets {
namespace {

// Turns the paths given to collectSet into one sorted list of entries without duplicates, plus
// notes on what was passed over. Each path is resolved, checked to lie under the base and made
// relative to it; Walk then records it and, for a folder, recurses between take and folder,
// appending to the one Collected. A path that cannot be read or a name the table refuses throws
// and abandons the whole collection, whereas links and special files merely earn a note.
[[noreturn]] void failOn(const std::string& name, int err)
{
    throw ToolError(printableName(name) + ": " + std::strerror(err));
}

Entry entryOf(const std::string& rel, const struct stat& st)
{
    // The checksum and offset keep their zeros here; only what stat tells is filled in.
    Entry e;
    e.type = S_ISDIR(st.st_mode) ? EntryType::Folder : EntryType::File;
    e.path = rel;
    e.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    e.mode = static_cast<uint32_t>(st.st_mode & 07777);
    // For example, 5 s and 7 ns become 5,000,000,007.
    e.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return e;
}

std::string kindOf(mode_t m)
{
    if (S_ISLNK(m)) return "a symbolic link (not followed)";
    if (S_ISFIFO(m)) return "a FIFO";
    if (S_ISSOCK(m)) return "a socket";
    if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
    return "not a regular file or folder";
}

struct Walk {
    const std::string& baseReal;
    const std::string& recoveryReal;
    Collected& out;

    std::string full(const std::string& rel) const { return rel.empty() ? baseReal : baseReal + "/" + rel; }

    void take(const std::string& rel, const struct stat& st)
    {
        if (full(rel) == recoveryReal) return; // the recovery file is never its own file
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            out.notes.push_back(printableName(rel) + ": " + kindOf(st.st_mode) + "; skipped");
            return;
        }
        // The base has an empty relative path and gets no entry of its own; only its contents are
        // recorded.
        if (!rel.empty()) {
            if (const std::string why = nameProblem(rel); !why.empty())
                throw ToolError(printableName(rel) + ": " + why + "; a set cannot hold it");
            out.entries.push_back(entryOf(rel, st));
        }
        if (S_ISDIR(st.st_mode)) folder(rel);
    }

    void folder(const std::string& rel)
    {
        const std::string path = full(rel);
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) failOn(path, errno);
        // On success the stream owns fd and closedir closes it; on failure fd must be closed here,
        // after errno is saved.
        DIR* d = ::fdopendir(fd);
        if (!d) {
            const int err = errno;
            ::close(fd);
            failOn(path, err);
        }
        std::vector<std::pair<std::string, struct stat>> children;
        // readdir returns null both at the end and on an error, so errno is cleared before each
        // call and tells the two apart after the loop.
        errno = 0;
        while (const dirent* de = ::readdir(d)) {
            const std::string name = de->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                const int err = errno;
                ::closedir(d);
                failOn(rel.empty() ? name : rel + "/" + name, err);
            }
            children.emplace_back(rel.empty() ? name : rel + "/" + name, st);
            errno = 0;
        }
        const int err = errno;
        ::closedir(d);
        if (err != 0) failOn(path, err);
        // Recursing only after closedir keeps one folder open at a time, however deep the tree.
        for (const auto& [child, st] : children) take(child, st);
    }
};

} // namespace

std::string realPathOf(const std::string& path, bool resolveLeaf)
{
    if (resolveLeaf) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real) failOn(path, errno);
        std::string r = real;
        std::free(real);
        return r;
    }
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    // For "a/b" the folder is "a", for "b" it is ".", and for "/b" it is "/", where substr would
    // give an empty name.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
    // Only the folder has to exist here; the last component may be absent or a link.
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) failOn(folder, errno);
    std::string r = real;
    std::free(real);
    if (leaf == "." || leaf == "..") return realPathOf(path, true);
    return r == "/" ? "/" + leaf : r + "/" + leaf;
}

Collected collectSet(const std::string& baseReal, std::span<const std::string> paths, const std::string& recoveryReal)
{
    Collected out;
    Walk walk{baseReal, recoveryReal, out};
    for (const std::string& given : paths) {
        const std::string real = realPathOf(given, true);
        // A shared prefix is not enough: with base "/a/b", "/a/bc" has 'c' at index 4 and is
        // refused, while "/a/b/c" has '/' there and passes.
        const bool under = real == baseReal ||
                           (real.size() > baseReal.size() && real.compare(0, baseReal.size(), baseReal) == 0 &&
                            (baseReal == "/" || real[baseReal.size()] == '/'));
        if (!under)
            throw ToolError(printableName(given) + ": outside the set's base folder " + printableName(baseReal) +
                            " (--base names another)");
        if (real == recoveryReal) {
            out.notes.push_back(printableName(given) + ": the set's recovery file itself; skipped");
            continue;
        }
        struct stat st {};
        if (::lstat(real.c_str(), &st) != 0) failOn(given, errno);
        // With base "/a/b", "/a/b/c" is cut at 5 and leaves "c"; the base "/" already ends in its
        // slash, so the cut is at 1.
        const std::string rel = real == baseReal ? std::string() : real.substr(baseReal == "/" ? 1 : baseReal.size() + 1);
        walk.take(rel, st);
    }
    // Paths may overlap: "docs" and "docs/x" given together record "docs/x" twice. Sorting must
    // come first, since unique drops only neighbours.
    std::sort(out.entries.begin(), out.entries.end(),
              [](const Entry& a, const Entry& b) { return entryBefore(a.path, b.path); });
    out.entries.erase(std::unique(out.entries.begin(), out.entries.end(),
                                  [](const Entry& a, const Entry& b) { return a.path == b.path; }),
                      out.entries.end());
    return out;
}

} // namespace rvkec::tool::sets
