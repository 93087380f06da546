// The import operation: files and in-memory photos become new photos of the library, first in
// its order, in one save.

#include "PhotoStore.h"

#include "Cancellation.h"
#include "CleanName.h"
#include "PhotoError.h"
#include "PhotoImageProcessing.h"
#include "PhotoLibraryStorage.h"
#include "StoreNotices.h"

#include <QDateTime>
#include <QPromise>
#include <QThreadPool>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace corvia {

namespace {

constexpr qsizetype maximumImportCount = 500;
// What the photos handed over in memory may add up to; files are read one at a time and do
// not count.
constexpr qint64 maximumImportBytes = 240'000'000;
// How many items are decoded, cut out and written at once, at most. Their stages overlap, so
// the serial parts of one (decoding a JPEG, writing assets) run while another encodes.
constexpr std::size_t itemsInFlight = 6;
// The working memory the items in flight may hold together: each one's file as read and what
// normalising it holds at its peak, as the processor judges it from the file's header. Six
// 12-megapixel photos fit, so a camera card imports as wide as the count allows; 48-megapixel
// ones go two at a time, and a photo larger than the whole budget goes alone. Next to the
// application's own memory this keeps an import under about 1 GB whatever the photos' size.
constexpr qint64 workingBudget = qint64(640) * 1024 * 1024;

// One item's bytes as read, and the working memory it needs; no bytes when it could not be read.
struct WeighedItem {
    std::optional<QByteArray> data;
    qint64 workingBytes = 0;
};

// Reads the item and weighs it on the shared thread pool, so a large or slow file never blocks
// the windows. A file that cannot be read makes an item that weighs nothing and fails.
QFuture<WeighedItem> weighInBackground(const PhotoImport& item, std::shared_ptr<const PhotoImageProcessing> processor)
{
    auto promise = std::make_shared<QPromise<WeighedItem>>();
    QFuture<WeighedItem> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, item, processor = std::move(processor)] {
        WeighedItem weighed;
        try {
            QByteArray data = item.readData();
            weighed.workingBytes = data.size() + processor->normalizingBytes(data);
            weighed.data = std::move(data);
        } catch (...) {
        }
        promise->addResult(std::move(weighed));
        promise->finish();
    });
    return future;
}

// Both limits are checked before anything is read.
void checkImportLimits(const QList<PhotoImport>& items)
{
    if (items.size() > maximumImportCount)
        throw PhotoError::processing(
            QStringLiteral("Choose up to %1 photos at a time. Import a smaller group to continue.")
                .arg(maximumImportCount));
    qint64 inMemory = 0;
    for (const PhotoImport& item : items)
        if (const auto* bytes = std::get_if<QByteArray>(&item.source))
            inMemory += bytes->size();
    if (inMemory > maximumImportBytes)
        throw PhotoError::processing(
            QStringLiteral("These photos need more memory than one import supports. Choose a smaller group."));
}

// The failure of an import in which no item could be opened.
PhotoError nothingImported(const QStringList& unreadable)
{
    if (unreadable.size() == 1)
        return PhotoError::unreadableImage();
    return PhotoError::processing(
        QStringLiteral("None of these files could be opened as photos. Choose JPEG, PNG, or HEIC images."));
}

} // namespace

// One run of the import: its working values and its steps, private to the operation. It lives
// in the frame of PhotoStore::importItems, which awaits every step.
class PhotoStore::ImportRun {
public:
    ImportRun(PhotoStore& store, std::optional<EditRecipe> templateRecipe, std::stop_token stop)
        : m_store(store)
        , m_templateRecipe(std::move(templateRecipe))
        , m_stop(std::move(stop))
    {
    }

    QCoro::Task<> run(QList<PhotoImport> items, std::function<void(const QList<QUuid>&)> imported);

private:
    // One item as received and normalised for editing.
    struct OpenedImage {
        QByteArray original;
        QByteArray working;
    };
    // What became of one item: its photo, or none when it could not be opened.
    struct Outcome {
        std::optional<PhotoProject> project;
        bool needsCutout = false;
    };

    // One item in flight and the working memory it holds until it ends.
    struct InFlight {
        QCoro::Task<> task;
        qint64 workingBytes = 0;
    };

