#pragma once

#include <QObject>

namespace SkerrowKit::SkerrowApp {

// Announces each choice SkerrowApp::setConsent stores. The user defaults are a settings file
// that tells no one when it changes, and only this process writes the consent key, so views
// that show the choice (the feedback form, the settings section) follow this instead of
// polling the file. One instance per process; it lives on the GUI thread, where setConsent runs.
class ConsentNotifier : public QObject {
    Q_OBJECT
public:
    static ConsentNotifier& instance();

Q_SIGNALS:
    // Emitted after the choice is stored and a running service has taken it.
    void consentStored(bool consent);

private:
    ConsentNotifier() = default;
};

} // namespace SkerrowKit::SkerrowApp
