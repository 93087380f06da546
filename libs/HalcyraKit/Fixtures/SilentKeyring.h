#pragma once

#include "SecretServiceKeychain.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QUuid>

#include <memory>
#include <optional>

namespace HalcyraKit {

// A keyring service that hangs, for tests: the SilentSecretService program (the test gives its
// path) holding a name of its own on the session bus, every call to which is accepted and never
// answered. While this object lives, libsecret in this process connects to it in place of the
// desktop's keyring (SECRET_SERVICE_BUS_NAME), so make it before the code under test runs and
// let it go after that code's keychain calls have ended.
class SilentKeyring {
public:
    explicit SilentKeyring(const QString& program)
        : m_name(QStringLiteral("test.corvia.silent.x") + QUuid::createUuid().toString(QUuid::Id128))
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, { m_name });
        // It says "ready" once it holds the name; only a program that never starts reaches the
        // ceiling.
        const QDeadlineTimer ceiling(60000);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && !ceiling.hasExpired())
            m_process.waitForReadyRead(int(ceiling.remainingTime()));
        m_ready = m_process.canReadLine() && m_process.readLine().trimmed() == "ready";
        if (!m_ready)
            return;
        if (qEnvironmentVariableIsSet(variable))
            m_previous = qgetenv(variable);
        qputenv(variable, m_name.toUtf8());
        SecretServiceKeychain::disconnect();
    }
    ~SilentKeyring()
    {
        if (m_ready) {
            SecretServiceKeychain::disconnect();
            if (m_previous)
                qputenv(variable, *m_previous);
            else
                qunsetenv(variable);
        }
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
    }
    SilentKeyring(const SilentKeyring&) = delete;
    SilentKeyring& operator=(const SilentKeyring&) = delete;

    bool isReady() const { return m_ready; }
    // The calls the service has received so far.
    int callsReceived()
    {
        while (m_process.waitForReadyRead(0)) { }
        while (m_process.canReadLine()) {
            if (m_process.readLine().startsWith("call "))
                ++m_calls;
        }
        return m_calls;
    }
    const QString& busName() const { return m_name; }
    // A keychain of its own on this service, with a fresh memory of the service's silence.
    std::shared_ptr<SecretServiceKeychain> keychain(SecretServicePatience patience = {}) const
    {
        return std::make_shared<SecretServiceKeychain>(patience);
    }

private:
    static constexpr const char* variable = "SECRET_SERVICE_BUS_NAME";

    QString m_name;
    QProcess m_process;
    bool m_ready = false;
    int m_calls = 0;
    std::optional<QByteArray> m_previous;
};

} // namespace HalcyraKit
