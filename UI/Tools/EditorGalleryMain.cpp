// Renders the editor's shared inspector controls and a name sheet into PNG files, for the
// screenshots in docs/screenshots (render-editor-screenshots runs it under Xvfb). Usage:
//   EditorGallery <output folder>
#include "AdjustInspector.h"
#include "AISceneView.h"
#include "BackgroundInspector.h"
#include "BrandInspector.h"
#include "BrushCanvas.h"
#include "BrushInspector.h"
#include "CanvasInspector.h"
#include "ChoiceGrid.h"
#include "CustomSizeSheet.h"
#include "EditorCanvas.h"
#include "EditorInspector.h"
#include "EditorSession.h"
#include "EditorStage.h"
#include "InMemoryPhotoLibraryStorage.h"
#include "NameSheet.h"
#include "PhotoEditorView.h"
#include "PhotoWindowBinding.h"
#include "PlaygroundControls.h"
#include "RealStoreSupport.h"
#include "RecipeFields.h"
#include "RecipeSlider.h"
#include "RegularEditorToolbar.h"
#include "SceneGenerator.h"
#include "ScenePlayground.h"
#include "SheetButtons.h"
#include "StoreTestSupport.h"
#include "SwatchLabel.h"
#include "TemplatesInspector.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMouseEvent>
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

// Runs the event loop until `done` holds or ten seconds have passed.
bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A store over the real image processor holding one imported product photo, "Mug".
std::unique_ptr<PhotoStore> mugStore()
{
    std::unique_ptr<PhotoStore> store
        = corvia::testing::openStoreWithProcessor(std::make_shared<InMemoryPhotoLibraryStorage>());
    corvia::testing::finish(store->importPhotos(
        { PhotoImport::data(QStringLiteral("Mug"), corvia::testing::productPhoto("PNG", QSize(800, 600))) }));
    return store;
}

// The editing canvas with a product photo on the lilac background, rendered by the real image
// processor: imported, cut out by the edit to lilac, and shown once both layers have arrived.
bool saveCanvas(const QString& path)
{
    std::unique_ptr<PhotoStore> store = mugStore();
    const QUuid id = store->library().projects.first().id;
    EditRecipe recipe = store->project(id)->edit.recipe;
    recipe.background = PhotoBackground::lilac;
    recipe.position = { 0.5, 0.55 };
    recipe.scale = 0.7;
    corvia::testing::finish(store->edit({ id }, RecipeChange::replace(recipe)));

    const std::shared_ptr<EditorSession> session = EditorSession::create(*store, id);
    const PhotoProject photo = *store->project(id);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Editing canvas"));
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    auto* canvas = new EditorCanvas(*store, session, photo.edit, photo.originalAsset, false, false);
    layout->addWidget(canvas);
    window.resize(640, 560);
    window.show();
    const bool rendered = waitFor([canvas] {
        const auto& shown = canvas->subjectRenderer().rendered();
        return shown && shown->recipe.position == PhotoPoint { 0.5, 0.55 };
    });
    return rendered && save(&window, path);
}

