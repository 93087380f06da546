/*
 * Estimates the bytes a command holds in the channel. There is one cost overload per telemetry
 * case, std::visit dispatches among them, and cases without an overload fall to the template that
 * returns 0.
 */
#include "Command.h"

#include "Graphemes.h"

namespace SkerrowKit {
namespace {

std::int64_t length(const QString& text)
{
    return Platform::utf8Length(text);
}

std::int64_t cost(const Command::Track& track)
{
    // Worked example: a track "tap" on screen "home" with attribute "x" = 5 gives 256 + 3 + 4 +
    // (128 + 1 + 16) = 408.
    std::int64_t total = 256 + length(track.name) + length(track.screen);
    for (const auto& [key, value] : track.attributes)
        total += 128 + length(key) + value.dataSize();
    return total;
}

std::int64_t cost(const Command::Screen& screen)
{
    return 256 + length(screen.name) + length(screen.previous);
}

std::int64_t cost(const Command::MemoryWarning&)
{
    return 256;
}

std::int64_t cost(const Command::Hang& hang)
{
    return 256 + 8 * std::int64_t(hang.record.sample.size());
}

std::int64_t cost(const Command::Error& error)
{
    return 512 + length(error.id) + length(error.name) + length(error.message) + length(error.screen);
}

std::int64_t cost(const Command::Operation& operation)
{
    return 512 + length(operation.name) + length(operation.id);
}

std::int64_t cost(const Command::MetricKit& metricKit)
{
    std::int64_t total = 256;
    for (const MetricKitDiagnostic& diagnostic : metricKit.diagnostics)
        total += 128 + diagnostic.payload.size();
    return total;
}

std::int64_t cost(const Command::ExitCounts& exitCounts)
{
    std::int64_t total = 256;
    // Only the key's length counts; the count itself adds nothing beyond the 128 per entry.
    for (const auto& [key, count] : exitCounts.counts)
        total += 128 + length(key);
    return total;
}

// Every other case steers the worker and holds no telemetry.
template <typename C> std::int64_t cost(const C&)
{
    return 0;
}

} // namespace

std::int64_t Command::dataCost() const
{
    // A non-template overload wins an exact match over the template, so the template catches only
    // the cases that have no overload of their own.
    return std::visit([](const auto& item) { return cost(item); }, value);
}

} // namespace SkerrowKit
