// Renders the editor's shared inspector controls and a name sheet into PNG files, for the
// screenshots in docs/screenshots (render-editor-screenshots runs it under Xvfb). Usage:
//   EditorGallery <output folder>
#include "ChoiceGrid.h"
#include "NameSheet.h"
#include "RecipeFields.h"
#include "RecipeSlider.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace corvia;

namespace {

bool save(QWidget* widget, const QString& path)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return false;
    QTest::qWait(300);
    const bool written = widget->grab().save(path);
    std::printf("%s %s\n", written ? "wrote" : "could not write", qPrintable(path));
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: EditorGallery <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));

    QWidget controls;
    controls.setWindowTitle(QStringLiteral("Inspector controls"));
    auto* column = new QVBoxLayout(&controls);
    const auto range = [](const auto& field) {
        return RecipeSlider::Range { field.minimum, field.maximum, field.step };
    };
    column->addWidget(new RecipeSlider(QStringLiteral("Scale"), 0.85, range(RecipeFields::scale),
        QStringLiteral("scale"), SliderReadout::percent(), std::nullopt, nullptr));
    column->addWidget(new RecipeSlider(QStringLiteral("Exposure"), 0.4, range(RecipeFields::exposure),
        QStringLiteral("exposure"), SliderReadout::change(0, 2), 0.0, nullptr));
    auto* disabled = new RecipeSlider(QStringLiteral("Shadow"), 0.3, range(RecipeFields::shadow),
        QStringLiteral("shadow"), SliderReadout::percent(), std::nullopt, nullptr);
    disabled->setEnabled(false);
    column->addWidget(disabled);
    auto* choices = new ChoiceRow(80, 6);
    for (const char* title : { "Square", "Portrait", "Story", "Landscape", "Custom" })
        choices->addChoice(new QPushButton(QString::fromLatin1(title)));
    column->addWidget(choices);
    column->addStretch(1);
    controls.resize(300, 300);

    NameSheet sheet(QStringLiteral("Rename photo"), QStringLiteral("Rename"), QStringLiteral("corvia.rename"), nullptr,
        QStringLiteral("Blue mug"));
    sheet.resize(400, NameSheet::sheetHeight);

    const bool written = save(&controls, out.filePath(QStringLiteral("editor-inspector-controls.png")))
        && save(&sheet, out.filePath(QStringLiteral("editor-name-sheet.png")));
    return written ? 0 : 1;
}
