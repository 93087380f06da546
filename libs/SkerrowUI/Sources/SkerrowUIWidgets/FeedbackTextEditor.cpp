#include "FeedbackTextEditor.h"

#include "FeedbackFormComponents.h"
#include "TextStyle.h"

#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

namespace SkerrowUI {

using namespace FeedbackTextMetrics;

namespace {

// Writes one pasted or dropped image and hands its pick to the view's handler of that moment;
// the file is removed again when the view has gone or has no handler by then.
QCoro::Task<> attachWritten(QPointer<FeedbackTextView> view, FeedbackPasteboard::MediaData media,
    std::function<void(QPointer<FeedbackTextView>, FeedbackPick)> deliver)
{
    QCoro::Task<std::optional<FeedbackPick>> writing = FeedbackPasteboard::write(std::move(media));
    const std::optional<FeedbackPick> written = co_await writing;
    if (written)
        deliver(view, *written);
}

// Holds a flag for the length of a scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagScope() { m_flag = false; }

private:
    bool& m_flag;
};

} // namespace

FeedbackTextView::FeedbackTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("skerrow.feedback.message"));
    setUndoRedoEnabled(true);
    setFrameShape(QFrame::NoFrame);
    // The editor paints the field's background behind the view.
    setBackgroundVisible(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::body));
    document()->setDocumentMargin(0);
    setViewportMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAcceptDrops(true);
    // Tab moves on to the form's other controls, as it does from every other field; a note has
    // no use for tab characters, and a keyboard user could not leave it otherwise.
    setTabChangesFocus(true);
}

bool FeedbackTextView::pasteEnabled() const
{
    if (!isReadOnly()) {
        const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
        if (clipboard && FeedbackPasteboard::holdsMedia(*clipboard))
            return true;
    }
    return canPaste();
}

bool FeedbackTextView::canPerform(Action action) const
{
    switch (action) {
    case Action::selectAll:
        return !document()->isEmpty();
    case Action::copy:
        return textCursor().hasSelection();
    case Action::paste:
        return pasteEnabled();
    }
    return false;
}

void FeedbackTextView::perform(Action action)
{
    switch (action) {
    case Action::selectAll:
        selectAll();
        break;
    case Action::copy:
        copy();
        break;
    case Action::paste:
        paste();
        break;
    }
}

bool FeedbackTextView::canInsertFromMimeData(const QMimeData* source) const
{
    if (QPlainTextEdit::canInsertFromMimeData(source))
        return true;
    if (!FeedbackPasteboard::mediaFiles(*source).isEmpty())
        return true;
    // A drop reads PNG and TIFF data; a paste JPEG as well.
    if (m_dragging)
        return source->hasFormat(QStringLiteral("image/png")) || source->hasFormat(QStringLiteral("image/tiff"));
    return FeedbackPasteboard::holdsMedia(*source);
}

void FeedbackTextView::insertFromMimeData(const QMimeData* source)
{
    if (!source)
        return;
    if (m_dragging)
        readDropped(*source);
    else
        readPasted(*source);
}

void FeedbackTextView::readPasted(const QMimeData& source)
{
    // Files come first: their names, often offered as text beside them, are not inserted.
    const QStringList files = FeedbackPasteboard::mediaFiles(source);
    if (!files.isEmpty()) {
        hand(FeedbackPasteboard::picks(files));
        return;
    }
    if (source.hasText()) {
        QPlainTextEdit::insertFromMimeData(&source);
        return;
    }
    if (std::optional<FeedbackPasteboard::MediaData> image = FeedbackPasteboard::imageData(source)) {
        attach(std::move(*image));
        return;
    }
    QPlainTextEdit::insertFromMimeData(&source);
}

