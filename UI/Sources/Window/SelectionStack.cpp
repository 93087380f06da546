#include "SelectionStack.h"

#include "PhotoStore.h"
#include "ProjectThumbnail.h"
#include "TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace corvia {

ThumbnailFan::ThumbnailFan(PhotoStore& store, const QList<PhotoProject>& projects, QWidget* parent)
    : QWidget(parent)
    , m_store(&store)
{
    setFixedSize(frameSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setProjects(projects);
}

void ThumbnailFan::setProjects(const QList<PhotoProject>& projects)
{
    const QList<PhotoProject> shown = projects.mid(0, maximumCount);
    // The thumbnails load on their own and are painted here, tilted, so they are never shown
    // as widgets.
    while (m_thumbnails.size() > shown.size())
        delete m_thumbnails.takeLast();
    for (qsizetype index = 0; index < shown.size(); ++index) {
        if (index < m_thumbnails.size()) {
            m_thumbnails[index]->setEdit(shown[index].edit);
            continue;
        }
        auto* thumbnail = new ProjectThumbnail(*m_store, shown[index].edit, maximumDimension, this);
        thumbnail->hide();
        connect(thumbnail, &ProjectThumbnail::stateChanged, this, qOverload<>(&QWidget::update));
        m_thumbnails << thumbnail;
    }
    update();
}

void ThumbnailFan::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile(-tileSide / 2, -tileSide / 2, tileSide, tileSide);
    QPainterPath corners;
    corners.addRoundedRect(tile, cornerRadius, cornerRadius);
    // Back to front: the last photo first, so the first lies on top.
    for (int index = int(m_thumbnails.size()) - 1; index >= 0; --index) {
        const ProjectThumbnail* thumbnail = m_thumbnails[index];
        painter.save();
        painter.translate(QPointF(width() / 2.0 + offset(index), height() / 2.0));
        painter.rotate(rotation(index));
        painter.save();
        painter.setClipPath(corners);
        ProjectThumbnail::paint(painter, tile, thumbnail->image(), thumbnail->failed(), palette());
        painter.restore();
        // The edge in the window's colour sets each photo apart from the one behind it; drawn
        // inside the tile, so the stroke's outer side follows the tile's outline.
        const qreal inset = edgeWidth / 2;
        painter.setPen(QPen(palette().color(QPalette::Window), edgeWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            tile.adjusted(inset, inset, -inset, -inset), cornerRadius - inset, cornerRadius - inset);
        painter.restore();
    }
}

SelectionStack::SelectionStack(PhotoStore& store, const QList<PhotoProject>& projects, QWidget* parent)
    : QWidget(parent)
    , m_fan(new ThumbnailFan(store, projects, this))
    , m_count(new QLabel(this))
    , m_hint(new QLabel(hintText(), this))
{
    m_count->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::headline));
    m_count->setTextFormat(Qt::PlainText);
    m_hint->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    InterfaceComponents::useSecondaryTextColor(m_hint);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(lineSpacing);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(m_count);
    lines->addWidget(m_hint);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    row->addWidget(m_fan, 0, Qt::AlignVCenter);
    row->addLayout(lines, 1);
    row->setAlignment(lines, Qt::AlignVCenter);

    // One element for a screen reader: the fan is decoration, the two lines its text.
    setFocusPolicy(Qt::NoFocus);
    m_fan->setAccessibleName(QString());
    setProjects(projects);
}

void SelectionStack::setProjects(const QList<PhotoProject>& projects)
{
    m_fan->setProjects(projects);
    m_count->setText(countText(projects.size()));
    setAccessibleName(m_count->text());
    setAccessibleDescription(hintText());
}

QString SelectionStack::countText(qsizetype count)
{
    return QStringLiteral("%1 Photos").arg(count);
}

} // namespace corvia
