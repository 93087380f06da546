#pragma once

#include "HalcyraError.h"
#include "HalcyraHandoff.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <variant>

class QMessageBox;
class QWidget;

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

// What the handoff watcher shows: a question before an error when both are present.
using HandoffPrompt = std::variant<HalcyraKit::HalcyraHandoff, HalcyraKit::HalcyraError>;

// Links and handoff alerts for a library window: the window becomes a place for the alerts, the
// account object's link intake is made, and the one watcher of the account object is started.
// Several windows, or one window installed twice, share the one watcher.
void halcyraLinks(QWidget* window, HalcyraKit::Halcyra& halcyra);

// The watcher of one account object: it follows pendingHandoff and handoffError and puts each
// question and failure before the user in an application-modal alert, one at a time. Changes
// that arrive while an alert is up are coalesced and read as the latest value once it closes.
// It lives as long as the account object.
class HalcyraAppKitLinks final : public QObject {
    Q_OBJECT

public:
    // The watcher of `halcyra`, made and started the first time.
    static HalcyraAppKitLinks& start(HalcyraKit::Halcyra& halcyra);

    // Alerts are placed over the first of these windows that still exists.
    void addWindow(QWidget* window);

    // The identifier of the last question the user answered.
    const std::optional<QUuid>& answered() const { return m_answered; }

    // The prompt the account object holds now.
    std::optional<HandoffPrompt> prompt() const;

    // For tests: called with each alert once it runs modally, to answer it as a user would.
    using AlertHook = std::function<void(QMessageBox&)>;
    static void setAlertHook(AlertHook hook);

private:
    explicit HalcyraAppKitLinks(HalcyraKit::Halcyra& halcyra);

    void changed();
    void watch();
    void ask(const HalcyraKit::HalcyraHandoff& handoff);
    void tell(const HalcyraKit::HalcyraError& error);
    // Brings the application's window forward.
    void activate();
    // Runs `alert` modally, over the whole application.
    void run(QMessageBox& alert);
    QWidget* window() const;

    HalcyraKit::Halcyra& m_halcyra;
    std::optional<QUuid> m_answered;
    QList<QPointer<QWidget>> m_windows;
    // A change not yet looked at, and whether the watch loop is running (an alert may be up).
    bool m_changed = true;
    bool m_watching = false;
};

} // namespace HalcyraUI
