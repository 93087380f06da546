#pragma once

#include "HalcyraFirstRunRecord.h"

#include <QObject>

namespace HalcyraUI {

// The launch's one decision whether the first-run window comes before the main window. It is
// taken at construction and only ever turns from shown to not shown, when the flow finishes;
// the flag is not read again in this process.
class HalcyraFirstRunPresentation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showsFirstRun READ showsFirstRun WRITE setShowsFirstRun NOTIFY showsFirstRunChanged)

public:
    // Whether a scene's window opens when the app launches.
    enum class LaunchBehavior { presented, suppressed };
    Q_ENUM(LaunchBehavior)

    HalcyraFirstRunPresentation(
        HalcyraFirstRunRecord record, const QProcessEnvironment& environment, QObject* parent = nullptr);

    bool showsFirstRun() const { return m_showsFirstRun; }
    void setShowsFirstRun(bool shows);

    // The main window waits while the first run is shown; the first-run window is the other way
    // round.
    LaunchBehavior mainWindowLaunchBehavior() const;
    LaunchBehavior firstRunLaunchBehavior() const;

    const HalcyraFirstRunRecord& record() const { return m_record; }

Q_SIGNALS:
    void showsFirstRunChanged();

private:
    const HalcyraFirstRunRecord m_record;
    bool m_showsFirstRun;
};

} // namespace HalcyraUI