    QCoro::Task<> importItem(PhotoImport item, std::optional<QByteArray> data, QDateTime created, std::size_t index);
    // Normalises the item's bytes; none when it could not be read or opened. A cancellation
    // ends the import.
    QCoro::Task<std::optional<OpenedImage>> opened(std::optional<QByteArray> data);
    // The new photo with both images stored, the file as received first.
    QCoro::Task<PhotoProject> storedPhoto(OpenedImage image, QString name, QDateTime created);
    // The photo's edit with the template applied; none when the cut-out the template needs
    // cannot be made. A cancellation ends the import.
    QCoro::Task<std::optional<EditSnapshot>> templatedEdit(EditSnapshot edit, QByteArray working);
    void report(const std::function<void(const QList<QUuid>&)>& imported);

    PhotoStore& m_store;
    const std::optional<EditRecipe> m_templateRecipe;
    const std::stop_token m_stop;
    // One per item, in the order given, whatever order they finish in.
    std::vector<Outcome> m_outcomes;
    QList<PhotoProject> m_added;
    QStringList m_unreadable;
    // The new photos whose template could not be applied for want of a cut-out.
    QList<QUuid> m_needingCutout;
};

std::optional<OperationHandle> PhotoStore::importPhotos(const QList<PhotoImport>& items,
    const std::optional<QUuid>& templateId, std::function<void(const QList<QUuid>&)> imported)
{
    if (items.isEmpty())
        return std::nullopt;
    // An explicit template that is gone means no template at all, not the one for new photos.
    std::optional<EditRecipe> recipe;
    if (templateId) {
        if (const auto chosen = photoTemplate(*templateId))
            recipe = chosen->recipe;
    } else if (const auto& newPhotos = m_library.settings.newPhotoTemplate) {
        if (const auto chosen = photoTemplate(*newPhotos))
            recipe = chosen->recipe;
    }
    return run(QStringLiteral("Importing photos"), CancelPolicy::cancellable, processObservation(),
        [this, items, recipe, imported = std::move(imported)](
            std::stop_token stop) { return importItems(items, recipe, imported, stop); });
}

QCoro::Task<> PhotoStore::importItems(QList<PhotoImport> items, std::optional<EditRecipe> templateRecipe,
    std::function<void(const QList<QUuid>&)> imported, std::stop_token stop)
{
    ImportRun importing(*this, std::move(templateRecipe), std::move(stop));
    QCoro::Task<> running = importing.run(std::move(items), std::move(imported));
    co_await running;
}

