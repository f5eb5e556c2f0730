// SPDX-License-Identifier: MIT
// The progress bar's timing rules and its text.
#include "io/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace rvkec::tool {
namespace {

// Bytes reported through advance() are summed, and at a limited rate the sum is turned into a line
// by render() and handed to the sink. Each line starts with a carriage return, so it overwrites
// the one before it. drawnWidth_ carries the widest line drawn so far from advance() to finish(),
// which blanks that many columns. The destructor calls finish(), so a bar that goes out of scope
// is erased too.
constexpr auto kDelay = std::chrono::seconds(1);
constexpr auto kInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

// A write may take only part of the text, so the loop sends the rest. An error or a zero result
// drops what is left, since progress text is not worth failing the work for.
void toStderr(std::string_view s)
{
    while (!s.empty()) {
        const ssize_t w = ::write(STDERR_FILENO, s.data(), s.size());
        if (w <= 0) return;
        s.remove_prefix(static_cast<size_t>(w));
    }
}

} // namespace

std::string humanBytes(double bytes)
{
    // The bound of 4 keeps u inside units, so larger values stay in TB. 1500000 is divided twice
    // and gives "1.5 MB"; plain bytes are printed without a decimal.
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
    int u = 0;
    while (bytes >= 1000 && u < 4) {
        bytes /= 1000;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
    return buf;
}

Progress::Progress(bool enabled, std::string label, std::optional<uint64_t> total)
    : Progress(enabled, std::move(label), total, [] { return std::chrono::steady_clock::now(); }, toStderr)
{
}

Progress::Progress(bool enabled, std::string label, std::optional<uint64_t> total, Clock clock, Sink sink)
    : enabled_(enabled), label_(std::move(label)), total_(total), clock_(std::move(clock)), sink_(std::move(sink))
{
    // The clock is read only for an enabled bar; the delay before the first drawing counts from
    // here.
    if (enabled_) start_ = lastDraw_ = clock_();
}

Progress::~Progress() { finish(); }

std::string Progress::render(std::string_view label, uint64_t done, std::optional<uint64_t> total, double seconds)
{
    std::string line(label);
    const std::string rate = seconds > 0 ? humanBytes(static_cast<double>(done) / seconds) + "/s" : "";
    // A total of zero takes the other branch, as an unknown one does, which avoids a division by
    // zero.
    if (total && *total > 0) {
        // Whole numbers: the same text whatever the floating-point unit.
        const uint64_t part = std::min(done, *total);
        // With part capped at the total, filled stays within 0 to 30 and the count of dots cannot
        // go negative. 1 of 3 bytes gives 10 marks and 33%.
        const int filled = static_cast<int>(part * kBarWidth / *total);
        const int percent = static_cast<int>(part * 100 / *total);
        line += " [";
        line.append(static_cast<size_t>(filled), '#');
        line.append(static_cast<size_t>(kBarWidth - filled), '.');
        line += "] ";
        char pct[8];
        std::snprintf(pct, sizeof pct, "%3d%%", percent);
        line += pct;
    } else {
        line += ' ';
        line += humanBytes(static_cast<double>(done));
    }
    if (!rate.empty()) {
        line += "  ";
        line += rate;
    }
    return line;
}

void Progress::advance(uint64_t bytes)
{
    if (!enabled_) return;
    // Counted before the time checks, so calls that draw nothing still show up in the next line
    // drawn.
    done_ += bytes;
    const auto now = clock_();
    // The interval applies only once something is drawn; the first line waits for kDelay alone.
    if (now - start_ < kDelay || (drawn_ && now - lastDraw_ < kInterval)) return;
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string line = render(label_, done_, total_, seconds);
    const size_t width = line.size();
    // A shorter line is padded with spaces to cover the tail of a longer one. The width is taken
    // before the carriage return is added, as that fills no column.
    if (width < drawnWidth_) line += std::string(drawnWidth_ - width, ' ');
    drawnWidth_ = std::max(drawnWidth_, width);
    line.insert(line.begin(), '\r');
    sink_(line);
    drawn_ = true;
}

void Progress::finish()
{
    if (!enabled_) return;
    // Clearing this makes a second finish(), such as the destructor's, do nothing, and advance()
    // after it as well.
    enabled_ = false;
    if (drawn_) {
        std::string blank(1, '\r');
        blank.append(drawnWidth_, ' ');
        blank += '\r';
        sink_(blank);
    }
    drawn_ = false;
}

} // namespace rvkec::tool
