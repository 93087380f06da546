/*
 * Implements the small views the feedback form is built from: the warning line, the disclosure
 * text, the diagnostics toggle, the usage label, the media status group and the outline overlay.
 * The toggle and the media status keep a shared pointer to the report, connect its change signals
 * to a private update, and call that update once at the end of construction so the first state
 * matches the report. Each update rereads the whole report rather than applying the single change.
 * Explanatory labels share one wrap width, scaled by the subheadline font size. The outline is a
 * child of the widget it frames and keeps its geometry through an event filter.
 */
#include "FeedbackFormComponents.h"

#include "FeedbackCopy.h"
#include "SymbolView.h"
#include "TextStyle.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QtMath>

namespace SkerrowUI {

using namespace FeedbackFormMetrics;
using InterfaceComponents::TextStyle;
using InterfaceComponents::textStyleFont;

namespace {

// Subheadline font and secondary text colour, shared by the disclosure, the toggle's detail, the
// usage line and the limit line.
void useMutedStyle(QLabel* label)
{
    label->setFont(textStyleFont(TextStyle::subheadline));
    InterfaceComponents::useSecondaryTextColor(label);
}

} // namespace

QColor separatorColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    // Ten percent of the palette's text colour, so the stroke follows whatever palette the widget
    // has.
    color.setAlphaF(0.1f);
    return color;
}

qreal sectionFooterMeasure()
{
    const QFont subheadline = textStyleFont(TextStyle::subheadline);
    // A font set in points reports a pixel size of -1, so its point size is used as if it were
    // pixels.
    const qreal pixels = subheadline.pixelSize() > 0 ? subheadline.pixelSize() : subheadline.pointSizeF();
    // For example, a 13-pixel subheadline gives 385 × 13 / 11 = 455 pixels.
    return footerWidth * pixels / standardSubheadlinePixels;
}

void applySectionFooterMeasure(QLabel* label)
{
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    // Rounded up so a fractional measure never takes the last pixel a line needs.
    label->setMaximumWidth(qCeil(sectionFooterMeasure()));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // Minimum vertical policy with height-for-width lets the wrapped text claim the height its
    // width needs.
    policy.setHeightForWidth(true);
    label->setSizePolicy(policy);
}

FeedbackNoticeLine::FeedbackNoticeLine(const FeedbackNotice& notice, const QString& identifier, QWidget* parent)
    : QWidget(parent)
    , m_symbol(new InterfaceComponents::SymbolView(
          QStringLiteral("exclamationmark.triangle.fill"), noticeSymbolSize, QColor::fromRgba(noticeRed)))
    , m_text(new QLabel)
{
    setObjectName(identifier);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(noticeSpacing);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    m_text->setWordWrap(true);
    m_text->setFont(textStyleFont(TextStyle::subheadline));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(noticeRed));
    m_text->setPalette(palette);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    m_text->setSizePolicy(policy);
    // One element for assistive technology: the line reads as its text.
    m_symbol->setAccessibleName(QString());
    // Called last, once the label exists, so the accessible name can copy its text.
    setNotice(notice);
}

void FeedbackNoticeLine::setNotice(const FeedbackNotice& notice)
{
    m_text->setText(FeedbackCopy::notice(notice));
    // The accessible name is refreshed with every notice, so it never lags the visible text.
    setAccessibleName(m_text->text());
}

FeedbackDisclosure::FeedbackDisclosure(bool sharesDiagnostics, QWidget* parent)
    : QLabel(FeedbackCopy::disclosure(sharesDiagnostics), parent)
{
    setObjectName(QStringLiteral("skerrow.feedback.disclosure"));
    useMutedStyle(this);
    applySectionFooterMeasure(this);
}

IncludeDiagnosticsToggle::IncludeDiagnosticsToggle(std::shared_ptr<FeedbackReport> report, QWidget* parent)
    : QWidget(parent)
    , m_report(std::move(report))
    , m_check(new QCheckBox(FeedbackCopy::includeDiagnostics()))
    , m_detail(new QLabel(FeedbackCopy::includeDiagnosticsDetail()))
{
    setObjectName(QStringLiteral("skerrow.feedback.includeDiagnostics"));
    m_check->setAccessibleName(FeedbackCopy::includeDiagnostics());
    m_check->setAccessibleDescription(FeedbackCopy::includeDiagnosticsDetail());
    useMutedStyle(m_detail);
    applySectionFooterMeasure(m_detail);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(toggleDetailSpacing);
    column->addWidget(m_check);
    // The detail lines up with the check box's text, not with its box.
    const int indent = m_check->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_check)
        + m_check->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, m_check);
    m_detail->setContentsMargins(indent, 0, 0, 0);
    // The margin sits inside the label's width, so the limit grows by the indent and the text
    // itself keeps the full footer width.
    m_detail->setMaximumWidth(m_detail->maximumWidth() + indent);
    column->addWidget(m_detail);

    // The box writes to the report; the report's signal then calls update, which reads the value
    // back.
    connect(m_check, &QCheckBox::toggled, this, [this](bool checked) { m_report->setIncludeDiagnostics(checked); });
    connect(m_report.get(), &FeedbackReport::includeDiagnosticsChanged, this, &IncludeDiagnosticsToggle::update);
    connect(m_report.get(), &FeedbackReport::stageChanged, this, &IncludeDiagnosticsToggle::update);
    update();
}

