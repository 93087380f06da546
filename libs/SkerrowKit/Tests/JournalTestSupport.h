/*
 * Shared test helpers: journal records built by hand, a fixed client envelope, and small file
 * helpers that read, write and check permission bits without failing on error.
 */
#pragma once

#include "ClientEnvelope.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <sys/stat.h>

// Journal bytes written by hand from the record layout (4-byte little-endian length of kind and
// payload, kind byte, payload), independent of the journal's own writer.
inline QByteArray journalRecord(std::uint8_t kind, const QByteArray& payload)
{
    // The length counts the kind byte too: a 3-byte payload gives 4, stored as 04 00 00 00 before
    // the kind byte.
    const std::uint32_t length = std::uint32_t(payload.size()) + 1;
    QByteArray bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes.append(char((length >> shift) & 0xff));
    bytes.append(char(kind));
    return bytes + payload;
}

inline SkerrowKit::ClientEnvelope journalEnvelope(const QString& sessionID)
{
    SkerrowKit::ClientEnvelope envelope;
    envelope.appVersion = "2.4";
    envelope.build = "311";
    envelope.installID = "0b7e8a52-61c3-4d6f-9a0e-5b2f8c1d3e4f";
    envelope.sessionID = sessionID;
    envelope.device = SkerrowKit::DeviceInfo { "6.1.0", "x86_64", "en_US", 0, 0, 1.0, 0, "16gb" };
    return envelope;
}

inline QByteArray envelopeRecordFor(const SkerrowKit::ClientEnvelope& envelope)
{
    std::string bytes;
    // The envelope is built for time zero, then wrapped as a kind-0 record.
    envelope.proto(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)).SerializeToString(&bytes);
    return journalRecord(0, QByteArray::fromStdString(bytes));
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // If the open fails, nothing is written.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline int modeOf(const QString& path)
{
    // Zero-initialized, so a failed stat yields mode 0; only the permission bits are returned.
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 0777);
}
