// Starting the application as a user's desktop would, for the tests that need its one name on the
// session bus: a private home and data folders, no interface-test mode.

#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace corvia::testing {

inline QProcessEnvironment userStartEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    environment.insert("XDG_CACHE_HOME", home.filePath(".cache"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("TREVIK_UI_TEST_MODE");
    // Diagnostics of a test process talk to the loopback address only.
    environment.insert("TEST_TMPDIR", home.path());
    return environment;
}

// Asks the running instance to quit, and ends it if it will not.
inline void stopInstance(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace corvia::testing
