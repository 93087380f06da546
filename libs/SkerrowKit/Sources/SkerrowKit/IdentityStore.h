#pragma once

#include "SkerrowAccount.h"

#include <QString>

#include <optional>

namespace SkerrowKit {

// The identity of one installation, kept in the diagnostics folder: "install_id" (a lower-case
// random identifier), "version" (the version seen at the last start, e.g. "2.4 (311)"),
// "account.json" (the account last identified) and "consent-off" (present while the user has
// withdrawn consent). Every file is private (0600) and replaced whole.
struct IdentityStore {
    QString directory;

    struct InstallID {
        QString id;
        bool created = false;
    };

    // The stored identifier exactly as stored (trimmed), or none when there is no usable one.
    std::optional<QString> existingInstallID() const;
    // The stored identifier, or a new lower-case one written now (`created` true). Throws
    // DiagnosticsFiles::FileError when the folder or the file cannot be written.
    InstallID loadOrCreateInstallID() const;

    // The version text stored at the last start; none when missing or not UTF-8.
    std::optional<QString> storedVersion() const;
    // Failures are ignored.
    void storeVersion(const QString& version) const;

    // Stores the account, or forgets it for none; failures are ignored.
    void remember(const std::optional<SkerrowAccount>& account) const;
    // The remembered account; none when missing, undecodable or its identifier is invalid.
    std::optional<SkerrowAccount> rememberedAccount() const;

    bool consentMarkerExists() const;
    // Removes everything but "preferences.json", "privacy.json" and "feedback"; with
    // `keepingMarker` then writes an empty "consent-off". Throws DiagnosticsFiles::FileError only
    // when the folder cannot be created or the marker cannot be written.
    void eraseEverything(bool keepingMarker) const;
    void clearConsentMarker() const;

    // Creates the folder private (0700) with any missing parents; failures are ignored.
    static void protectDirectory(const QString& path);

    QString filePath(const char* name) const;
};

} // namespace SkerrowKit
