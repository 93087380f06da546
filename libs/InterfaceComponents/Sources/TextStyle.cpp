/*
 * Turns named styles into fonts by copying the application font and changing only its pixel size,
 * plus the weight for headline, so family and other attributes follow the application. The colour
 * helpers read from the palette passed to them.
 */
#include "TextStyle.h"

#include "OnboardingMetrics.h"

#include <QApplication>
#include <QWidget>

namespace InterfaceComponents {

QFont textStyleFont(TextStyle style)
{
    QFont result = QApplication::font();
    switch (style) {
    case TextStyle::largeTitle:
        result.setPixelSize(26);
        break;
    case TextStyle::title:
        result.setPixelSize(22);
        break;
    case TextStyle::title2:
        result.setPixelSize(17);
        break;
    case TextStyle::title3:
        result.setPixelSize(15);
        break;
    case TextStyle::headline:
        result.setPixelSize(13);
        result.setWeight(QFont::DemiBold);
        break;
    case TextStyle::body:
        result.setPixelSize(13);
        break;
    case TextStyle::callout:
        result.setPixelSize(12);
        break;
    case TextStyle::subheadline:
        result.setPixelSize(11);
        break;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2:
        result.setPixelSize(10);
        break;
    }
    return result;
}

QColor secondaryTextColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    // Only alpha changes: the hue follows the palette's WindowText, light or dark.
    color.setAlphaF(float(OnboardingMetrics::secondaryTextOpacity));
    return color;
}

void useSecondaryTextColor(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    // The role set here stays as computed; a later palette change does not recompute it.
    widget->setPalette(palette);
}

QColor tintColor(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

} // namespace InterfaceComponents
