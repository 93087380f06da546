#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace UpdaterKit {

// One software update as a host's small update indicator draws it: downloading (with a
// fraction, or none while the size is unknown or the archive is being unpacked), ready to
// install (with the action behind the install button), installing (with a retry for quitting
// the application, when there is one), or idle. Only the transitions below change it; each
// change signal fires after the whole transition is applied, and only for a value that
// actually changed. Lives on the GUI thread.
class UpdateState final : public QObject {
    Q_OBJECT
public:
    struct Downloading {
        // A fraction in 0 to 1; none means indeterminate.
        std::optional<double> progress;
        bool operator==(const Downloading&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct ReadyToInstall {
        bool operator==(const ReadyToInstall&) const = default;
    };
    struct Installing {
        bool operator==(const Installing&) const = default;
    };
    using Phase = std::variant<Downloading, Idle, ReadyToInstall, Installing>;
    using Action = std::function<void()>;

    explicit UpdateState(QObject* parent = nullptr);

    // The process-wide state, made idle on first use (which must be on the GUI thread).
    static UpdateState& shared();

    const Phase& phase() const { return m_phase; }
    // The display version of the update being downloaded, staged or installed.
    const std::optional<QString>& pendingVersion() const { return m_pendingVersion; }
    // What the host runs when the user clicks install; empty when there is nothing to install.
    // Handed out as a copy: running it usually moves the state on, which replaces the stored
    // action while the copy is still running.
    Action installAction() const { return m_installAction; }
    // What the host runs when the user asks to retry quitting the application; empty when none.
    Action retryTerminationAction() const { return m_retryTerminationAction; }
    // True exactly while installing with a retry action.
    bool canRetryTermination() const { return m_canRetryTermination; }

    // Downloading with no fraction yet; the version is taken as given, an absent one included.
    void transitionToDownloading(const std::optional<QString>& version);
    // Moves the fraction of a download, and only noticeably: nothing happens outside the
    // downloading phase, for an equal value, or for a fraction less than 0.005 away from the
    // current one (so a stream of tiny steps does not redraw the indicator each time). Changing
    // between a fraction and none always applies.
    void updateDownloadProgress(std::optional<double> progress);
    // Ready to install with `installAction`; an absent version keeps the current one.
    void transitionToReadyToInstall(const std::optional<QString>& version, Action installAction);
    // Installing; a non-empty `retryTerminationAction` makes the retry available.
    void transitionToInstalling(Action retryTerminationAction);
    // Idle, with the version and both actions cleared.
    void transitionToIdle();

signals:
    void phaseChanged();
    void pendingVersionChanged();
    void canRetryTerminationChanged();

private:
    void apply(Phase phase, std::optional<QString> pendingVersion, Action installAction, Action retryTerminationAction);

    Phase m_phase = Idle {};
    std::optional<QString> m_pendingVersion;
    Action m_installAction;
    Action m_retryTerminationAction;
    bool m_canRetryTermination = false;
};

} // namespace UpdaterKit
