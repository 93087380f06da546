#include "PhotoFileRenderer.h"

#include "Cancellation.h"
#include "ExportedPhoto.h"
#include "PhotoError.h"
#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"
#include "SerialQueue.h"

#include <QCoroFuture>

namespace corvia {

namespace {

// Renders for previews, drags, copies and shares wait here for the storage and the processor.
// Those workers run one call at a time anyway, so a few threads keep them fed without tying up
// the application's shared thread pool.
Platform::SerialQueue& transferQueue()
{
    static Platform::SerialQueue queue(
        QStringLiteral("com.vexlo.corvia.transfer"), 4, Platform::SerialQueue::Finish::withApplication);
    return queue;
}

// Awaits a future of the transfer queue. A named parameter rather than a temporary in the
// co_await expression: g++ 12 mishandles temporaries there.
template <typename T> QCoro::Task<T> awaitResult(QFuture<T> future)
{
    T value = co_await future;
    co_return value;
}

} // namespace

QByteArray PhotoFileRenderer::renderNow(const EditSnapshot& snapshot, PhotoExportFormat format,
    std::optional<int> maximumDimension, const std::stop_token& stop) const
{
    // Strictly one after another: a failed subject read stops before the background is read.
    const EditRecipe& recipe = snapshot.recipe;
    Platform::checkCancellation(stop);
    const QByteArray subject = storage->readAsset(snapshot.subjectAsset(recipe)).result();
    std::optional<QByteArray> background;
    if (recipe.backgroundAsset)
        background = storage->readAsset(*recipe.backgroundAsset).result();
    std::optional<QByteArray> logo;
    if (recipe.logoAsset)
        logo = storage->readAsset(*recipe.logoAsset).result();
    Platform::checkCancellation(stop);
    return processor->render(subject, background, logo, recipe, format, maximumDimension, stop).result();
}

QCoro::Task<QByteArray> PhotoFileRenderer::render(const EditSnapshot& snapshot, PhotoExportFormat format,
    std::optional<int> maximumDimension, std::stop_token stop) const
{
    // Everything is captured by value: the work may outlive the renderer it was started from.
    return awaitResult(transferQueue().run([renderer = *this, snapshot, format, maximumDimension, stop] {
        return renderer.renderNow(snapshot, format, maximumDimension, stop);
    }));
}

QString PhotoFileRenderer::exportFileNow(const QString& name, const EditSnapshot& snapshot) const
{
    const QByteArray data = renderNow(snapshot, PhotoExportFormat::png, std::nullopt);
    const QStringList files
        = storage->exportPhotos({ ExportedPhoto { name, data, PhotoExportFormat::png } }, std::stop_token()).result();
    if (files.isEmpty())
        throw PhotoError::unreadableImage();
    return files.first();
}

QCoro::Task<QString> PhotoFileRenderer::exportFile(const QString& name, const EditSnapshot& snapshot) const
{
    return awaitResult(
        transferQueue().run([renderer = *this, name, snapshot] { return renderer.exportFileNow(name, snapshot); }));
}

} // namespace corvia
