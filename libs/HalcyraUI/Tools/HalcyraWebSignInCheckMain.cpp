// Runs one web sign-in through the real desktop route: the sign-in page goes to the default
// browser through the desktop services (xdg-open), and the redirect comes back as a link a
// second start of this program hands over, which the link intake offers to the waiting
// sign-in. Tools/check-web-sign-in runs it under Xvfb with an xdg-open stand-in that plays the
// browser. Prints "signed in as <address>" or "error: <message>" and ends.
//   HalcyraWebSignInCheck              sign in (HALCYRA_CHECK_INBOX names the hand-over file)
//   HalcyraWebSignInCheck --forward U  hand link U to the running sign-in
#include "FixtureWorld.h"
#include "HalcyraLinkIntake.h"
#include "HalcyraSignInMethodsView.h"
#include "SignInErrorLine.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace HalcyraUI;

namespace {

QString inboxPath()
{
    return qEnvironmentVariable("HALCYRA_CHECK_INBOX");
}

int forward(const QString& link)
{
    QFile inbox(inboxPath());
    if (!inbox.open(QIODevice::Append | QIODevice::Text))
        return 2;
    inbox.write(link.toUtf8() + '\n');
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--forward") == 0)
        return forward(QString::fromLocal8Bit(argv[2]));

    QApplication app(argc, argv);
    QTemporaryDir folder;
    const HalcyraKit::HalcyraConfiguration configuration
        = HalcyraKit::HalcyraConfiguration::app(QStringLiteral("corvia"), HalcyraKit::HalcyraDistribution::developerID,
            QProcessEnvironment(), false, QStringLiteral("dev.trevik.corvia"));
    std::unique_ptr<HalcyraKit::Halcyra> halcyra = HalcyraKit::FixtureWorld::make(
        configuration, QProcessEnvironment(), Platform::UserDefaults(folder.filePath(QStringLiteral("defaults.ini"))));

    QWidget window;
    auto* form = new HalcyraSignInMethods(*halcyra, HalcyraSignInPrompt::account(), HalcyraSignInMethods::Layout::page);
    (new QVBoxLayout(&window))->addWidget(form);
    window.show();

    // Links handed over by later starts, taken in the order they came.
    qint64 taken = 0;
    QTimer inbox;
    QObject::connect(&inbox, &QTimer::timeout, &app, [&] {
        QFile file(inboxPath());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        file.seek(taken);
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // A line still being written is taken once it is whole.
            if (!line.endsWith('\n'))
                break;
            taken += line.size();
            HalcyraLinkIntake::of(*halcyra).intake(QString::fromUtf8(line).trimmed());
        }
    });
    inbox.start(50);

    int status = 1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        if (halcyra->phase() == HalcyraKit::Halcyra::Phase::signedIn && !halcyra->isWorking()) {
            std::printf("signed in as %s\n", qPrintable(halcyra->account()->email));
            status = 0;
            app.quit();
        } else if (form->error()) {
            std::printf("error: %s\n", qPrintable(*form->error()));
            status = 0;
            app.quit();
        }
    });
    watch.start(50);
    QTimer::singleShot(
        300, form, [form] { form->findChild<QPushButton*>(QStringLiteral("halcyra.signIn.web"))->click(); });
    QTimer::singleShot(20000, &app, [&] {
        std::printf("timed out\n");
        app.quit();
    });
    app.exec();
    std::fflush(stdout);
    // The account object's own tasks end before it goes.
    while (halcyra->hasRunningTasks())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return status;
}
