#include "FloatingCapsule.h"

#include "GlassButtonStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace InterfaceComponents {

FloatingCapsule::FloatingCapsule(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void FloatingCapsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Inset by the shadow's reach so that the whole sheet stays inside the widget.
    paintGlassCapsule(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2), palette());
}

FloatingCapsule* floatingCapsule(QWidget* content)
{
    auto* capsule = new FloatingCapsule;
    auto* layout = new QVBoxLayout(capsule);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    return capsule;
}

} // namespace InterfaceComponents