// The edges tool: the brush canvas over a product's cut-out with a stroke in progress along the
// product's top and right edges, beside the brush inspector set to restore.
bool saveBrush(const QString& path)
{
    std::unique_ptr<PhotoStore> store = mugStore();
    const QUuid id = store->library().projects.first().id;
    // The edges tool paints on the cut-out, shown over the checkerboard.
    corvia::testing::finish(store->removePlainBackground(id));
    const std::shared_ptr<EditorSession> session = EditorSession::create(*store, id);
    PhotoWindowBinding binding;
    binding.update([](PhotoWindowState& state) {
        state.edgeMode = BrushMode::restore;
        state.brushRadius = 0.04;
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Edges"));
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    const PhotoWindowState& state = binding.state();
    auto* canvas = new BrushCanvas(*store, session, BrushCanvas::paintedAsset(store->project(id)->edit, state.edgeMode),
        state.edgeMode, state.brushRadius);
    layout->addWidget(canvas, 1);
    auto* inspector = new BrushInspector(false, binding, [] {});
    inspector->setFixedWidth(260);
    layout->addWidget(inspector);
    window.resize(820, 520);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !waitFor([canvas] { return canvas->hasImage(); }))
        return false;

    // A drag along the product's top edge and down its right side, still held.
    const QRectF area = canvas->imageRect();
    const auto point = [&area](double x, double y) {
        return QPointF(area.left() + x * area.width(), area.top() + y * area.height());
    };
    const QPointF start = point(0.34, 0.22);
    QMouseEvent press(
        QEvent::MouseButtonPress, start, canvas->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    for (int step = 1; step <= 40; ++step) {
        const double t = step / 40.0;
        const QPointF at = t < 0.6 ? point(0.34 + t / 0.6 * 0.34, 0.22) : point(0.68, 0.22 + (t - 0.6) / 0.4 * 0.4);
        QMouseEvent move(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &move);
    }
    return save(&window, path);
}

// The background inspector beside the editing canvas of a product photo, over the real image
// processor: the inspector alone, then its "AI Scene" sheet, the generator's preview of the
// scene for the sheet's description, and at last the canvas with that scene behind the product.
bool saveBackgroundViews(const QDir& out)
{
    std::unique_ptr<PhotoStore> store = mugStore();
    const QUuid id = store->library().projects.first().id;
    EditRecipe recipe = store->project(id)->edit.recipe;
    recipe.background = PhotoBackground::peach;
    recipe.shadow = 0.35;
    recipe.position = { 0.5, 0.6 };
    recipe.scale = 0.6;
    corvia::testing::finish(store->edit({ id }, RecipeChange::replace(recipe)));

    const std::shared_ptr<EditorSession> session = EditorSession::create(*store, id);
    const PhotoProject photo = *store->project(id);
    auto playground = std::make_shared<GeneratedScenePlayground>();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Background"));
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(12, 12, 12, 12);
    auto* canvas = new EditorCanvas(*store, session, photo.edit, photo.originalAsset, false, false);
    auto* inspector = new BackgroundInspector(session, nullptr, playground);
    inspector->setFixedWidth(340);
    row->addWidget(canvas, 1);
    row->addWidget(inspector, 0);
    window.resize(900, 520);
    window.show();
    QObject::connect(store.get(), &PhotoStore::libraryChanged, canvas, [&] {
        if (const std::optional<PhotoProject> current = store->project(id))
            canvas->setEdit(current->edit);
    });
    if (!waitFor([canvas] { return canvas->subjectRenderer().rendered().has_value(); }))
        return false;

    QWidget inspectorOnly;
    inspectorOnly.setWindowTitle(QStringLiteral("Background inspector"));
    auto* column = new QVBoxLayout(&inspectorOnly);
    auto* shown = new BackgroundInspector(EditorSession::create(*store, id), nullptr, playground);
    column->addWidget(shown);
    inspectorOnly.resize(400, 280);
    if (!save(&inspectorOnly, out.filePath(QStringLiteral("editor-background-inspector.png"))))
        return false;
    inspectorOnly.hide();

    inspector->showScene();
    AISceneView* sheet = inspector->sceneSheet();
    if (!sheet || !save(sheet, out.filePath(QStringLiteral("editor-ai-scene-sheet.png"))))
        return false;
    sheet->playgroundControls()->generate();
    auto* preview = sheet->findChild<ScenePreviewSheet*>();
    if (!preview || !save(preview, out.filePath(QStringLiteral("editor-scene-preview-sheet.png"))))
        return false;
    preview->useButton()->click();
    // The subject layer does not depend on the backdrop; the scene is decoded on its own.
    const bool placed = waitFor([&] {
        return !inspector->showsScene() && !session->isWorking()
            && canvas->shownRecipe().background == PhotoBackground::image;
    });
    QTest::qWait(1000);
    return placed && save(&window, out.filePath(QStringLiteral("editor-generated-scene.png")));
}

// Scenes the generator paints for six descriptions a seller might type, each at half size and
// named after its description: the words choose the surface, its colour, the light and the
// setting.
bool saveScenes(const QDir& out)
{
    const std::pair<const char*, const char*> prompts[] = {
        { "scene-white-marble-morning", "White marble with soft morning light" },
        { "scene-dark-walnut-dusk", "Dark walnut table at dusk" },
        { "scene-concrete-kitchen", "Concrete counter in a kitchen, cool light" },
        { "scene-sage-wall-oak-shelf", "Sage green wall, pale oak shelf, warm light" },
        { "scene-linen-outdoors", "Linen cloth on a table outdoors, bright daylight" },
        { "scene-grey-studio", "Seamless grey studio backdrop, soft light" },
    };
    for (const auto& [name, prompt] : prompts) {
        const QImage scene = SceneGenerator::image(QString::fromUtf8(prompt))
                                 .scaled(SceneGenerator::sceneWidth / 2, SceneGenerator::sceneHeight / 2,
                                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!scene.save(out.filePath(QString::fromLatin1(name) + QStringLiteral(".png"))))
            return false;
    }
    return true;
}

// The whole editor of a photo as the library window shows it: the editor toolbar with the way back
// to the photo grid and the title menu, the stage with the product on a colour over the size line,
// and the inspector column with the Adjust tool chosen.
bool saveEditorScreen(const QDir& out)
{
    std::unique_ptr<PhotoStore> store = mugStore();
    const QUuid id = store->library().projects.first().id;
    EditRecipe recipe = store->project(id)->edit.recipe;
    recipe.background = PhotoBackground::peach;
    recipe.position = { 0.5, 0.55 };
    recipe.scale = 0.75;
    recipe.exposure = 0.2;
    corvia::testing::finish(store->edit({ id }, RecipeChange::replace(recipe)));

    PhotoWindowBinding binding;
    binding.update([id](PhotoWindowState& state) {
        state.open(id);
        state.tool = EditorTool::adjust;
    });
    const std::shared_ptr<EditorSession> session = EditorSession::create(*store, id);
    QMainWindow window;
    auto* view = new PhotoEditorView(*store, id, binding, session);
    window.setWindowTitle(view->windowTitle());
    window.addToolBar(view->toolbar());
    view->toolbar()->setBack(QStringLiteral("All Photos"), [] {});
    view->toolbar()->show();
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(view, 1);
    // The window's column divider.
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);
    auto* inspector = new EditorInspector(*store, session, id, binding);
    inspector->setFixedWidth(300);
    row->addWidget(inspector);
    window.setCentralWidget(body);
    window.resize(1100, 680);
    window.show();
    const bool rendered = waitFor([view] {
        const EditorCanvas* canvas = view->stage()->editorCanvas();
        return canvas && canvas->subjectRenderer().rendered().has_value();
    });
    return rendered && save(&window, out.filePath(QStringLiteral("editor-screen-adjust.png")));
}

// The adjust, brand and templates inspectors over a photo with warmth and exposure changed, a
// light caption and a logo, in a library of three templates of which "Warm lilac" is the
// photo's look.
bool saveLookInspectors(const QDir& out)
{
    EditRecipe look;
    look.background = PhotoBackground::lilac;
    look.exposure = 0.4;
    look.warmth = 0.3;
    look.caption = QStringLiteral("Handmade stoneware, 350 ml");
    look.captionIsLight = true;
    look.logoAsset = QStringLiteral("logo.png");
    PhotoLibrary library;
    PhotoProject photo = corvia::testing::samplePhoto(QStringLiteral("Mug"));
    EditSnapshot edit = photo.edit;
    edit.recipe = look;
    photo.update(edit);
    library.projects.append(photo);
    EditRecipe white;
    white.background = PhotoBackground::white;
    EditRecipe charcoal;
    charcoal.background = PhotoBackground::charcoal;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    library.templates = { { QUuid::createUuid(), QStringLiteral("Clean white"), white, now.addDays(-2) },
        { QUuid::createUuid(), QStringLiteral("Warm lilac"), look, now.addDays(-1) },
        { QUuid::createUuid(), QStringLiteral("Night"), charcoal, now } };
    std::unique_ptr<PhotoStore> store
        = corvia::testing::openStoreWithProcessor(std::make_shared<InMemoryPhotoLibraryStorage>(library));
    const std::shared_ptr<EditorSession> session = EditorSession::create(*store, photo.id);

    AdjustInspector adjust(session);
    adjust.setWindowTitle(QStringLiteral("Adjust"));
    adjust.select(Adjustment::warmth);
    adjust.resize(340, 200);

    BrandInspector brand(session);
    brand.setWindowTitle(QStringLiteral("Brand"));
    brand.resize(340, 220);

    TemplatesInspector templates(session);
    templates.setWindowTitle(QStringLiteral("Templates"));
    templates.resize(340, 190);

    bool written = save(&adjust, out.filePath(QStringLiteral("editor-adjust-inspector.png")))
        && save(&brand, out.filePath(QStringLiteral("editor-brand-inspector-text.png")));
    brand.setPart(BrandInspector::Part::logo);
    written = written && save(&brand, out.filePath(QStringLiteral("editor-brand-inspector-logo.png")))
        && save(&templates, out.filePath(QStringLiteral("editor-templates-inspector.png")));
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

    // Swatches as the background inspector lines them up: colours, an image and a symbol, the
    // second one selected.
    QWidget swatches;
    swatches.setWindowTitle(QStringLiteral("Swatches"));
    auto* swatchRow = new QHBoxLayout(&swatches);
    QImage gradient(88, 88, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixelColor(x, y, QColor(120 + x, 160 + y / 2, 220));
    swatchRow->addWidget(new SwatchLabel(QStringLiteral("White"), false, SwatchLabel::colorFill(Qt::white)));
    swatchRow->addWidget(new SwatchLabel(QStringLiteral("Sand"), true, SwatchLabel::colorFill(QColor(226, 208, 180))));
    swatchRow->addWidget(
        new SwatchLabel(QStringLiteral("Charcoal"), false, SwatchLabel::colorFill(QColor(54, 54, 58))));
    swatchRow->addWidget(new SwatchLabel(QStringLiteral("Studio backdrop"), false, SwatchLabel::imageFill(gradient)));
    swatchRow->addWidget(new SwatchLabel(QStringLiteral("Add"), false,
        SwatchLabel::symbolFill(QStringLiteral("plus.circle.fill"), QColor(90, 90, 96), QColor(236, 236, 240))));
    swatchRow->addStretch(1);

    // The canvas inspector over a store holding one story-shaped photo whose product sits off
    // the middle, so Center is available.
    PhotoLibrary library;
    PhotoProject photo = corvia::testing::samplePhoto(QStringLiteral("Mug"));
    EditSnapshot edit = photo.edit;
    edit.recipe.preset = CanvasPreset::story;
    edit.recipe.canvas = { 1080, 1920 };
    edit.recipe.position = { 0.42, 0.5 };
    photo.update(edit);
    library.projects.append(photo);
    std::unique_ptr<PhotoStore> store
        = corvia::testing::openStoreWithProcessor(std::make_shared<InMemoryPhotoLibraryStorage>(library));
    CanvasInspector inspector(EditorSession::create(*store, photo.id));
    inspector.setWindowTitle(QStringLiteral("Canvas"));
    inspector.resize(320, 200);

    bool written = save(&controls, out.filePath(QStringLiteral("editor-inspector-controls.png")))
        && save(&sheet, out.filePath(QStringLiteral("editor-name-sheet.png")))
        && save(&swatches, out.filePath(QStringLiteral("editor-swatch-labels.png")))
        && save(&inspector, out.filePath(QStringLiteral("editor-canvas-inspector.png")))
        && saveCanvas(out.filePath(QStringLiteral("editor-canvas-lilac.png")))
        && saveBrush(out.filePath(QStringLiteral("editor-brush-edges.png")));
    written = written && saveBackgroundViews(out);
    written = written && saveEditorScreen(out);
    written = written && saveLookInspectors(out);
    written = written && saveScenes(out);
    if (written) {
        inspector.sizeSheet()->setPresented(true);
        written = save(inspector.sizeSheet()->dialog(), out.filePath(QStringLiteral("editor-custom-size-sheet.png")));
        inspector.sizeSheet()->setPresented(false);
    }
    return written ? 0 : 1;
}
