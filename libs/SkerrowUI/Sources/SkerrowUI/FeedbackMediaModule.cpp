#include "FeedbackMediaModule.h"

#include "FeedbackPreparation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <dlfcn.h>

namespace SkerrowUI::FeedbackMedia {

const char* const MediaModule::fileName = CORVIA_SKERROW_MEDIA_FILE_NAME;

QStringList MediaModule::places()
{
    // /proc/self/exe names the program even when it was started through a link or a relative
    // path, so an installed copy finds the module it was installed with.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QStringList found;
    if (!program.isEmpty())
        found.append(QDir::cleanPath(QFileInfo(program).absolutePath() + QLatin1Char('/')
            + QStringLiteral(CORVIA_SKERROW_MEDIA_INSTALLED_RELATIVE) + QLatin1Char('/')
            + QString::fromUtf8(fileName)));
    // The build tree's copy serves only programs run from that build tree: an installed
    // program never loads code from wherever it happened to be built.
    const QString buildRoot = QDir::cleanPath(QStringLiteral(CORVIA_BUILD_ROOT)) + QLatin1Char('/');
    if (program.startsWith(buildRoot))
        found.append(QStringLiteral(CORVIA_SKERROW_MEDIA_BUILD_FILE));
    found.removeDuplicates();
    return found;
}

std::optional<MediaModule> MediaModule::load(const QString& file, QString* error)
{
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error)
            *error = QString::fromLocal8Bit(dlerror());
        return std::nullopt;
    }
    MediaModule module;
    bool complete = true;
#define SKERROW_MEDIA_RESOLVE(member, symbol, type)                                                                    \
    module.member = reinterpret_cast<type>(dlsym(handle, #symbol));                                                    \
    complete = complete && module.member;
    SKERROW_MEDIA_FUNCTIONS(SKERROW_MEDIA_RESOLVE)
#undef SKERROW_MEDIA_RESOLVE
    if (!complete) {
        if (error)
            *error = QStringLiteral("%1 lacks an entry point").arg(file);
        dlclose(handle);
        return std::nullopt;
    }
    return module;
}

const MediaModule* MediaModule::loaded()
{
    // Looked up once: a module that isn't there stays missing while the application runs.
    static const std::optional<MediaModule> module = [] {
        QStringList problems;
        for (const QString& place : places()) {
            QString error;
            if (std::optional<MediaModule> found = load(place, &error))
                return found;
            problems.append(error);
        }
        qWarning().noquote() << "Pictures and movies can't be attached to feedback: the media module" << fileName
                             << "could not be loaded (" << problems.join(QStringLiteral("; ")) << ")";
        return std::optional<MediaModule>();
    }();
    return module ? &*module : nullptr;
}

Result prepare(const FeedbackPick& pick, const FeedbackFiles::Directory& into)
{
    Result result = Failure::unreadable;
    // fileSize answers only for a regular file, so a pipe or a device is never opened here.
    if (fileSize(pick.path)) {
        if (const MediaModule* module = MediaModule::loaded()) {
            if (kind(pick.path) == Kind::video) {
                const Observability::TestTrace trace(QStringLiteral("skerrow.media"), QFileInfo(pick.path).fileName());
                result = module->prepareVideo(pick, into, trace);
            } else {
                result = module->prepareImage(pick, into);
            }
        }
    }
    if (pick.isOwned)
        QFile::remove(pick.path);
    return result;
}

QImage fullImage(const QString& path, int maxPixels)
{
    const MediaModule* module = MediaModule::loaded();
    return module ? module->fullImage(path, maxPixels) : QImage();
}

} // namespace SkerrowUI::FeedbackMedia
