#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace InterfaceComponents {
class ActivitySpinner;
class FadeTransition;
} // namespace InterfaceComponents

namespace corvia {

// The panel at the top of the export sheet showing the first exported file: the picture fitted
// into the panel with rounded corners and a soft shadow, on a checkerboard when the format keeps
// transparency; a spinner while there is no picture. The picture is one accessibility element
// labelled "Exported photo", identified "corvia.export.ready" while the files are ready and
// "corvia.export.preview" otherwise.
class ExportPreview : public QWidget {
    Q_OBJECT
public:
    explicit ExportPreview(QWidget* parent = nullptr);

    static constexpr int panelHeight = 340;
    static constexpr int verticalMargin = 8;
    static constexpr qreal checkerSquare = 10;
    static constexpr qreal cornerRadius = 12;
    static constexpr int shadowRadius = 12;
    static constexpr int shadowOffset = 4;
    static constexpr qreal shadowOpacity = 0.12;
    static constexpr int fadeDuration = 200; // ms

    static QString readyIdentifier() { return QStringLiteral("corvia.export.ready"); }
    static QString previewIdentifier() { return QStringLiteral("corvia.export.preview"); }

    const std::optional<QImage>& image() const { return m_image; }
    void setImage(const std::optional<QImage>& image);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool transparent);
    bool ready() const { return m_ready; }
    void setReady(bool ready);

    // The element carrying the picture (hidden while there is none) and the spinner.
    QWidget* picture() const { return m_picture; }
    QWidget* spinner() const;

    // Where the picture sits inside a panel of `panel` size: the image scaled to fit between the
    // margins, less the room its shadow needs, keeping its proportions, centred.
    static QRect pictureArea(const QSize& panel, const QSize& image);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    std::optional<QImage> m_image;
    bool m_transparent = false;
    bool m_ready = false;
    QWidget* m_picture;
    InterfaceComponents::ActivitySpinner* m_spinner;
    InterfaceComponents::FadeTransition* m_pictureFade;
};

} // namespace corvia
