#include "PhotoFileRenderer.h"

#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"

#include <QCoroFuture>

namespace corvia {

namespace {

// Everything is taken by value: the coroutine may outlive the renderer it was started from.
QCoro::Task<QByteArray> renderSnapshot(PhotoFileRenderer renderer, EditSnapshot snapshot, PhotoExportFormat format,
                                       std::optional<int> maximumDimension)
{
    const EditRecipe& recipe = snapshot.recipe;
    const QByteArray subject = co_await renderer.storage->readAsset(snapshot.subjectAsset(recipe));
    std::optional<QByteArray> background;
    if (recipe.backgroundAsset)
        background = co_await renderer.storage->readAsset(*recipe.backgroundAsset);
    std::optional<QByteArray> logo;
    if (recipe.logoAsset)
        logo = co_await renderer.storage->readAsset(*recipe.logoAsset);
    co_return co_await renderer.processor->render(subject, background, logo, recipe, format, maximumDimension,
                                                  std::stop_token());
}

} // namespace

QCoro::Task<QByteArray> PhotoFileRenderer::render(const EditSnapshot& snapshot, PhotoExportFormat format,
                                                  std::optional<int> maximumDimension) const
{
    return renderSnapshot(*this, snapshot, format, maximumDimension);
}

} // namespace corvia
