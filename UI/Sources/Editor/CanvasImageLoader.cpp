/*
 * Keeps one stored asset decoded for the canvas. setKey starts a coroutine that reads the bytes
 * through the store and then decodes them on a single serial queue shared by all loaders.
 * setLoaded publishes the result and emits loadedChanged only when it changes. Each new key bumps
 * m_generation and replaces m_stop, and isCurrent checks both after every await, so a load
 * overtaken by a newer key returns without writing.
 */
#include "CanvasImageLoader.h"

#include "AwaitWhileAlive.h"
#include "Cancellation.h"
#include "CanvasPlacement.h"
#include "PhotoStore.h"
#include "SerialQueue.h"
#include "ThumbnailDecoding.h"

namespace corvia {

namespace {

// The canvas's pictures decode one after another off the GUI thread, apart from the grid's
// thumbnails so that a scrolled grid never delays the editor.
Platform::SerialQueue& decodeQueue()
{
    // A function-local static: built on first use and shared by every loader, so decodes from all
    // canvases run in turn.
    static Platform::SerialQueue queue(
        QStringLiteral("com.vexlo.corvia.canvas-images"), 1, Platform::SerialQueue::Finish::withApplication);
    return queue;
}

} // namespace

CanvasImageLoader::CanvasImageLoader(PhotoStore& store, Kind kind, QObject* parent)
    : QObject(parent)
    , m_store(&store)
    , m_kind(kind)
{
}

CanvasImageLoader::~CanvasImageLoader()
{
    // A decode still waiting in the queue then sees the stop and returns nothing.
    m_stop.request_stop();
}

QImage CanvasImageLoader::imageFor(const std::optional<QString>& asset) const
{
    if (!asset || !m_loaded || m_loaded->asset != *asset)
        return {};
    return m_loaded->image;
}

void CanvasImageLoader::setKey(const std::optional<QString>& key)
{
    // Equal keys, both empty included, change nothing, so repeating a key does not restart its
    // load.
    if (key == m_key)
        return;
    m_key = key;
    // Whatever was loading belongs to the old key.
    m_stop.request_stop();
    // A stop once requested cannot be withdrawn, so the next load needs a fresh source.
    m_stop = std::stop_source();
    ++m_generation;
    // Only a backdrop empties without a key; original and painted keep the picture they hold.
    if (!key) {
        if (m_kind == Kind::backdrop)
            setLoaded(std::nullopt);
        return;
    }
    // Nothing to load when the held picture is already this asset; the old load was stopped above.
    if (m_loaded && m_loaded->asset == *key)
        return;
    load(*key, m_generation, m_stop.get_token());
}

bool CanvasImageLoader::isCurrent(quint64 generation, const std::stop_token& stop) const
{
    return !stop.stop_requested() && generation == m_generation;
}

QCoro::Task<> CanvasImageLoader::load(QString asset, quint64 generation, std::stop_token stop)
{
    // Both awaits resume only while this loader exists, so a canvas closed mid-load is never
    // touched again.
    QByteArray data;
    try {
        // If the store is already gone, the thrown cancellation takes the same path as a failed
        // read.
        QPointer<PhotoStore> store = m_store;
        if (!store)
            throw Platform::CancellationError();
        QFuture<QByteArray> reading = futureOf(store->assetData(asset));
        auto read = awaitWhileAlive(this, reading);
        QByteArray bytes = co_await read;
        data = std::move(bytes);
    } catch (...) {
        // A failed or cancelled read empties only a backdrop, and only when this load is still the
        // current one.
        if (isCurrent(generation, stop) && m_kind == Kind::backdrop)
            setLoaded(std::nullopt);
        co_return;
    }
    if (!isCurrent(generation, stop))
        co_return;

    const int pixelSize = m_kind == Kind::painted ? paintedPixelSize : CanvasMetrics::imagePixelSize;
    // The data and the stop token are captured by value, and the stop is checked first because the
    // queue may reach this job long after it was queued.
    QFuture<std::optional<QImage>> decoding = decodeQueue().run([data, stop, pixelSize]() -> std::optional<QImage> {
        if (stop.stop_requested())
            return std::nullopt;
        return thumbnail(data, pixelSize);
    });
    auto decodedLater = awaitWhileAlive(this, decoding);
    std::optional<QImage> decoded = co_await decodedLater;
    if (!isCurrent(generation, stop))
        co_return;
    // A decode that gave nothing keeps the painted image but empties the backdrop and the
    // original.
    if (decoded)
        setLoaded(LoadedCanvasImage { asset, std::move(*decoded) });
    else if (m_kind != Kind::painted)
        setLoaded(std::nullopt);
}

void CanvasImageLoader::setLoaded(std::optional<LoadedCanvasImage> loaded)
{
    // Equal when both hold nothing, or when both hold the same asset with an image of the same
    // cacheKey; then no signal is sent.
    const bool same = loaded.has_value() == m_loaded.has_value()
        && (!loaded || (loaded->asset == m_loaded->asset && loaded->image.cacheKey() == m_loaded->image.cacheKey()));
    if (same)
        return;
    m_loaded = std::move(loaded);
    emit loadedChanged();
}

} // namespace corvia
