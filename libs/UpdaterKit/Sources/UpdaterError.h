#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace UpdaterKit {

// An error of the update framework, handed to the user driver and the updater delegate (and
// thrown where the framework throws). `what()` is the text the user would see; `description()`
// adds the domain and code for logs.
class UpdaterError : public std::exception {
public:
    // The framework's error domain.
    static inline const QString domain = QStringLiteral("UpdaterKit");
    // The check ended without an update to offer. Its reason and whether the user asked for the
    // check travel with it.
    static constexpr int noUpdateFoundCode = 1001;
    // The updater cannot run: no public key, or an install folder it may not replace.
    static constexpr int unavailableCode = 4;
    // The feed could not be loaded, or its signature is missing or wrong, or it is not a feed.
    static constexpr int feedLoadFailedCode = 2001;
    static constexpr int feedSignatureCode = 2002;
    static constexpr int malformedFeedCode = 2003;
    // The archive could not be downloaded, is incomplete or its signature does not verify.
    static constexpr int downloadFailedCode = 3001;
    static constexpr int archiveSignatureCode = 3002;
    // The archive could not be unpacked, holds a path it may not, or lacks the application.
    static constexpr int extractionFailedCode = 3003;
    // The new build could not be put in place or started.
    static constexpr int installationFailedCode = 4001;

    // Why no update was found (the values of `reason()`).
    enum class NoUpdateReason { unknown = 0, onLatestVersion = 1, onNewerThanLatestVersion = 2 };

    UpdaterError(int code, QString message, std::optional<int> reason = std::nullopt, bool userInitiated = false);

    int code() const { return m_code; }
    QString localizedDescription() const { return m_message; }
    // The no-update reason number, present only on errors that carry one.
    std::optional<int> reason() const { return m_reason; }
    bool isUserInitiated() const { return m_userInitiated; }
    bool isNoUpdateFound() const { return m_code == noUpdateFoundCode; }

    // "UpdaterKit error <code>: <message>", the form log lines quote.
    QString description() const;

    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    int m_code = 0;
    QString m_message;
    QByteArray m_utf8;
    std::optional<int> m_reason;
    bool m_userInitiated = false;
};

} // namespace UpdaterKit
