#pragma once

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QPainter;
class QRectF;

namespace corvia {

// The symbols of the sidebar and the template page that the shared set lacks, drawn here from
// simple shapes: "circle.dashed", "internaldrive", "icloud", "shippingbox",
// "tray.and.arrow.down" (and ".fill"), "ellipsis", "square.on.square", "wand.and.stars",
// "pencil" and "trash". Any other name is drawn as the editor draws it (EditorSymbols).
struct TemplateSymbols {
    // Draws the symbol centred in `box`, as large as the box's shorter side. `backdrop` is the
    // colour under the symbol, used where parts are cut clear of each other.
    static void paint(
        QPainter& painter, const QRectF& box, const QString& name, const QColor& color, const QColor& backdrop);
    // The symbol as a menu or button icon of `side` pixels in the button text colour of
    // `palette`, with a dimmed form for the disabled state.
    static QIcon icon(const QString& name, const QPalette& palette, int side);
    // The symbol as the icon of a styled button, in the colour its label is drawn in (the accent
    // colour of a glass button), dimmed while the button is disabled.
    static void setButtonSymbol(QAbstractButton& button, const QString& name, int side);

private:
    static QIcon icon(
        const QString& name, const QColor& ink, const QColor& disabledInk, const QColor& backdrop, int side);
};

// One drawn symbol centred in the widget, in its own colour or else the accent colour. It is
// decoration: no focus, and the view around it carries the text a screen reader speaks.
class TemplateSymbolView : public QWidget {
    Q_OBJECT
public:
    TemplateSymbolView(
        const QString& name, int glyphSize, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    void setName(const QString& name);

    QSize sizeHint() const override { return QSize(m_glyphSize, m_glyphSize); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_glyphSize;
    std::optional<QColor> m_color;
};

} // namespace corvia
