#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace SkerrowKit {

// One recent step of the user, kept for feedback reports and crash files.
struct Breadcrumb {
    std::uint64_t wallMs = 0;
    QString name;
    QString screen;
    bool operator==(const Breadcrumb&) const = default;
};

// The last 100 breadcrumbs in memory; once full, each new one replaces the oldest.
struct ActivityRing {
    static constexpr int capacity = 100;
    static constexpr qsizetype maxNameBytes = 128;
    static constexpr qsizetype maxScreenBytes = 256;

    std::vector<Breadcrumb> storage;
    // The slot the next entry overwrites once the ring is full.
    int head = 0;
    // How many entries were ever appended, the overwritten ones included.
    std::int64_t recorded = 0;

    // Cuts the name to 128 UTF-8 bytes and the screen to 256 (never inside a character).
    void append(const QString& name, const QString& screen, const QDateTime& at);
    // Oldest first.
    std::vector<Breadcrumb> entries() const;
};

} // namespace SkerrowKit
