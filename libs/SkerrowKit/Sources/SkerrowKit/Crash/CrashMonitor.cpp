#include "CrashMonitor.h"

#include "BreakpadMonitor.h"
#include "DiagnosticsFiles.h"
#include "MappedFile.h"

#include <QDir>
#include <QFile>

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
    if (result != 0)
        return result;
    m_state->withRecord([&](swc_state& record) { record.debugger_attached = debugger ? 1 : 0; });
    const bool started = BreakpadMonitor::start(dumpDirectory(), m_product, m_version);
    m_installed = started && !debugger;
    return result;
}

void CrashMonitor::uninstall()
{
    BreakpadMonitor::release();
    swc_uninstall();
    m_installed = false;
}

void CrashMonitor::discardPrevious(const QString& root, const QStringList& dumpFiles)
{
    const QDir dir(root);
    for (const QString& name : { previousStateFileName, previousBreadcrumbsFileName, previousImagesFileName })
        QFile::remove(dir.filePath(name));
    for (const QString& file : dumpFiles)
        QFile::remove(file);
}

} // namespace SkerrowKit
