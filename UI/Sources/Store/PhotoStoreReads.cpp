// Reads for views that bypass the runner: asset bytes, thumbnails and the editor's layers.
// They copy the workers they need before the first await and touch the store no more after
// it, so a read in flight is unaffected by anything the store does meanwhile.

#include "PhotoStore.h"

#include "Cancellation.h"
#include "PhotoFileRenderer.h"
#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"

#include <QCoroFuture>

namespace corvia {

namespace {

QCoro::Task<QImage> renderLayer(std::shared_ptr<PhotoLibraryStorage> storage,
    std::shared_ptr<PhotoImageProcessing> processor, PreviewLayer layer, std::optional<QString> subject,
    EditRecipe recipe, int maximumDimension, std::stop_token stop)
{
    // One after another: a failed subject read stops before the logo is read, and a failed
    // logo read before anything is rendered.
    // Every awaited future is a named local: g++ 12 mishandles temporaries in co_await
    // expressions.
    QByteArray subjectData;
    if (subject) {
        QFuture<QByteArray> reading = storage->readAsset(*subject);
        subjectData = co_await reading;
    }
    // The background is never read here: neither layer draws it.
    std::optional<QByteArray> logo;
    if (layer == PreviewLayer::overlay && recipe.logoAsset) {
        QFuture<QByteArray> reading = storage->readAsset(*recipe.logoAsset);
        logo = co_await reading;
    }
    // A layer asked for again meanwhile needs neither the reads' results nor this render.
    Platform::checkCancellation(stop);
    QFuture<QImage> rendering = processor->renderLayer(layer, subjectData, logo, recipe, maximumDimension, stop);
    QImage image = co_await rendering;
    co_return image;
}

QCoro::Task<QByteArray> readAsset(std::shared_ptr<PhotoLibraryStorage> storage, QString name)
{
    QFuture<QByteArray> reading = storage->readAsset(name);
    QByteArray data = co_await reading;
    co_return data;
}

} // namespace

QCoro::Task<QByteArray> PhotoStore::assetData(const QString& name)
{
    return readAsset(m_libraryStorage, name);
}

QCoro::Task<QByteArray> PhotoStore::preview(const EditSnapshot& snapshot, int maximumDimension, std::stop_token stop)
{
    // Always PNG: thumbnails keep transparency whatever format the library exports in.
    return PhotoFileRenderer { m_libraryStorage, m_processor }.render(
        snapshot, PhotoExportFormat::png, maximumDimension, std::move(stop));
}

QCoro::Task<QImage> PhotoStore::previewLayer(PreviewLayer layer, const std::optional<QString>& subject,
    const EditRecipe& recipe, int maximumDimension, std::stop_token stop)
{
    return renderLayer(m_libraryStorage, m_processor, layer, subject, recipe, maximumDimension, std::move(stop));
}

} // namespace corvia
