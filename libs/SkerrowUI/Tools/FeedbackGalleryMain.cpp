// Shows a sample of the feedback window's views so it can be captured from a real display
// (Tools/render-feedback-screenshots does this under Xvfb).
// Usage: FeedbackGallery form|strip|viewer|feedback|feedbackDrop|settings
// The window's X id is printed once it has been painted; the program ends after a minute or
// when standard input closes.
#include "DiagnosticsSection.h"
#include "FeedbackAttachmentStrip.h"
#include "FeedbackForm.h"
#include "FeedbackFormComponents.h"
#include "FeedbackMediaViewer.h"
#include "FeedbackPreparation.h"
#include "FeedbackSection.h"
#include "GalleryHost.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace SkerrowUI;

namespace {

// A report holding ten prepared pictures and the notice of an eleventh file it could not read.
std::shared_ptr<FeedbackReport> sampleReport(const QTemporaryDir& picks)
{
    auto report = FeedbackReport::create(FeedbackReport::Source::menu, false, {}, FeedbackMedia::prepare);
    std::vector<FeedbackPick> files;
    for (int i = 0; i < 10; ++i) {
        // Landscape, square, portrait and panorama shapes in turn, so the tiles show every width.
        const QSize sizes[] = { { 320, 240 }, { 240, 240 }, { 180, 320 }, { 640, 200 } };
        QImage picture(sizes[i % 4], QImage::Format_RGB32);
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

// A frame of a movie: a sky over a street, drawn for the sample.
QImage movieFrame()
{
    QImage frame(480, 270, QImage::Format_RGB32);
    frame.fill(QColor(96, 150, 210));
    QPainter painter(&frame);
    painter.fillRect(QRect(0, 170, 480, 100), QColor(70, 70, 80));
    painter.fillRect(QRect(60, 90, 120, 80), QColor(200, 120, 90));
    painter.fillRect(QRect(260, 60, 150, 110), QColor(230, 210, 160));
    return frame;
}

QWidget* stripWindow(std::shared_ptr<FeedbackReport> report, const QTemporaryDir& picks)
{
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Attachment strip"));
    window->resize(640, 220);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(
        new AttachmentStrip(report, AttachmentStripMetrics::formHeight, [](const FeedbackReport::Item&) {}));

    // Two videos beside each other: one with its first frame, one without a picture and with a
    // running time too long for the symbol.
    auto* videos = new QHBoxLayout;
    videos->setSpacing(AttachmentStripMetrics::rowSpacing);
    const QString file = picks.filePath(QStringLiteral("photo0.png"));
    const SkerrowKit::SkerrowFeedback::Attachment attachment(
        QStringLiteral("video"), QStringLiteral("image/png"), QUrl::fromLocalFile(file));
    const FeedbackReport::Item clip { QUuid::createUuid(), attachment, FeedbackMedia::Kind::video, movieFrame(),
        QSizeF(1920, 1080), MediaDuration { 75, 0 } };
    const FeedbackReport::Item longClip { QUuid::createUuid(), attachment, FeedbackMedia::Kind::video, QImage(),
        QSizeF(1080, 1920), MediaDuration { 10 * 3600 + 5 * 60 + 9, 0 } };
    videos->addWidget(new AttachmentThumbnail(
        10, clip, AttachmentStripMetrics::formHeight, true, [] {}, [] {}));
    videos->addWidget(new AttachmentThumbnail(
        11, longClip, AttachmentStripMetrics::formHeight, true, [] {}, [] {}));
    videos->addStretch(1);
    column->addLayout(videos);
    column->addStretch(1);
    return window;
}

// The viewer over a picture of the sample street, decoded from its file as in the form.
QWidget* viewerWindow(const QTemporaryDir& picks)
{
    const QString file = picks.filePath(QStringLiteral("street.jpg"));
    movieFrame().scaled(1920, 1080, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(file, "JPEG", 90);
    const FeedbackReport::Item item { QUuid::createUuid(),
        SkerrowKit::SkerrowFeedback::Attachment(
            QStringLiteral("street"), QStringLiteral("image/jpeg"), QUrl::fromLocalFile(file)),
        FeedbackMedia::Kind::image, movieFrame().scaled(96, 54), QSizeF(1920, 1080), std::nullopt };
    auto* viewer = new MediaViewer(item, 0, [] {});
    viewer->setWindowTitle(QStringLiteral("Attachment viewer"));
    viewer->resize(MediaViewerMetrics::preferredSize);
    return viewer;
}

// The whole form on a report with a note and three pictures, as the feedback window hosts it;
// `dragging` shows it while an image is dragged over it.
QWidget* feedbackWindow(const QTemporaryDir& picks, bool dragging)
{
    // A service that never answers, so that Send is offered.
    auto report = FeedbackReport::create(
        FeedbackReport::Source::menu, false,
        [](const SkerrowKit::SkerrowFeedback&, bool) {
            QPromise<QString> never;
            return never.future();
        },
        FeedbackMedia::prepare);
    std::vector<FeedbackPick> files;
    for (int i = 0; i < 3; ++i)
        files.push_back({ picks.filePath(QStringLiteral("photo%1.png").arg(i)), false });
    QCoro::waitFor(report->add(files));
    report->setMessage(QStringLiteral("Exporting the spring catalogue stopped at 80 % and the window "
                                      "froze. The second photo shows the last thing I saw."));
    auto* form = new FeedbackForm(
        report, [](FeedbackForm::Outcome) {}, FeedbackForm::Consent { false, [] { return std::optional<bool>(); } });
    form->setWindowTitle(QStringLiteral("Submit Feedback"));
    form->resize(560, 560);
    if (dragging) {
        QTimer::singleShot(300, form, [form] {
            auto* image = new QMimeData;
            image->setParent(form);
            image->setData(QStringLiteral("image/png"), "png");
            QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, image, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form, &enter);
        });
    }
    return form;
}

// The two settings sections as a settings form would stack them, without a running service.
QWidget* settingsSections()
{
    auto* sections = new QWidget;
    sections->setWindowTitle(QStringLiteral("Settings"));
    auto* column = new QVBoxLayout(sections);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(24);
    column->addWidget(new DiagnosticsSection(sections));
    column->addWidget(new FeedbackSection(sections));
    column->addStretch(1);
    sections->resize(480, 320);
    return sections;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QStringList samples { QStringLiteral("form"), QStringLiteral("strip"), QStringLiteral("viewer"),
        QStringLiteral("feedback"), QStringLiteral("feedbackDrop"), QStringLiteral("settings") };
    if (!samples.contains(which)) {
        std::fprintf(stderr, "usage: FeedbackGallery form|strip|viewer|feedback|feedbackDrop|settings\n");
        return 2;
    }
    const QTemporaryDir picks;
    const std::shared_ptr<FeedbackReport> report = sampleReport(picks);
    QWidget* window = which == QLatin1String("form") ? formWindow(report)
        : which == QLatin1String("strip")            ? stripWindow(report, picks)
        : which == QLatin1String("viewer")           ? viewerWindow(picks)
        : which == QLatin1String("settings")         ? settingsSections()
                                                     : feedbackWindow(picks, which == QLatin1String("feedbackDrop"));
    return GalleryHost::showAndRun(app, window);
}
