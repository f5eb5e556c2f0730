// POSIX files behind Input and Output: full reads and writes through EINTR
// and short transfers, temporary files renamed into place (their bulk
// written directly, past the page cache, where the file system allows),
// unnamed spool files, buffers on huge pages, and the removal of temporary
// files on interrupting signals.
#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>

#include "errors.h"

namespace rvkec::tool {
namespace {

[[noreturn]] void fail(const std::string& name, int err) { throw ToolError(name + ": " + std::strerror(err)); }

// ---- temporary files removed on signals -------------------------------------
//
// A fixed table the handler can read without allocating: a slot is filled
// before its flag is raised and the flag is lowered before it is reused.
constexpr int kTempSlots = 4;
char gTempPath[kTempSlots][PATH_MAX];
volatile sig_atomic_t gTempUsed[kTempSlots];

int registerTemp(const std::string& path)
{
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < kTempSlots; ++i) {
        if (!gTempUsed[i]) {
            std::memcpy(gTempPath[i], path.c_str(), path.size() + 1);
            gTempUsed[i] = 1;
            return i;
        }
    }
    return -1;
}

void unregisterTemp(int slot)
{
    if (slot >= 0) gTempUsed[slot] = 0;
}

extern "C" void onSignal(int sig)
{
    if (sig == SIGBUS) {
        static const char message[] = "rvkec: an input file became shorter while it was read\n";
        [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, message, sizeof message - 1);
    }
    for (int i = 0; i < kTempSlots; ++i)
        if (gTempUsed[i]) ::unlink(gTempPath[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

mode_t creationMode()
{
    static const mode_t mode = [] {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

size_t readFully(int fd, uint8_t* buffer, size_t size, const std::string& name)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::read(fd, buffer + done, std::min<size_t>(size - done, size_t{1} << 30));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

size_t preadFully(int fd, uint8_t* buffer, size_t size, uint64_t offset, const std::string& name)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd, buffer + done, std::min<size_t>(size - done, size_t{1} << 30),
                                  static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void writeFully(int fd, const uint8_t* data, size_t size, const std::string& name)
{
    while (size != 0) {
        const ssize_t w = ::write(fd, data, std::min<size_t>(size, size_t{1} << 30));
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        data += w;
        size -= static_cast<size_t>(w);
    }
}

void pwriteFully(int fd, const uint8_t* data, size_t size, uint64_t offset, const std::string& name)
{
    while (size != 0) {
        const ssize_t w = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        data += w;
        size -= static_cast<size_t>(w);
        offset += static_cast<uint64_t>(w);
    }
}

class FileInput final : public Input {
public:
    FileInput(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned)
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) fail(name_, errno);
        if (S_ISDIR(st.st_mode)) fail(name_, EISDIR);
        identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
        const off_t here = S_ISREG(st.st_mode) ? ::lseek(fd_, 0, SEEK_CUR) : -1;
        if (here >= 0) {
            seekable_ = true;
            base_ = static_cast<uint64_t>(here);
            size_ = static_cast<uint64_t>(st.st_size) - std::min<uint64_t>(base_, static_cast<uint64_t>(st.st_size));
        }
#ifdef POSIX_FADV_SEQUENTIAL
        if (seekable_) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
        // A regular file is also mapped, so that workers take its bytes in
        // place instead of copying them (64-bit address spaces only).
        if (seekable_ && sizeof(void*) >= 8 && size_ > 0) {
            const uint64_t start = base_ & ~uint64_t{0xFFFF};
            void* p = ::mmap(nullptr, static_cast<size_t>(base_ + size_ - start), PROT_READ, MAP_SHARED, fd_,
                             static_cast<off_t>(start));
            if (p != MAP_FAILED) {
                map_ = static_cast<const uint8_t*>(p);
                mapBytes_ = static_cast<size_t>(base_ + size_ - start);
                mapSkip_ = static_cast<size_t>(base_ - start);
                ::madvise(p, mapBytes_, MADV_SEQUENTIAL);
            }
        }
    }
    ~FileInput() override
    {
        if (map_) ::munmap(const_cast<uint8_t*>(map_), mapBytes_);
        if (owned_) ::close(fd_);
    }
    const uint8_t* view(uint64_t offset, size_t size) const override
    {
        if (!map_ || offset > size_ || size > size_ - offset) return nullptr;
        return map_ + mapSkip_ + offset;
    }
    const std::string& name() const override { return name_; }
    size_t read(uint8_t* buffer, size_t size) override { return readFully(fd_, buffer, size, name_); }
    bool seekable() const override { return seekable_; }
    uint64_t size() const override { return size_; }
    void seek(uint64_t offset) override
    {
        if (::lseek(fd_, static_cast<off_t>(base_ + offset), SEEK_SET) < 0) fail(name_, errno);
    }
    size_t readAt(uint8_t* buffer, size_t size, uint64_t offset) override
    {
        return preadFully(fd_, buffer, size, base_ + offset, name_);
    }
    std::pair<uint64_t, uint64_t> identity() const override { return identity_; }

private:
    int fd_;
    std::string name_;
    bool owned_;
    bool seekable_ = false;
    uint64_t base_ = 0;
    uint64_t size_ = 0;
    std::pair<uint64_t, uint64_t> identity_;
    const uint8_t* map_ = nullptr;
    size_t mapBytes_ = 0;
    size_t mapSkip_ = 0; // from the page-aligned start of the mapping to base_
};

// A file written under a temporary name beside its destination.
//
// Direct mode keeps one invariant: the file holds every byte below
// stageOffset_ (a multiple of kPage), and stage_ holds the next staged_
// bytes. Whole pages go out directly, from the caller's memory when it is
// aligned like the file and through stage_ otherwise; the last partial page
// is written plainly at commit. Rewrites (writeAt) patch the stage or, below
// it, go through the page cache, which reads the page back from the device.
class FileOutput final : public Output {
public:
    FileOutput(std::string path, const OutputOptions& options)
        : name_(std::move(path)), directWrite_(options.directWrite ? options.directWrite : ::pwrite)
    {
        const size_t slash = name_.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string() : name_.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? name_ : name_.substr(slash + 1);
        std::string pattern = dir + "." + base + ".rvkec-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd_ = ::mkstemp(buf.data());
        if (fd_ < 0) fail(name_, errno);
        temp_ = buf.data();
        slot_ = registerTemp(temp_);
        ::fchmod(fd_, creationMode());
        if (options.direct) openDirect();
    }
    ~FileOutput() override
    {
        if (direct_ >= 0) ::close(direct_);
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(temp_.c_str());
        unregisterTemp(slot_);
    }
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override
    {
        // In direct mode end_ == stageOffset_ + staged_ throughout.
        while (size != 0 && direct_ >= 0) {
            // data is aligned like the file when its address has the phase
            // of the file position.
            const bool phase = reinterpret_cast<uintptr_t>(data) % kPage == staged_ % kPage;
            if (phase && staged_ % kPage == 0 && size >= kPage) {
                flushPages();
                if (direct_ < 0) break;
                const size_t n = std::min(size / kPage * kPage, kStage);
                const bool taken = writeDirect(data, n);
                end_ = stageOffset_;
                data += n;
                size -= n;
                if (!taken) leaveDirect();
                continue;
            }
            size_t take = std::min(size, kStage - staged_);
            if (phase) take = std::min(take, kPage - staged_ % kPage); // up to the page boundary
            std::memcpy(stage_ + staged_, data, take);
            staged_ += take;
            end_ += take;
            data += take;
            size -= take;
            if (staged_ == kStage) flushPages();
        }
        if (size != 0) {
            pwriteFully(fd_, data, size, end_, name_);
            end_ += size;
        }
    }
    bool seekable() const override { return true; }
    void writeAt(const uint8_t* data, size_t size, uint64_t offset) override
    {
        if (direct_ >= 0 && (offset > end_ || size > end_ - offset)) leaveDirect();
        if (direct_ < 0) {
            pwriteFully(fd_, data, size, offset, name_);
            end_ = std::max(end_, offset + size);
            return;
        }
        if (offset < stageOffset_) {
            const size_t below = static_cast<size_t>(std::min<uint64_t>(size, stageOffset_ - offset));
            pwriteFully(fd_, data, below, offset, name_);
            data += below;
            size -= below;
            offset += below;
        }
        if (size != 0) std::memcpy(stage_ + (offset - stageOffset_), data, size);
    }
    void commit() override
    {
        if (direct_ >= 0) {
            flushPages();
            if (direct_ >= 0) leaveDirect(); // the partial last page
        }
        if (::fsync(fd_) != 0) fail(name_, errno);
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) fail(name_, errno);
        if (::rename(temp_.c_str(), name_.c_str()) != 0) fail(name_, errno);
        committed_ = true;
    }
    bool discardable() const override { return true; }
    // Writes stay with the calling thread, in order: writers at several
    // offsets of one file only queue for its lock.
    size_t writeAlignment() const override { return direct_ >= 0 ? kPage : 1; }
    bool waitsForDevice() const override { return direct_ >= 0; }

private:
    // Page size and alignment of direct writes: enough for every device's
    // logical block and memory alignment. The stage is the unit of the
    // writes that go through it.
    static constexpr size_t kPage = 4096;
    static constexpr size_t kStage = size_t{1} << 20;

    // A second descriptor of the temporary file, with O_DIRECT; none when the
    // file system refuses it.
    void openDirect()
    {
#ifdef O_DIRECT
        const int fd = ::open(temp_.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
        if (fd < 0) return;
        struct stat a {}, b {};
        if (::fstat(fd, &a) != 0 || ::fstat(fd_, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
            ::close(fd);
            return;
        }
        try {
            stageBuffer_.reserve(kStage);
        } catch (...) {
            ::close(fd);
            throw;
        }
        direct_ = fd;
        stage_ = stageBuffer_.data();
#endif
    }

    // Writes the whole pages of the stage and keeps the partial one.
    void flushPages()
    {
        const size_t whole = staged_ / kPage * kPage;
        if (whole == 0) return;
        const bool taken = writeDirect(stage_, whole);
        staged_ -= whole;
        std::memmove(stage_, stage_ + whole, staged_);
        if (!taken) leaveDirect();
    }

    // Writes size bytes (whole pages from aligned memory) at stageOffset_
    // and advances it. False when the file system refused them (EINVAL):
    // then they were written plainly and the caller leaves direct mode. The
    // rest of a short write is written plainly too.
    bool writeDirect(const uint8_t* data, size_t size)
    {
        bool taken = true;
        for (size_t done = 0; done < size;) {
            const ssize_t w = directWrite_(direct_, data + done, size - done, static_cast<off_t>(stageOffset_ + done));
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EINVAL) fail(name_, errno);
            taken = w == 0;
            pwriteFully(fd_, data + done, size - done, stageOffset_ + done, name_);
            break;
        }
        stageOffset_ += size;
        return taken;
    }

    // Direct mode ends: the staged bytes go out plainly, and so does
    // everything after them.
    void leaveDirect()
    {
        pwriteFully(fd_, stage_, staged_, stageOffset_, name_);
        stageOffset_ += staged_;
        staged_ = 0;
        ::close(direct_);
        direct_ = -1;
    }

    std::string name_;
    std::string temp_;
    int fd_ = -1;
    int slot_ = -1;
    bool committed_ = false;
    ssize_t (*directWrite_)(int, const void*, size_t, off_t);
    int direct_ = -1;           // the O_DIRECT descriptor, -1 in plain mode
    IoBuffer stageBuffer_;
    uint8_t* stage_ = nullptr;  // kStage bytes of stageBuffer_ (direct mode)
    size_t staged_ = 0;         // bytes in stage_, at file offset stageOffset_
    uint64_t stageOffset_ = 0;  // a multiple of kPage
    uint64_t end_ = 0;          // bytes written sequentially so far
};

class StdoutOutput final : public Output {
public:
    StdoutOutput() : name_("stdout")
    {
        struct stat st {};
        if (::fstat(STDOUT_FILENO, &st) != 0) fail(name_, errno);
        const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
        const off_t here = S_ISREG(st.st_mode) ? ::lseek(STDOUT_FILENO, 0, SEEK_CUR) : -1;
        if (here >= 0 && flags >= 0 && !(flags & O_APPEND)) {
            seekable_ = true;
            base_ = static_cast<uint64_t>(here);
        }
    }
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override { writeFully(STDOUT_FILENO, data, size, name_); }
    bool seekable() const override { return seekable_; }
    void writeAt(const uint8_t* data, size_t size, uint64_t offset) override
    {
        pwriteFully(STDOUT_FILENO, data, size, base_ + offset, name_);
    }
    void commit() override {}
    bool discardable() const override { return false; }

private:
    std::string name_;
    bool seekable_ = false;
    uint64_t base_ = 0;
};

bool sameFile(const struct stat& st, const Input& input)
{
    const auto id = input.identity();
    return (id.first != 0 || id.second != 0) && static_cast<uint64_t>(st.st_dev) == id.first &&
           static_cast<uint64_t>(st.st_ino) == id.second;
}

} // namespace

std::unique_ptr<Input> openInput(const std::string& path)
{
    if (path == "-") return std::make_unique<FileInput>(STDIN_FILENO, "stdin", false);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(path, errno);
    try {
        return std::make_unique<FileInput>(fd, path, true);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::unique_ptr<Output> createOutput(const std::string& path, const Input& input, const OutputOptions& options)
{
    struct stat st {};
    if (path == "-") {
        if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode) && sameFile(st, input))
            throw ToolError("stdout: is the input file " + input.name() + "; refusing to overwrite it");
        return std::make_unique<StdoutOutput>();
    }
    if (::stat(path.c_str(), &st) == 0) {
        if (sameFile(st, input)) throw ToolError(path + ": is the input file; refusing to overwrite it");
        if (S_ISDIR(st.st_mode)) fail(path, EISDIR);
    }
    return std::make_unique<FileOutput>(path, options);
}

std::unique_ptr<Input> spool(Input& in, std::span<const uint8_t> head)
{
    const char* env = std::getenv("TMPDIR");
    const std::string dir = env && *env ? env : "/tmp";
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        std::string pattern = dir + "/rvkec-spool-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd = ::mkstemp(buf.data());
        if (fd < 0) fail(dir, errno);
        ::unlink(buf.data());
    }
    try {
        const std::string where = "temporary file in " + dir;
        writeFully(fd, head.data(), head.size(), where);
        std::vector<uint8_t> buf(size_t{1} << 20);
        for (;;) {
            const size_t got = in.read(buf.data(), buf.size());
            writeFully(fd, buf.data(), got, where);
            if (got < buf.size()) break;
        }
        if (::lseek(fd, 0, SEEK_SET) != 0) fail(where, errno);
        return std::make_unique<FileInput>(fd, in.name(), true);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

size_t MemoryInput::read(uint8_t* buffer, size_t size)
{
    const size_t got = readAt(buffer, size, position_);
    position_ += got;
    return got;
}

size_t MemoryInput::readAt(uint8_t* buffer, size_t size, uint64_t offset)
{
    if (offset >= data_.size()) return 0;
    const size_t got = std::min<size_t>(size, data_.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, data_.data() + offset, got);
    return got;
}

void MemoryOutput::write(const uint8_t* data, size_t size) { bytes.insert(bytes.end(), data, data + size); }

void MemoryOutput::writeAt(const uint8_t* data, size_t size, uint64_t offset)
{
    if (bytes.size() < offset + size) bytes.resize(static_cast<size_t>(offset + size));
    std::memcpy(bytes.data() + offset, data, size);
}

void IoBuffer::reserve(size_t size)
{
    if (size <= capacity_) return;
    constexpr size_t kPage = 4096, kHuge = size_t{2} << 20;
    const bool huge = size >= kHuge / 2;
    const size_t align = huge ? kHuge : kPage;
    const size_t rounded = (size + align - 1) / align * align;
    void* p = nullptr;
    if (::posix_memalign(&p, align, rounded) != 0) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (huge) ::madvise(p, rounded, MADV_HUGEPAGE);
#endif
    bytes_.reset(static_cast<uint8_t*>(p));
    capacity_ = rounded;
}

void IoBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

void installCleanupHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGBUS}) ::sigaction(sig, &sa, nullptr);
}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

} // namespace rvkec::tool
