#pragma once

#include <QProxyStyle>

namespace InterfaceComponents {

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
