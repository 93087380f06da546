#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace InterfaceComponents {
class ActivitySpinner;
class FadeTransition;
} // namespace InterfaceComponents

namespace corvia {

class PhotoStore;

// What the operation capsule shows for the store's state and the window's picker import.
struct OperationStatusContent {
    enum class Indicator { spinner, bar };

    Indicator indicator = Indicator::spinner;
    double fraction = 0; // of 1, for the bar
    QString text;
    bool showsCancel = false;

    bool operator==(const OperationStatusContent&) const = default;
};

// None while the store is idle and nothing is being picked. Loading picked photos wins over the
// store's operation: it shows a spinner and "Loading photos" and offers no Cancel.
std::optional<OperationStatusContent> operationStatusContent(
    bool isBusy, bool importing, std::optional<double> fraction, const QString& progress, bool canCancel);

// The operation's text and the Cancel button as every operation capsule shows them (the library
// page's at the bottom, the editor's at the top of its stage).
QLabel* operationStatusLabel(const QString& objectName);
QPushButton* operationCancelButton();

// The floating capsule at the bottom of a library page while the store runs an operation or the
// window loads photos from the picker: a progress indicator, the operation's text and, when it
// may be cancelled, a Cancel button. It keeps itself centred at its parent's bottom edge, fades
// in only after a short delay (so an operation that is over at once never flashes) and fades out
// quickly.
class OperationStatus : public QWidget {
    Q_OBJECT
public:
    OperationStatus(PhotoStore& store, QWidget* parent);

    static constexpr int barWidth = 120;
    static constexpr int rowSpacing = 12;
    static constexpr int horizontalInset = 18;
    static constexpr int minimumHeight = 44;
    static constexpr int bottomSpacing = 16;
    // The text is cut to one line at this width so that the capsule never outgrows the page.
    static constexpr int maximumTextWidth = 360;
    static constexpr int fadeInDelay = 400; // ms
    static constexpr int fadeInDuration = 200; // ms
    static constexpr int fadeOutDuration = 150; // ms

    bool importing() const { return m_importing; }
    void setImporting(bool importing);

    // What the capsule shows now, none while it is hidden or fading out.
    const std::optional<OperationStatusContent>& content() const { return m_content; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void cancel();

    QPointer<PhotoStore> m_store;
    bool m_importing = false;
    std::optional<OperationStatusContent> m_content;
    QStackedWidget* m_indicator;
    InterfaceComponents::ActivitySpinner* m_spinner;
    QProgressBar* m_bar;
    QLabel* m_text;
    QPushButton* m_cancel;
    InterfaceComponents::FadeTransition* m_fade;
};

} // namespace corvia
