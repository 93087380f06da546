/*
 * Starts xdg-open, or the given program, as a heap-allocated QProcess and turns its end into
 * exactly one call of the answer callback. The callback is shared by the two signal handlers
 * through a shared_ptr. Whichever handler answers first exchanges it for null, so a later signal
 * finds it empty and calls nothing.
 */
#include "LinkHandoff.h"

#include "UnifiedLog.h"

#include <QCoreApplication>
#include <QProcess>

#include <memory>

namespace Platform {

namespace {

const QLoggingCategory& handoffLog()
{
    return logCategory(QStringLiteral("com.vexlo.platform"), QStringLiteral("link-handoff"));
}

} // namespace

void handOffLink(const QUrl& url, std::function<void(bool taken)> answered, const QString& program)
{
    // Owned by the application: a handler still running when it quits loses only its xdg-open,
    // never the browser that xdg-open started.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program.isEmpty() ? QStringLiteral("xdg-open") : program);
    process->setArguments({ url.toString(QUrl::FullyEncoded) });
    // With null input and output, the child neither reads the terminal nor writes to it; only its
    // error output is forwarded.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(answered));
    const QString scheme = url.scheme();
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, answer, scheme](QProcess::ProcessError error) {
            // Other errors, such as a crash, are followed by finished, which answers instead.
            if (error != QProcess::FailedToStart || !*answer)
                return;
            qCWarning(handoffLog(), "%s could not be started for a %s: link", qUtf8Printable(process->program()),
                qUtf8Printable(scheme));
            std::exchange(*answer, nullptr)(false);
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::finished, process, [process, answer, scheme](int exitCode, QProcess::ExitStatus status) {
            // A crash counts as not taken, even when its exit code reads 0.
            const bool taken = status == QProcess::NormalExit && exitCode == 0;
            if (!taken)
                qCWarning(handoffLog(), "No program took a %s: link (%s ended with %d)", qUtf8Printable(scheme),
                    qUtf8Printable(process->program()), exitCode);
            if (*answer)
                std::exchange(*answer, nullptr)(taken);
            // deleteLater rather than delete, because the process is still emitting the signal
            // that got here.
            process->deleteLater();
        });
    process->start();
}

} // namespace Platform
