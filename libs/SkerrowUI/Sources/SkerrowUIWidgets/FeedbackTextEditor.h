#pragma once

#include "EditTarget.h"
#include "FeedbackPasteboard.h"
#include "FeedbackPick.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <vector>

namespace SkerrowUI {

namespace FeedbackTextMetrics {
// Space between the field's edge and its text.
inline constexpr int horizontalInset = 4;
inline constexpr int verticalInset = 8;
// The field's rounded shape, filled behind the text and edged over it.
inline constexpr qreal cornerRadius = 8;
inline constexpr int fieldMinimumHeight = 64;
inline constexpr int fieldIdealHeight = 160;
} // namespace FeedbackTextMetrics

// Receives media pasted or dropped into the note, on the GUI thread.
using FeedbackMediaHandler = std::function<void(std::vector<FeedbackPick>)>;

// The note's text view: plain text with undo, whose pastes and drops of images and movies go to
// the media handler instead of into the text. Pasting reads the clipboard in its own order (media
// files, then text, then image data); a drop takes the first type the view reads (files, text,
// then PNG, then TIFF data). Image data is written into the incoming scratch folder off the GUI
// thread and handed on as one owned pick per image. Media that arrives while there is no handler
// is taken and dropped. The view takes the keyboard focus the first time it is shown.
class FeedbackTextView : public QPlainTextEdit, public InterfaceComponents::EditTarget {
    Q_OBJECT
public:
    // Where drags go that the view doesn't take itself (data it doesn't read, or any drag while
    // it is read-only): Qt hands a drag only to the innermost widget that accepts drops, so the
    // form around the note would never see them otherwise.
    struct DropFallback {
        std::function<bool(const QMimeData&)> accepts;
        // True while such a drag hovers over the view, false once it left or was dropped.
        std::function<void(bool)> hover;
        std::function<void(const QMimeData&)> drop;
    };

    explicit FeedbackTextView(QWidget* parent = nullptr);

    void setMediaHandler(FeedbackMediaHandler onMedia) { m_onMedia = std::move(onMedia); }
    void setDropFallback(DropFallback fallback) { m_fallback = std::move(fallback); }
    bool hasFocusedOnce() const { return m_focusedOnce; }
    // Whether Paste is offered: media on the clipboard while the view is editable, else Qt's own
    // rule for the text.
    bool pasteEnabled() const;

    bool canPerform(Action action) const override;
    void perform(Action action) override;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void readPasted(const QMimeData& source);
    void readDropped(const QMimeData& source);
    void hand(std::vector<FeedbackPick> picks);
    void attach(FeedbackPasteboard::MediaData media);
    void endFallbackHover();

    FeedbackMediaHandler m_onMedia;
    DropFallback m_fallback;
    bool m_fallbackHovering = false;
    bool m_focusedOnce = false;
    // Set while a drag is over the view or dropped on it: a drop reads fewer types than a paste.
    bool m_dragging = false;
};

// The note field of the feedback form: the text view on its rounded background with an edge
// over it. The text is set from the report and reported back on every change; setting the text
// the view already holds changes nothing, so the selection and the undo history survive typing.
class FeedbackTextEditor : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackTextEditor(const QString& label, QWidget* parent = nullptr);

    FeedbackTextView* textView() const { return m_view; }
    QString text() const;
    void setText(const QString& text);
    void setEditable(bool editable);
    void setMediaHandler(FeedbackMediaHandler onMedia);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FeedbackTextView* m_view = nullptr;
};

} // namespace SkerrowUI
