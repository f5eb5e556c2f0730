// SPDX-License-Identifier: MIT
// Test doubles for the tool's tests: a stand-in code that detects but does
// not correct (so the container machinery can be tested without the
// library's codec), streams that cannot seek, and scratch directories.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "blocks/blocks.h"
#include "checksums/crc.h"
#include "format1/engine.h"
#include "io/files.h"

namespace rvktool {

using namespace rvkec::tool;

// Parity byte j is byte j%4 of a CRC-32C over the message and j: any change
// to a row is detected (with overwhelming likelihood); nothing is corrected,
// and a row with erasures is reported as uncorrectable. Every call's erasure
// list is recorded.
class DetectingCodec final : public RowCodec {
public:
    // Both pointers are borrowed and must outlive the codec. The log may be null, and then nothing
    // is recorded; with a log the mutex must be given too, since decode locks it.
    DetectingCodec(int parity, std::vector<std::vector<int>>* erasureLog, std::mutex* logMutex)
        : parity_(parity), log_(erasureLog), mutex_(logMutex)
    {
    }
    // The row length counts the parity, so a shorter row has a shorter message and the same number
    // of parity bytes: 40 bytes with parity 8 leave 32 of message.
    void encode(const uint8_t* message, uint8_t* row, int rowLength) override
    {
        const int k = rowLength - parity_;
        // The message may already lie at the start of the row; then there is nothing to copy. The
        // copy comes before the parity, which is computed from the row.
        if (message != row) std::copy_n(message, k, row);
        for (int j = 0; j < parity_; ++j) row[k + j] = expected(row, k, j);
    }
    bool decode(uint8_t* row, int rowLength, const int* erasures, int count) override
    {
        // Logged before any check, so rows that fail are recorded as well, and a call without
        // erasures adds an empty list. The lock is needed because workers of one StandinCode share
        // the log.
        if (log_) {
            std::lock_guard<std::mutex> lock(*mutex_);
            log_->emplace_back(erasures, erasures + count);
        }
        if (count != 0) return false;
        const int k = rowLength - parity_;
        for (int j = 0; j < parity_; ++j)
            if (row[k + j] != expected(row, k, j)) return false;
        return true;
    }
    int parity() const override { return parity_; }

private:
    // A CRC-32C has only four bytes, so the number of the group of four is hashed in after the
    // message to give each group a CRC of its own. For j = 6 that number is 1 and the result is
    // bits 16 to 23.
    static uint8_t expected(const uint8_t* row, int k, int j)
    {
        Crc32c c;
        c.update(row, static_cast<size_t>(k));
        const uint8_t salt = static_cast<uint8_t>(j / 4);
        c.update(&salt, 1);
        return static_cast<uint8_t>(c.value() >> (8 * (j % 4)));
    }
    int parity_;
    std::vector<std::vector<int>>* log_;
    std::mutex* mutex_;
};

// Its workers hold pointers to the log and mutex in here, so it has to outlive them.
class StandinCode final : public CodeSource {
public:
    explicit StandinCode(const Params& p) : p_(p) {}
    const Params& params() const override { return p_; }
    // Takes no lock, unlike the erasure log, so calls must not overlap.
    void prepareRowLength(int rowLength) override { prepared.push_back(rowLength); }
    std::unique_ptr<RowCodec> worker() const override
    {
        return std::make_unique<DetectingCodec>(p_.parity(), &erasureLog, &logMutex);
    }
    std::vector<int> prepared;
    // Mutable because worker() is const yet hands out pointers that the codecs write through.
    // While workers may still be decoding, read it only under logMutex.
    mutable std::vector<std::vector<int>> erasureLog;
    mutable std::mutex logMutex;

private:
    Params p_;
};

// Each call makes a new StandinCode with empty logs of its own.
inline CodeFactory standinFactory()
{
    return [](const Params& p) -> std::unique_ptr<CodeSource> { return std::make_unique<StandinCode>(p); };
}

// A pipe-like input over memory: sequential reads only.
class StreamInput final : public Input {
public:
    explicit StreamInput(std::vector<uint8_t> data) : data_(std::move(data)) {}
    const std::string& name() const override { return name_; }
    // Gives fewer bytes than asked for at the end, then 0: ten bytes read four at a time come as
    // 4, 4, 2, 0.
    size_t read(uint8_t* buffer, size_t size) override
    {
        const size_t got = std::min(size, data_.size() - position_);
        std::copy_n(data_.begin() + static_cast<long>(position_), got, buffer);
        position_ += got;
        return got;
    }
    bool seekable() const override { return false; }
    size_t consumed() const { return position_; }
    // ADD_FAILURE marks the test as failed without stopping it, so a value must still be returned.
    // The same goes for the calls below.
    uint64_t size() const override { ADD_FAILURE() << "size() of a stream"; return 0; }
    void seek(uint64_t) override { ADD_FAILURE() << "seek() on a stream"; }
    size_t readAt(uint8_t*, size_t, uint64_t) override { ADD_FAILURE() << "readAt() on a stream"; return 0; }

private:
    std::vector<uint8_t> data_;
    size_t position_ = 0;
    std::string name_ = "stream";
};

// A pipe-like output: appends only, cannot withdraw anything.
class StreamOutput final : public Output {
public:
    const std::string& name() const override { return name_; }
    void write(const uint8_t* data, size_t size) override { bytes.insert(bytes.end(), data, data + size); }
    bool seekable() const override { return false; }
    void writeAt(const uint8_t*, size_t, uint64_t) override { ADD_FAILURE() << "writeAt() on a stream"; }
    // Nothing to do: the bytes have gone out as soon as write returns.
    void commit() override {}
    bool discardable() const override { return false; }
    std::vector<uint8_t> bytes;

private:
    std::string name_ = "stream";
};

// The standard fixes the sequence of mt19937_64, so a seed gives the same bytes on every platform.
// One draw is used per byte, so a shorter result is a prefix of a longer one with the same seed;
// contents meant to be unrelated need different seeds.
inline std::vector<uint8_t> randomBytes(size_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// A fresh directory under the test temporary directory, removed afterwards.
class ScratchDir {
public:
    ScratchDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/rvkec-test-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable buffer with its own
        // terminating NUL, and the path is read back from there.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~ScratchDir()
    {
        std::error_code ec;
        // The overload with an error code does not throw for a failed removal, which in a
        // destructor would end the program.
        std::filesystem::remove_all(path_, ec);
    }
    // Only joins the names; nothing is created, nor need the file exist.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }
    // Names of the entries, sorted.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
        // directory_iterator gives no particular order, so comparing with a fixed list needs the
        // sort.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path path_;
};

// Replaces a file that is already there. The folder must exist, as the stream does not create it.
inline void writeFile(const std::string& path, const std::vector<uint8_t>& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened reads as empty, the same as one without bytes.
inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

} // namespace rvktool
