#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

namespace HalcyraKit {
class Halcyra;
}

namespace HalcyraUI {

// Keeps the apps list of the account object fresh while a view shows it. One read runs per key
// (the signed-in account and a reread count): when the view is shown, whenever the key changes
// and whenever the application becomes active again (which raises the count, as Try Again
// does). A read still running when the key changes or the view is hidden is cancelled: its
// outcome is dropped. The list itself lives in the account object; this keeps only the text of
// the last failed read, cleared by a read that succeeds and when the account changes.
class AppListReading final : public QObject {
    Q_OBJECT

public:
    struct Read {
        std::optional<QUuid> account;
        int rereads = 0;
        bool operator==(const Read&) const = default;
    };

    explicit AppListReading(HalcyraKit::Halcyra* halcyra, QObject* parent = nullptr);

    const std::optional<QString>& failure() const { return m_failure; }
    int rereads() const { return m_rereads; }
    Read key() const;
    bool isReading() const { return m_running.has_value(); }

    // The view's visibility: shown starts the read of the current key, hidden cancels it.
    void setShown(bool shown);
    // Reads again (Try Again).
    void reread();

Q_SIGNALS:
    void failureChanged();

private:
    void accountChanged();
    void applicationStateChanged(Qt::ApplicationState state);
    void start();
    void cancel();
    void setFailure(std::optional<QString> failure);
    QCoro::Task<> read(int generation);

    QPointer<HalcyraKit::Halcyra> m_halcyra;
    std::optional<QString> m_failure;
    int m_rereads = 0;
    bool m_shown = false;
    std::optional<QUuid> m_account;
    // The read running now, by generation; a finished read whose generation is no longer the
    // running one was cancelled.
    std::optional<int> m_running;
    int m_generation = 0;
    std::optional<Read> m_started;
};

} // namespace HalcyraUI
