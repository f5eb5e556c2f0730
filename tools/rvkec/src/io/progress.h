// SPDX-License-Identifier: MIT
// A one-line progress bar on a terminal: drawn only after the work has run for
// a second, redrawn at most ten times a second, erased when the work ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace rvkec::tool {

class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Sink = std::function<void(std::string_view)>;

    // A disabled bar does nothing. total: bytes expected, if known.
    Progress(bool enabled, std::string label, std::optional<uint64_t> total);
    // For tests: a clock and a sink in place of the steady clock and stderr.
    Progress(bool enabled, std::string label, std::optional<uint64_t> total, Clock clock, Sink sink);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void advance(uint64_t bytes);
    void finish(); // erases the bar if it was drawn

    // The text of the bar for the given state (without the carriage return).
    static std::string render(std::string_view label, uint64_t done, std::optional<uint64_t> total,
                              double seconds);

private:
    bool enabled_;
    std::string label_;
    std::optional<uint64_t> total_;
    Clock clock_;
    Sink sink_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
    uint64_t done_ = 0;
    size_t drawnWidth_ = 0;
    bool drawn_ = false;
};

// "1.5 MB", "230 kB", "12 B": decimal units.
std::string humanBytes(double bytes);

} // namespace rvkec::tool
