/*
 * Sets up one session's crash files and handlers and, statically, handles the previous launch's
 * leftovers. The constructor maps and initialises the state record and breadcrumb ring, so
 * analyzePreviousLaunch must first rotate the old files to their ".previous" names.
 * installHandlers then turns the crash core on and starts the minidump writer; uninstall reverses
 * both. discardPrevious deletes the rotated files and the dumps the analysis listed.
 */
#include "CrashMonitor.h"

#include "BreakpadMonitor.h"
#include "DiagnosticsFiles.h"
#include "ExitClassifier.h"
#include "MappedFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SkerrowKit {

CrashMonitor::CrashMonitor(const QString& root, const QString& product, const QString& version)
    : m_root(root)
    , m_product(product)
    , m_version(version)
{
    DiagnosticsFiles::makePrivateFolders(dumpDirectory());
    // This platform has no backup exclusion flag for files; nothing to mark.
    auto* record = MappedFile::map<swc_state>(QDir(root).filePath(stateFileName), SWC_STATE_FILE_SIZE);
    swc_state_init(record);
    auto* ring = MappedFile::map<swc_breadcrumb_ring>(QDir(root).filePath(breadcrumbsFileName));
    swc_ring_init(ring);
    m_state = std::make_shared<SessionStateFile>(record);
    m_breadcrumbs = std::make_unique<BreadcrumbRing>(ring);
}

QString CrashMonitor::dumpDirectory() const
{
    return QDir(m_root).filePath(QStringLiteral("crash/dumps"));
}

std::int32_t CrashMonitor::installHandlers()
{
    if (m_installed)
        return 0;
    const bool debugger = swc_debugger_attached() != 0;
    const QByteArray imagesPath = QFile::encodeName(QDir(m_root).filePath(imagesFileName));
    const swc_options options { imagesPath.constData() };
    const int result = swc_install(&options);
    // A non-zero core result returns early: the debugger flag is not written and no writer is
    // started.
    if (result != 0)
        return result;
    m_state->withRecord([&](swc_state& record) { record.debugger_attached = debugger ? 1 : 0; });
    const bool started = BreakpadMonitor::start(dumpDirectory(), m_product, m_version);
    // Example: writer started but a debugger attached gives false, so the next call runs
    // swc_install and start again; start then answers true at once because the writer already
    // runs.
    m_installed = started && !debugger;
    return result;
}

void CrashMonitor::uninstall()
{
    BreakpadMonitor::release();
    swc_uninstall();
    m_installed = false;
}

void CrashMonitor::discardPrevious(const QString& root, const LaunchAnalysis& analysis)
{
    const QDir dir(root);
    for (const QString& name : { previousStateFileName, previousBreadcrumbsFileName, previousImagesFileName })
        QFile::remove(dir.filePath(name));
    for (const QString& file : analysis.dumpFiles)
        QFile::remove(file);
}

namespace {

// Moves `source` over `destination`; a missing source leaves an older destination in place.
void rotate(const QDir& dir, const QString& source, const QString& destination)
{
    const QString from = dir.filePath(source);
    if (!QFileInfo::exists(from))
        return;
    const QString to = dir.filePath(destination);
    // The remove is needed because QFile::rename does not overwrite an existing file.
    QFile::remove(to);
    QFile::rename(from, to);
}

} // namespace

LaunchAnalysis CrashMonitor::analyzePreviousLaunch(const QString& root, const LaunchContext& launch)
{
    const QDir dir(root);
    const QString dumps = dir.filePath(QStringLiteral("crash/dumps"));
    DiagnosticsFiles::protectDirectory(dumps);
    rotate(dir, stateFileName, previousStateFileName);
    rotate(dir, breadcrumbsFileName, previousBreadcrumbsFileName);
    rotate(dir, imagesFileName, previousImagesFileName);

    const MinidumpStore::Listing listing = MinidumpStore::list(dumps, launch.now);
    LaunchAnalysis result;
    // Only the first listed dump becomes the crash, but all listed files go into dumpFiles so
    // discardPrevious removes every one.
    if (!listing.dumps.empty())
        result.crash = listing.dumps.front();
    result.previous = SessionStateFile::readPrevious(dir.filePath(previousStateFileName));
    result.images = ImageTable::read(dir.filePath(previousImagesFileName));
    result.breadcrumbs = BreadcrumbRing::read(dir.filePath(previousBreadcrumbsFileName));
    // Runs last because it needs the previous record and the crash dump filled in above.
    result.analysis = ExitClassifier::analyze(result.previous, result.crash, launch);
    result.dumpFiles = listing.files();
    return result;
}

} // namespace SkerrowKit
