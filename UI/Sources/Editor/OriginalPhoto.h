#pragma once

#include <QImage>
#include <QWidget>

namespace InterfaceComponents {
class FadeTransition;
}

namespace corvia {

// The untouched photo laid over the editor's canvas while the user compares: the control
// background colour, the photo fitted and centred on it, and an "Original" label in a capsule at
// the top leading corner. It fades in and out and lets every mouse event through to the canvas.
class OriginalPhoto : public QWidget {
    Q_OBJECT

public:
    explicit OriginalPhoto(QWidget* parent = nullptr);

    static constexpr int labelHorizontalInset = 10;
    static constexpr int labelVerticalInset = 5;
    static constexpr int labelMargin = 10;

    void setImage(const QImage& image);
    const QImage& image() const { return m_image; }
    // Fades the photo in or out.
    void setShown(bool shown);
    bool isShown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QWidget* m_label;
    InterfaceComponents::FadeTransition* m_fade;
};

} // namespace corvia
