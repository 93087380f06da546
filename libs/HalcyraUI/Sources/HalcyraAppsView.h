#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace InterfaceComponents {
class ActivitySpinner;
}

namespace HalcyraUI {

class AppListReading;
class HalcyraForm;

// The maker's apps for the signed-in account: the ones it used ("Your apps", latest first) and
// the rest ("Discover"), without the running app. It shows whatever list the account object
// holds and reads a fresh one while shown (see AppListReading). With no list yet it shows the
// last read's error with Try Again, or, before any outcome, a spinner. The account object
// comes from the host's values (HalcyraEnvironment), looked up when the view is made.
class HalcyraAppsView final : public QWidget {
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    explicit HalcyraAppsView(QWidget* parent = nullptr);

    // What "now" is for the "Used …" dates; the system clock unless a test sets one.
    void setClock(Clock clock);

    HalcyraForm* form() const { return m_form; }
    AppListReading* reading() const { return m_reading; }
    bool showsSpinner() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeSpinner();

    HalcyraForm* m_form;
    AppListReading* m_reading = nullptr;
    InterfaceComponents::ActivitySpinner* m_spinner;
    Clock m_clock;
};

} // namespace HalcyraUI