void FeedbackTextView::readDropped(const QMimeData& source)
{
    if (source.hasUrls()) {
        const QStringList files = FeedbackPasteboard::mediaFiles(source);
        if (!files.isEmpty())
            hand(FeedbackPasteboard::picks(files));
        else
            QPlainTextEdit::insertFromMimeData(&source);
        return;
    }
    if (QPlainTextEdit::canInsertFromMimeData(&source)) {
        QPlainTextEdit::insertFromMimeData(&source);
        return;
    }
    for (const auto& [type, extension] : { std::pair { "image/png", "png" }, std::pair { "image/tiff", "tiff" } }) {
        QByteArray bytes = source.data(QLatin1String(type));
        if (!bytes.isEmpty()) {
            attach(FeedbackPasteboard::MediaData { std::move(bytes), QLatin1String(extension) });
            return;
        }
    }
    QPlainTextEdit::insertFromMimeData(&source);
}

void FeedbackTextView::hand(std::vector<FeedbackPick> picks)
{
    if (m_onMedia)
        m_onMedia(std::move(picks));
}

void FeedbackTextView::attach(FeedbackPasteboard::MediaData media)
{
    // Without a handler the data is taken and dropped, before anything is written.
    if (!m_onMedia)
        return;
    attachWritten(this, std::move(media), [](QPointer<FeedbackTextView> view, FeedbackPick pick) {
        if (view && view->m_onMedia)
            view->m_onMedia({ std::move(pick) });
        else
            QFile::remove(pick.path);
    });
}

void FeedbackTextView::dragEnterEvent(QDragEnterEvent* event)
{
    const FlagScope dragging(m_dragging);
    QPlainTextEdit::dragEnterEvent(event);
    if (event->isAccepted() || !m_fallback.accepts || !m_fallback.accepts(*event->mimeData()))
        return;
    event->acceptProposedAction();
    m_fallbackHovering = true;
    if (m_fallback.hover)
        m_fallback.hover(true);
}

void FeedbackTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_fallbackHovering) {
        event->acceptProposedAction();
        return;
    }
    const FlagScope dragging(m_dragging);
    QPlainTextEdit::dragMoveEvent(event);
}

void FeedbackTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    endFallbackHover();
    QPlainTextEdit::dragLeaveEvent(event);
}

void FeedbackTextView::dropEvent(QDropEvent* event)
{
    if (m_fallbackHovering) {
        endFallbackHover();
        // The text control saw the drag enter; it is told the drag is over.
        QDragLeaveEvent over;
        QPlainTextEdit::dragLeaveEvent(&over);
        event->acceptProposedAction();
        if (m_fallback.drop)
            m_fallback.drop(*event->mimeData());
        return;
    }
    const FlagScope dragging(m_dragging);
    QPlainTextEdit::dropEvent(event);
}

void FeedbackTextView::endFallbackHover()
{
    if (!m_fallbackHovering)
        return;
    m_fallbackHovering = false;
    if (m_fallback.hover)
        m_fallback.hover(false);
}

void FeedbackTextView::showEvent(QShowEvent* event)
{
    QPlainTextEdit::showEvent(event);
    // Once per view: a report's editor takes the focus when its window first shows it, and
    // never again when it is shown anew.
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        setFocus(Qt::OtherFocusReason);
    }
}

FeedbackTextEditor::FeedbackTextEditor(const QString& label, QWidget* parent)
    : QWidget(parent)
    , m_view(new FeedbackTextView)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    m_view->setAccessibleName(label);
    new FeedbackEdge(this, cornerRadius);
    setMinimumHeight(fieldMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_view, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT textEdited(m_view->toPlainText()); });
}

QString FeedbackTextEditor::text() const
{
    return m_view->toPlainText();
}

void FeedbackTextEditor::setText(const QString& text)
{
    if (m_view->toPlainText() == text)
        return;
    m_view->setPlainText(text);
}

void FeedbackTextEditor::setEditable(bool editable)
{
    m_view->setReadOnly(!editable);
}

void FeedbackTextEditor::setMediaHandler(FeedbackMediaHandler onMedia)
{
    m_view->setMediaHandler(std::move(onMedia));
}

QSize FeedbackTextEditor::sizeHint() const
{
    return { QWidget::sizeHint().width(), fieldIdealHeight };
}

QSize FeedbackTextEditor::minimumSizeHint() const
{
    return { QWidget::minimumSizeHint().width(), fieldMinimumHeight };
}

void FeedbackTextEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
}

} // namespace SkerrowUI
