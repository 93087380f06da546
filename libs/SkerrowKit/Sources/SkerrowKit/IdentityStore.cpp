/*
 * Reads and writes the small identity files kept in one directory. File contents are read through
 * a 64 KiB bounded read and count as absent when missing, too large, not valid UTF-8 or, for the
 * account, not the expected JSON, so a damaged file never raises an error on load. A new install
 * identifier is written only when no stored one passes the UUID check. Saving the version or the
 * account ignores failures, while creating the install identifier, the folder or the consent
 * marker can throw FileError. Erasing removes every entry but the preferences, privacy and
 * feedback ones, then can recreate the empty consent marker.
 */
#include "IdentityStore.h"

#include "DiagnosticsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace SkerrowKit {

namespace {

// Identity files are tiny; a larger one is damaged and read as absent.
constexpr qint64 largestIdentityFile = 64 * 1024;

std::optional<QString> readUtf8(const QString& path)
{
    const auto bytes = DiagnosticsFiles::readBounded(path, largestIdentityFile);
    if (!bytes)
        return std::nullopt;
    // Stateless: an incomplete byte sequence at the end counts as an error instead of being held
    // for a later call, so a cut-off file reads as absent.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString IdentityStore::filePath(const char* name) const
{
    return directory + QLatin1Char('/') + QLatin1String(name);
}

std::optional<QString> IdentityStore::existingInstallID() const
{
    const auto text = readUtf8(filePath("install_id"));
    if (!text)
        return std::nullopt;
    // Trimming lets an identifier followed by a newline still match; the trimmed text is what gets
    // returned.
    const QString trimmed = text->trimmed();
    // \A and \z anchor the whole text, and either letter case passes, so "ABCDEF01-…" is returned
    // upper-case as stored.
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!uuid.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed;
}

IdentityStore::InstallID IdentityStore::loadOrCreateInstallID() const
{
    if (auto existing = existingInstallID())
        return { *existing, false };
    // The folder may not exist yet on a first start, so it is created before the write.
    DiagnosticsFiles::makePrivateFolders(directory);
    // Lower-case and brace-free, the new identifier has the same form that existingInstallID
    // accepts on the next start.
    QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    // Unlike tryReplaceWhole this throws, so a failed write never returns an identifier marked as
    // created.
    DiagnosticsFiles::replaceWhole(filePath("install_id"), id.toUtf8());
    return { std::move(id), true };
}

std::optional<QString> IdentityStore::storedVersion() const
{
    return readUtf8(filePath("version"));
}

void IdentityStore::storeVersion(const QString& version) const
{
    DiagnosticsFiles::tryReplaceWhole(filePath("version"), version.toUtf8());
}

void IdentityStore::remember(const std::optional<SkerrowAccount>& account) const
{
    // The unlink result is ignored: a missing file already means no account is remembered.
    if (!account) {
        ::unlink(QFile::encodeName(filePath("account.json")).constData());
        return;
    }
    const nlohmann::json stored { { "id", account->id.toStdString() }, { "isTest", account->isTest } };
    // The replace handler swaps invalid UTF-8 in the identifier for a replacement character
    // instead of throwing.
    const std::string bytes = stored.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    DiagnosticsFiles::tryReplaceWhole(filePath("account.json"), QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

std::optional<SkerrowAccount> IdentityStore::rememberedAccount() const
{
    const auto bytes = DiagnosticsFiles::readBounded(filePath("account.json"), largestIdentityFile);
    if (!bytes)
        return std::nullopt;
    // With exceptions off, malformed JSON gives a discarded value, which the object check below
    // rejects.
    const nlohmann::json json
        = nlohmann::json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
    // Each key is checked for presence and type first, because get on a missing or mistyped value
    // would throw.
    if (!json.is_object() || !json.contains("id") || !json.contains("isTest") || !json["id"].is_string()
        || !json["isTest"].is_boolean())
        return std::nullopt;
    const QString id = QString::fromStdString(json["id"].get<std::string>());
    // The identifier is checked again on load, since the file may have been altered after it was
    // written.
    if (!SkerrowAccount::isValid(id))
        return std::nullopt;
    return SkerrowAccount(id, json["isTest"].get<bool>());
}

bool IdentityStore::consentMarkerExists() const
{
    // QFileInfo::exists follows links, so a symlink whose target is gone counts as present only
    // through the second test.
    return QFileInfo::exists(filePath("consent-off")) || QFileInfo(filePath("consent-off")).isSymLink();
}

void IdentityStore::eraseEverything(bool keepingMarker) const
{
    const QDir dir(directory);
    // Hidden and System widen the listing, so dotfiles and special entries are removed too.
    for (const QString& name :
        dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        if (name == QLatin1String("preferences.json") || name == QLatin1String("privacy.json")
            || name == QLatin1String("feedback"))
            continue;
        DiagnosticsFiles::removeItem(dir.filePath(name));
    }
    if (!keepingMarker)
        return;
    // The directory may never have existed, so it is created before the marker is opened.
    DiagnosticsFiles::makePrivateFolders(directory);
    const QString marker = filePath("consent-off");
    // O_NOFOLLOW makes the open fail if "consent-off" is a symlink rather than writing through it;
    // O_TRUNC leaves the marker empty.
    const int fd
        = ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw DiagnosticsFiles::FileError(QStringLiteral("Unable to write ") + marker, errno);
    ::close(fd);
}

void IdentityStore::clearConsentMarker() const
{
    ::unlink(QFile::encodeName(filePath("consent-off")).constData());
}

void IdentityStore::protectDirectory(const QString& path)
{
    DiagnosticsFiles::protectDirectory(path);
}

} // namespace SkerrowKit
