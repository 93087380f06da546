#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stop_token>

namespace corvia {

class PhotoStore;

// A decoded picture for the canvas and the asset it was decoded from, so the canvas can tell
// whether the picture belongs to the recipe it shows.
struct LoadedCanvasImage {
    QString asset;
    QImage image;
};

// Keeps one stored asset decoded for the canvas (its background picture or the original photo):
// each new key reads the asset through the store and decodes it off the GUI thread, at no more
// than 2048 pixels (4096 for the brush canvas's image). A load made stale by a newer key stops where it is and never
// writes, so the newest key always wins. The two kinds differ only in what they do without a key and after a failed
// read, as their comments say.
class CanvasImageLoader : public QObject {
    Q_OBJECT

public:
    enum class Kind {
        // No key or a failed read empties it: a background picture that cannot be shown is
        // none, and the canvas shows the control colour instead.
        backdrop,
        // No key and a failed read keep what it holds: the decoded original stays for the next
        // comparison.
        original,
        // The image the brushes paint on. A failed read or decode keeps what it holds, so the
        // brush canvas goes on showing the last image it could decode; it is decoded at up to
        // 4096 pixels, since a stroke is placed on it point by point.
        painted,
    };

    static constexpr int paintedPixelSize = 4096;

    CanvasImageLoader(PhotoStore& store, Kind kind, QObject* parent = nullptr);
    ~CanvasImageLoader() override;

    // Loads `key` when it differs from the last key; an asset already held is not decoded again.
    void setKey(const std::optional<QString>& key);
    const std::optional<QString>& key() const { return m_key; }
    // The picture held; a decode that gave nothing holds none.
    const std::optional<LoadedCanvasImage>& loaded() const { return m_loaded; }
    // The picture when it was decoded from `asset`, else a null image.
    QImage imageFor(const std::optional<QString>& asset) const;

signals:
    void loadedChanged();

private:
    QCoro::Task<> load(QString asset, quint64 generation, std::stop_token stop);
    bool isCurrent(quint64 generation, const std::stop_token& stop) const;
    void setLoaded(std::optional<LoadedCanvasImage> loaded);

    QPointer<PhotoStore> m_store;
    Kind m_kind;
    std::optional<QString> m_key;
    std::optional<LoadedCanvasImage> m_loaded;
    quint64 m_generation = 0;
    std::stop_source m_stop;
};

} // namespace corvia
