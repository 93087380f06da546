#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stop_token>

namespace UpdaterKit {

// The application's install folder as the updater replaces it: the folder that holds the
// running executable. An update is unpacked beside it into "<folder>.new", the two folders are
// swapped in one atomic step, and the old one waits as "<folder>.old" until the next start.
//
// Only a self-contained install qualifies: a folder outside the system's shared program
// folders (/usr, /bin, /lib, …), owned by the user running the application and writable by
// them, inside a folder they may write. A package manager's install therefore reports the
// updater unavailable instead of being overwritten behind the package manager's back.
class UpdateInstallation {
public:
    // The install of `executablePath`; throws UpdaterError (unavailableCode) saying why it
    // cannot be replaced.
    static UpdateInstallation forExecutable(const QString& executablePath);

    const QString& folder() const { return m_folder; }
    QString executablePath() const;
    QString stagingFolder() const { return m_folder + QStringLiteral(".new"); }
    QString retiredFolder() const { return m_folder + QStringLiteral(".old"); }
    // Where the archive is downloaded to, beside the install.
    QString downloadPath() const { return m_folder + QStringLiteral(".download"); }

    // Removes what an earlier update left: the retired install, an unfinished staging folder
    // and a downloaded archive.
    void removeLeftovers() const;

    // Unpacks the archive's bytes (any format and compression libarchive reads) into
    // `destination`, which must not exist yet, and reports progress as a fraction. Refuses, and
    // removes what it wrote, an archive with an absolute path, a ".." component, a device,
    // pipe or socket, or a link that leads out of `destination`. Throws UpdaterError
    // (extractionFailedCode). Safe on any thread.
    static void unpack(const QByteArray& archive, const QString& destination,
        const std::function<void(double)>& progress, std::stop_token stop = {});
    // The same for the archive in the file at `archivePath`, read piece by piece.
    static void unpackFile(const QString& archivePath, const QString& destination,
        const std::function<void(double)>& progress, std::stop_token stop = {});

    // Puts the staged build in place: checks that it holds the application's executable, swaps
    // the staging folder with the install folder, and retires the old install. Throws
    // UpdaterError (installationFailedCode) and leaves the install folder as it was when any
    // step before the swap fails.
    void install() const;

private:
    UpdateInstallation(QString folder, QString executableName);

    QString m_folder;
    QString m_executableName;
};

} // namespace UpdaterKit
