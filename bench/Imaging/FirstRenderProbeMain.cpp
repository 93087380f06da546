// The smallest program that shows a rendered photo: it starts like the application does (a
// QGuiApplication, the image module loaded), reads one cut-out PNG, renders the editor's two
// preview layers at 1000 pixels and exits. The start-up benchmark runs it as a new process; on
// its way out it prints how many shared objects the process had loaded.
#include "CanvasRenderer.h"
#include "SubjectCache.h"

#include <QFile>
#include <QGuiApplication>

#include <link.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <cut-out.png>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 3;
    const QByteArray subject = file.readAll();

    corvia::EditRecipe recipe;
    recipe.background = corvia::PhotoBackground::peach;
    recipe.shadow = 0.6;
    recipe.caption = QStringLiteral("Hand-blown glass bottle");
    corvia::SubjectCache subjects;
    corvia::CanvasRenderer renderer(subjects);
    const QImage layer = renderer.renderLayer(corvia::PreviewLayer::subject, subject, std::nullopt, recipe, 1000, {});
    const QImage overlay = renderer.renderLayer(corvia::PreviewLayer::overlay, subject, std::nullopt, recipe, 1000, {});
    if (layer.isNull() || overlay.isNull())
        return 4;

    int objects = 0;
    dl_iterate_phdr([](dl_phdr_info*, size_t, void* count) { return ++*static_cast<int*>(count), 0; }, &objects);
    // The benchmark's clock stops at this line; the process's exit comes after it.
    std::printf("%d\n", objects);
    std::fflush(stdout);
    return 0;
}
