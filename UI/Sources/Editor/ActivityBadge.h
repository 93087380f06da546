#pragma once

#include "OperationStatus.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace InterfaceComponents {
class FadeTransition;
} // namespace InterfaceComponents

namespace corvia {

class PhotoStore;

// The floating capsule at the top of the editor's stage while the store runs an operation: a
// spinner, the operation's text (at most two lines) and, when the operation may be cancelled, a
// Cancel button. Like the library's operation capsule it fades in only after a short delay, so
// an operation that is over at once never flashes, and fades out quickly. It keeps itself
// centred at its parent's top edge.
class ActivityBadge : public QWidget {
    Q_OBJECT
public:
    ActivityBadge(PhotoStore& store, QWidget* parent);

    static constexpr int rowSpacing = 10;
    static constexpr int horizontalInset = 16;
    static constexpr int minimumHeight = 44;
    static constexpr int topSpacing = 8;
    static constexpr int maximumTextWidth = 320;
    static constexpr int maximumTextLines = 2;
    static constexpr int fadeInDelay = 400; // ms
    static constexpr int fadeInDuration = 200; // ms
    static constexpr int fadeOutDuration = 150; // ms

    // What the badge shows now; none while the store is idle.
    const std::optional<OperationStatusContent>& content() const { return m_content; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* textLabel() const { return m_text; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void cancel();

    QPointer<PhotoStore> m_store;
    std::optional<OperationStatusContent> m_content;
    QLabel* m_text;
    QPushButton* m_cancel;
    InterfaceComponents::FadeTransition* m_fade;
};

} // namespace corvia
