#pragma once

#include "HTTPTestServer.h"
#include "SkerrowFeedback.h"
#include "TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <future>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// Small media files written byte by byte from the formats' layouts, for the feedback tests.
namespace FeedbackTestFiles {

inline QByteArray png(qsizetype size = 64)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    for (qsizetype i = bytes.size(); i < size; ++i)
        bytes.append(char(i * 7));
    return bytes.left(size);
}

inline QByteArray jpeg(qsizetype size = 64)
{
    QByteArray bytes("\xff\xd8\xff", 3);
    for (qsizetype i = bytes.size(); i < size; ++i)
        bytes.append(char(0xe0 + i % 16));
    return bytes.left(size);
}

inline QByteArray bigEndian32(std::uint32_t value)
{
    QByteArray bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
    return bytes;
}

// A leading "ftyp" box: size, type, major brand, minor version 0, compatible brands. The size
// field is the real length unless `declaredSize` says otherwise.
inline QByteArray ftyp(const char* major, std::initializer_list<const char*> compatible = {}, qint64 declaredSize = -1)
{
    QByteArray body = QByteArray("ftyp") + QByteArray(major, 4) + QByteArray(4, '\0');
    for (const char* brand : compatible)
        body += QByteArray(brand, 4);
    const std::uint32_t size = declaredSize >= 0 ? std::uint32_t(declaredSize) : std::uint32_t(body.size() + 4);
    return bigEndian32(size) + body;
}

// A file that starts with a plain box of `type` (as QuickTime files without "ftyp" do).
inline QByteArray leadingBox(const char* type, qsizetype payload = 24)
{
    return bigEndian32(std::uint32_t(8 + payload)) + QByteArray(type, 4) + QByteArray(payload, '\x01');
}

inline QString write(const QString& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(folder).filePath(name);
    Platform::testing::writeFile(path, bytes);
    return path;
}

// `head`, then a hole up to `size` bytes: large files that cost no disk space.
inline QString writeSparse(const QString& folder, const QString& name, const QByteArray& head, qint64 size)
{
    const QString path = write(folder, name, head);
    EXPECT_TRUE(QFile::resize(path, size)) << path.toStdString();
    return path;
}

inline QString makeFifo(const QString& folder, const QString& name)
{
    const QString path = QDir(folder).filePath(name);
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

// Runs `body` on another thread. A body that is still waiting on the pipe at the hang ceiling
// fails the test and is released by a writer opening the pipe, so the suite never hangs.
template <typename Body> void expectNoWaitOnPipe(const QString& fifo, Body body)
{
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(HTTPKit::testHangCeiling) == std::future_status::timeout) {
        ADD_FAILURE() << "waited for a writer on " << fifo.toStdString();
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    done.get();
}

// Bytes from a 32-bit linear congruential generator (seed 1, multiplier 1103515245, increment
// 12345, the top byte of each state). crcmodValues lists the CRC-32C of its first bytes as
// Python's crcmod (predefined "crc-32c") computed them, once, outside these tests.
inline QByteArray generated(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    std::uint32_t state = 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

inline constexpr std::pair<qsizetype, std::uint32_t> crcmodValues[] = {
    { 0, 0x00000000u },
    { 7, 0x5FF658B0u },
    { 8, 0x3FDCE407u },
    { 9, 0x6A8EA5B3u },
    { 1'048'575, 0x29E3DAEFu },
    { 1'048'576, 0x505F6866u },
    { 1'048'577, 0x6EF697E4u },
    { 3 * 1'048'576 + 5, 0x4ED7E769u },
};

// The case of the SkerrowFeedback::Problem that `body` throws, or none when it returns.
template <typename Body> std::optional<SkerrowKit::SkerrowFeedback::Problem::Kind> problemOf(const Body& body)
{
    try {
        body();
    } catch (const SkerrowKit::SkerrowFeedback::Problem& problem) {
        return problem.kind();
    }
    return std::nullopt;
}

// The permission bits of the item at `path` itself (a link is not followed).
inline mode_t permissions(const QString& path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

inline QUrl url(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace FeedbackTestFiles
