#pragma once

#include "BreadcrumbRing.h"
#include "LaunchAnalysis.h"
#include "SessionStateFile.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace SkerrowKit {

// Crash capture for one consenting session: the mapped state record and breadcrumb ring under
// the service folder, the crash core's capture switch and image table, and the minidump writer.
class CrashMonitor {
public:
    static inline const QString stateFileName = QStringLiteral("state.swstate");
    static inline const QString breadcrumbsFileName = QStringLiteral("breadcrumbs.swring");
    static inline const QString imagesFileName = QStringLiteral("images.swimg");
    static inline const QString previousStateFileName = QStringLiteral("state.previous");
    static inline const QString previousBreadcrumbsFileName = QStringLiteral("breadcrumbs.previous");
    static inline const QString previousImagesFileName = QStringLiteral("images.previous");

    // Creates "crash/dumps" under `root` and maps both files, each starting empty: the previous
    // launch's files must have been rotated away before. Throws DiagnosticsFiles::FileError or
    // MappedFile::MappedFileError.
    CrashMonitor(const QString& root, const QString& product, const QString& version);

    // Installs the crash core and starts the minidump writer; answers the core's result (0 or
    // 22). Does nothing once installed. A debugger keeps `installed` false, so a later call
    // installs again (harmlessly).
    std::int32_t installHandlers();

    // Consent withdrawn: releases the minidump writer and switches the core off. The mappings
    // stay valid for writers that still hold them.
    void uninstall();

    bool installed() const { return m_installed; }
    const QString& root() const { return m_root; }
    const QString& product() const { return m_product; }
    const QString& version() const { return m_version; }
    QString dumpDirectory() const;
    SessionStateFile& state() { return *m_state; }
    BreadcrumbRing& breadcrumbs() { return *m_breadcrumbs; }
    std::shared_ptr<SessionStateFile> sharedState() const { return m_state; }

    // Deletes the previous launch's rotated files and the dump files the analysis listed,
    // ignoring errors.
    static void discardPrevious(const QString& root, const LaunchAnalysis& analysis);

    // Rotates the previous launch's crash files to their ".previous" names, lists the dump
    // folder and judges how that launch ended. Must run before a monitor is made under `root`,
    // whose files start empty.
    static LaunchAnalysis analyzePreviousLaunch(const QString& root, const LaunchContext& launch);

private:
    QString m_root;
    QString m_product;
    QString m_version;
    std::shared_ptr<SessionStateFile> m_state;
    std::unique_ptr<BreadcrumbRing> m_breadcrumbs;
    bool m_installed = false;
};

} // namespace SkerrowKit
