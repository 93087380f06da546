// Shows a sample of the feedback window's views so it can be captured from a real display
// (Tools/render-feedback-screenshots does this under Xvfb). Usage: FeedbackGallery form
// The window's X id is printed once it has been painted; the program ends after a minute or
// when standard input closes.
#include "FeedbackFormComponents.h"
#include "FeedbackPreparation.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <unistd.h>

using namespace SkerrowUI;

namespace {

// A report holding ten prepared pictures and the notice of an eleventh file it could not read.
std::shared_ptr<FeedbackReport> sampleReport(const QTemporaryDir& picks)
{
    auto report = FeedbackReport::create(FeedbackReport::Source::menu, false, {}, FeedbackMedia::prepare);
    std::vector<FeedbackPick> files;
    for (int i = 0; i < 10; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 36, 120, 220));
        const QString path = picks.filePath(QStringLiteral("photo%1.png").arg(i));
        picture.save(path);
        files.push_back({ path, false });
    }
    QCoro::waitFor(report->add(files));
    QFile notes(picks.filePath(QStringLiteral("notes.txt")));
    if (notes.open(QIODevice::WriteOnly))
        notes.write("not a picture");
    notes.close();
    QCoro::waitFor(report->add({ { notes.fileName(), false } }));
    return report;
}

QWidget* formWindow(std::shared_ptr<FeedbackReport> report)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Feedback form components"));
    window->setMinimumWidth(480);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* note = new QLabel(QStringLiteral("The export stopped at 80 % and the window froze."));
    note->setMinimumHeight(90);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setContentsMargins(8, 6, 8, 6);
    new FeedbackEdge(note, 6, true);
    column->addWidget(note);

    column->addWidget(new FeedbackNoticeLine(
        FeedbackNotice::problem(FeedbackNotice::Problem::messageTooLong), QStringLiteral("skerrow.feedback.problem")));
    new MediaStatus(report, true, column, window);
    column->addWidget(new IncludeDiagnosticsToggle(report));
    column->addWidget(new FeedbackDisclosure(true));
    column->addStretch(1);
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which != QLatin1String("form")) {
        std::fprintf(stderr, "usage: FeedbackGallery form\n");
        return 2;
    }
    const QTemporaryDir picks;
    QWidget* window = formWindow(sampleReport(picks));
    window->move(0, 0);
    window->show();

    QTimer::singleShot(800, [window] {
        std::printf("%llu\n", static_cast<unsigned long long>(window->winId()));
        std::fflush(stdout);
    });
    QTimer::singleShot(60000, &app, &QApplication::quit);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    const int status = app.exec();
    delete window;
    return status;
}
