#pragma once

#include <QProxyStyle>

class QPainter;
class QPalette;
class QRectF;

namespace InterfaceComponents {

// Paints the glass sheet of the glass buttons (shadow, translucent fill, edge and lit rim) as a
// capsule filling `bounds`, for views that float on the page in the same look.
void paintGlassCapsule(QPainter& painter, const QRectF& bounds, const QPalette& palette);

// The one style object behind the button looks of ButtonStyles.h. It reads each button's look,
// control size and border shape from properties set on the button, so a single shared instance
// serves every button, and buttons without those properties are drawn by the base style.
class GlassButtonStyle : public QProxyStyle {
    Q_OBJECT
public:
    // The shared instance, owned by the application object.
    static GlassButtonStyle* shared();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget = nullptr) const override;

private:
    GlassButtonStyle();
};

} // namespace InterfaceComponents