void IncludeDiagnosticsToggle::update()
{
    // Without the blocker, setChecked would emit toggled and write the same value into the report
    // again.
    const QSignalBlocker quiet(m_check);
    m_check->setChecked(m_report->includeDiagnostics());
    setEnabled(m_report->stage() == FeedbackReport::Stage::editing);
}

MediaUsage::MediaUsage(std::int64_t items, std::int64_t bytes, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("skerrow.feedback.mediaTotal"));
    // Qt 6.4 can't ask a font for tabular figures; the fonts the application ships (DejaVu Sans,
    // TeX Gyre) draw every digit at one width by default.
    useMutedStyle(this);
    setUsage(items, bytes);
}

void MediaUsage::setUsage(std::int64_t items, std::int64_t bytes)
{
    setText(FeedbackCopy::usage(items, bytes));
    setAccessibleName(text());
}

MediaStatus::MediaStatus(std::shared_ptr<FeedbackReport> report, bool showsUsage, QBoxLayout* layout, QWidget* parent)
    : QObject(parent)
    , m_report(std::move(report))
    , m_showsUsage(showsUsage)
    , m_usage(new MediaUsage(0, 0, parent))
    , m_limit(new QLabel(parent))
    , m_problem(new FeedbackNoticeLine(
          FeedbackNotice::unreadableMedia(), QStringLiteral("skerrow.feedback.mediaProblem"), parent))
{
    m_limit->setObjectName(QStringLiteral("skerrow.feedback.mediaLimit"));
    m_limit->setWordWrap(true);
    useMutedStyle(m_limit);
    layout->addWidget(m_usage);
    layout->addWidget(m_limit);
    layout->addWidget(m_problem);
    // All four signals lead to the same update.
    for (auto changed : { &FeedbackReport::attachmentsChanged, &FeedbackReport::pendingAttachmentsChanged,
             &FeedbackReport::addUnavailableReasonChanged, &FeedbackReport::mediaNoticeChanged })
        connect(m_report.get(), changed, this, &MediaStatus::update);
    update();
}

void MediaStatus::update()
{
    const FeedbackReport& report = *m_report;
    // The text is updated even while hidden, so it is current when the first attachment makes it
    // visible.
    m_usage->setVisible(m_showsUsage && !report.attachments().empty());
    m_usage->setUsage(std::int64_t(report.attachments().size()), report.attachmentBytes());

    // While files are being prepared the count may still go down, so the limit waits.
    const std::optional<FeedbackNotice> reason = report.addUnavailableReason();
    // With a reason set and two files still pending, the limit stays hidden; it appears once the
    // pending count reaches 0.
    const bool limited = reason && report.pendingAttachments() == 0;
    if (limited)
        m_limit->setText(FeedbackCopy::notice(*reason));
    m_limit->setVisible(limited);

    if (report.mediaNotice())
        m_problem->setNotice(*report.mediaNotice());
    m_problem->setVisible(report.mediaNotice().has_value());
}

FeedbackEdge::FeedbackEdge(QWidget* target, qreal cornerRadius, std::optional<bool> showsBorders)
    : QWidget(target)
    , m_cornerRadius(cornerRadius)
    , m_showsBorders(showsBorders)
{
    // Mouse events and the background pass through, so only the stroke is drawn and the target
    // stays clickable.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
    // Raised above the target's other children, so content placed earlier doesn't cover the
    // stroke.
    raise();
}

bool FeedbackEdge::bordersShown() const
{
    // An explicit choice wins; otherwise the value given through setSystemShowsBorders, false
    // until it is called.
    return m_showsBorders.value_or(m_systemShowsBorders);
}

QColor FeedbackEdge::strokeColor() const
{
    if (bordersShown())
        return InterfaceComponents::secondaryTextColor(palette());
    return separatorColor(palette());
}

void FeedbackEdge::setSystemShowsBorders(bool shows)
{
    m_systemShowsBorders = shows;
    // Repaints so the stroke takes the colour the new setting selects.
    QWidget::update();
}

bool FeedbackEdge::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden target is resized without an event until it is shown.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        setGeometry(parentWidget()->rect());
        // Raised again so children added to the target after construction don't hide the outline.
        raise();
    }
    // The event is not consumed; the target still handles its own resize and show.
    return QWidget::eventFilter(watched, event);
}

void FeedbackEdge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(strokeColor(), edgeWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inside the bounds: the stroke's centre line lies half its width in.
    const qreal inset = edgeWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // With a 1-pixel stroke and a radius of 12, the box is inset by 0.5 and drawn with radius
    // 11.5, so the stroke's outer edge follows the full radius; the radius never drops below 0.
    painter.drawRoundedRect(
        box, std::max<qreal>(0, m_cornerRadius - inset), std::max<qreal>(0, m_cornerRadius - inset));
}

} // namespace SkerrowUI