QCoro::Task<> PhotoStore::ImportRun::run(QList<PhotoImport> items, std::function<void(const QList<QUuid>&)> imported)
{
    checkImportLimits(items);
    PhotoLibrary library = m_store.m_library;
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const qsizetype count = items.size();
    m_outcomes.resize(std::size_t(count));

    // Items overlap in a window of at most `itemsInFlight` whose working memory fits
    // `workingBudget`; the first always starts, however much it needs. The next item is read
    // and weighed ahead and waits outside the window, holding only its file, until the items
    // before it make room. Every started item is awaited, also after a failure, since each
    // refers to this run; the first failure is the import's.
    //
    // Progress names the first item not yet finished and counts the items finished before it,
    // so it moves one item at a time in the order given, never ahead of the work: items
    // started later may finish first, but they are awaited in order.
    const auto showProgress = [this, count](qsizetype finished) {
        m_store.setProgress(QStringLiteral("Importing photo %1 of %2").arg(finished + 1).arg(count));
        m_store.setFraction(count == 1 ? std::nullopt : std::optional<double>(double(finished) / double(count)));
    };
    showProgress(0);
    std::deque<InFlight> running;
    qint64 workingBytes = 0;
    std::optional<WeighedItem> waiting;
    std::exception_ptr failure;
    qsizetype next = 0;
    qsizetype finished = 0;
    while (next < count || !running.empty()) {
        const bool starting = !failure && !m_stop.stop_requested() && next < count;
        if (starting && running.size() < itemsInFlight) {
            if (!waiting) {
                QFuture<WeighedItem> weighing = weighInBackground(items[next], m_store.m_processor);
                auto weighed = m_store.await(weighing);
                waiting = co_await weighed;
                continue;
            }
            if (running.empty() || workingBytes + waiting->workingBytes <= workingBudget) {
                // Items listed earlier get later dates, so they sort first in the library.
                workingBytes += waiting->workingBytes;
                running.push_back(
                    { importItem(items[next], std::move(waiting->data), start.addMSecs(-next), std::size_t(next)),
                        waiting->workingBytes });
                waiting.reset();
                ++next;
                continue;
            }
        }
        if (running.empty())
            break;
        InFlight oldest = std::move(running.front());
        running.pop_front();
        try {
            co_await oldest.task;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        workingBytes -= oldest.workingBytes;
        ++finished;
        if (!failure && !m_stop.stop_requested() && finished < count)
            showProgress(finished);
    }
    if (failure)
        std::rethrow_exception(failure);
    Platform::checkCancellation(m_stop);

    for (qsizetype index = 0; index < count; ++index) {
        Outcome& outcome = m_outcomes[std::size_t(index)];
        if (!outcome.project) {
            m_unreadable.append(items[index].name);
            continue;
        }
        if (outcome.needsCutout)
            m_needingCutout.append(outcome.project->id);
        m_added.append(std::move(*outcome.project));
    }
    if (m_added.isEmpty())
        throw nothingImported(m_unreadable);

    library.projects = m_added + library.projects;
    QCoro::Task<> committing = m_store.commit(std::move(library), m_stop);
    co_await committing;
    report(imported);
}

QCoro::Task<> PhotoStore::ImportRun::importItem(
    PhotoImport item, std::optional<QByteArray> data, QDateTime created, std::size_t index)
{
    QCoro::Task<std::optional<OpenedImage>> opening = opened(std::move(data));
    const std::optional<OpenedImage> image = co_await opening;
    if (!image)
        co_return;
    Platform::checkCancellation(m_stop);
    QCoro::Task<PhotoProject> storing = storedPhoto(*image, item.name, created);
    PhotoProject project = co_await storing;
    Outcome outcome;
    if (m_templateRecipe) {
        // The normalised bytes are at hand: the cut-out need not read them back.
        QCoro::Task<std::optional<EditSnapshot>> applying = templatedEdit(project.edit, image->working);
        const std::optional<EditSnapshot> templated = co_await applying;
        // Without its cut-out the template cannot apply: the photo keeps its plain edit and
        // is marked for the user to remove its background by hand.
        if (templated)
            project.edit = *templated;
        else
            outcome.needsCutout = true;
    }
    outcome.project = std::move(project);
    m_outcomes[index] = std::move(outcome);
}

QCoro::Task<std::optional<PhotoStore::ImportRun::OpenedImage>> PhotoStore::ImportRun::opened(
    std::optional<QByteArray> data)
{
    // Only reading and decoding can make an item fail.
    if (!data)
        co_return std::nullopt;
    try {
        OpenedImage image;
        image.original = *std::move(data);
        QFuture<QByteArray> normalizing = m_store.m_processor->normalize(image.original, m_stop);
        auto normalized = m_store.await(normalizing);
        image.working = co_await normalized;
        co_return image;
    } catch (const Platform::CancellationError&) {
        throw;
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<PhotoProject> PhotoStore::ImportRun::storedPhoto(OpenedImage image, QString name, QDateTime created)
{
    // The file as received is kept as its own asset, before the normalised copy.
    QFuture<QString> writingOriginal = m_store.m_libraryStorage->writeAsset(image.original);
    auto originalWritten = m_store.await(writingOriginal);
    const QString originalAsset = co_await originalWritten;
    QFuture<QString> writingWorking = m_store.m_libraryStorage->writeAsset(image.working);
    auto workingWritten = m_store.await(writingWorking);
    const QString workingAsset = co_await workingWritten;

    PhotoProject project(QUuid::createUuid(), cleanName(name, QStringLiteral("Photo")), originalAsset, created);
    project.edit.workingAsset = workingAsset;
    co_return project;
}

QCoro::Task<std::optional<EditSnapshot>> PhotoStore::ImportRun::templatedEdit(EditSnapshot edit, QByteArray working)
{
    try {
        QCoro::Task<EditSnapshot> preparing = m_store.preparedEdit(edit, *m_templateRecipe, working, m_stop);
        const EditSnapshot prepared = co_await preparing;
        co_return prepared;
    } catch (const Platform::CancellationError&) {
        throw;
    } catch (...) {
    }
    co_return std::nullopt;
}

void PhotoStore::ImportRun::report(const std::function<void(const QList<QUuid>&)>& imported)
{
    if (!m_needingCutout.isEmpty())
        m_store.updateNeedsAttention([this](QSet<QUuid>& marks) {
            for (const QUuid& id : m_needingCutout)
                marks.insert(id);
        });
    m_store.setNotice(importNotice(int(m_added.size()), m_unreadable, int(m_needingCutout.size())));
    if (imported) {
        QList<QUuid> ids;
        for (const PhotoProject& project : m_added)
            ids.append(project.id);
        imported(ids);
    }
}

} // namespace corvia
