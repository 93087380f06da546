// Shows one of the shared components' sample windows so it can be captured from a real display
// (Tools/render-screenshots does this under Xvfb). Usage: InterfaceComponentsGallery page|buttons|symbols
// The window's X id is printed once the window has been painted; the program ends after a
// minute or when standard input closes.
#include "ButtonStyles.h"
#include "GalleryHost.h"
#include "OnboardingBackButton.h"
#include "OnboardingBar.h"
#include "OnboardingFeatureRow.h"
#include "OnboardingPage.h"
#include "OnboardingPrimaryButton.h"
#include "OnboardingSymbol.h"
#include "OnboardingWayPastButton.h"
#include "PermissionNotice.h"
#include "SymbolView.h"
#include "TextFieldStyle.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

using namespace InterfaceComponents;

namespace {

// Builds the first-run sample, 720×640 px. A page with a symbol and three feature rows is centred
// vertically between two equal stretches, with the bar of a way-past and a primary button at the
// bottom. The empty braces leave the buttons without actions.
QWidget* onboardingWindow()
{
    auto* window = new QWidget;
    window->setWindowTitle("Welcome to Corvia");
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Zero margins and spacing let the page and bar run edge to edge; the 16 px between feature
    // rows is set on their own layout.
    layout->setSpacing(0);

    auto* features = new QWidget;
    auto* list = new QVBoxLayout(features);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    list->addWidget(new OnboardingFeatureRow("sparkles", "Clean cut-outs",
        "Corvia lifts your product off its background and puts it on a plain colour or a scene."));
    list->addWidget(new OnboardingFeatureRow("photo", "One look for the whole shop",
        "Save a look as a template and apply it to a batch of photos at once."));
    list->addWidget(new OnboardingFeatureRow("lock.fill", "Your originals stay untouched",
        "Every edit can be undone, and the files you add are never changed."));

    layout->addStretch(1);
    layout->addWidget(new OnboardingPage("Welcome to Corvia",
        "Turn quick product snapshots into clean, consistent photos for your online listings.", "onboarding-welcome",
        new OnboardingSymbol("sparkles"), features));
    layout->addStretch(1);
    layout->addWidget(new OnboardingBar(
        new OnboardingWayPastButton("Not Now", "onboarding-not-now", OnboardingWayPastButton::Cancels::yes, {}),
        new OnboardingPrimaryButton("Continue", "onboarding-continue", {})));
    onboardingBack(window, 0, new OnboardingBackButton("onboarding-back", {}));
    window->resize(720, 640);
    return window;
}

// A window whose upper half is a colourful gradient, so the glass shows what lies behind it.
class ButtonsWindow : public QWidget {
protected:
    // Fills the whole widget with the palette's window colour, then paints a left-to-right
    // gradient over the top half only. At 420 px height the gradient covers rows 0 to 209, so the
    // lower rows of controls sit on the plain colour.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        QLinearGradient backdrop(0, 0, width(), 0);
        backdrop.setColorAt(0, QColor(255, 190, 120));
        backdrop.setColorAt(0.5, QColor(240, 120, 170));
        backdrop.setColorAt(1, QColor(110, 150, 240));
        painter.fillRect(QRect(0, 0, width(), height() / 2), backdrop);
    }
};

// Rows 0 and 2 hold six regular-size buttons, rows 1 and 3 the same six in large size. Row 4 holds
// a text field and a primary button, and row 5 a permission notice across all six columns.
QWidget* buttonsWindow()
{
    auto* window = new ButtonsWindow;
    window->setWindowTitle("Button looks");
    auto* grid = new QGridLayout(window);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(20);

    // Each call creates a fresh set of six buttons; adding them to the grid installed on window
    // reparents them to it, so window owns them.
    const auto addRow = [&](int row, bool large) {
        auto* glass = new QPushButton("Glass");
        glassButton(glass, ButtonPlacement::standalone);
        auto* prominent = new QPushButton("Prominent glass");
        prominentGlassButton(prominent, ButtonPlacement::standalone);
        auto* inlined = new QPushButton("Inline");
        glassButton(inlined, ButtonPlacement::inlined);
        auto* untinted = new QPushButton("Untinted");
        glassButton(untinted, ButtonPlacement::standalone);
        clearTint(untinted);
        auto* disabled = new QPushButton("Disabled");
        glassButton(disabled, ButtonPlacement::standalone);
        disabled->setEnabled(false);
        auto* back = new OnboardingBackButton("back", {});
        int column = 0;
        // The back button is upcast so the initializer list has one element type; column counts 0
        // to 5 from left to right.
        for (QPushButton* button : { glass, prominent, inlined, untinted, disabled, static_cast<QPushButton*>(back) }) {
            if (large)
                setControlSize(button, ControlSize::large);
            grid->addWidget(button, row, column++, Qt::AlignCenter);
        }
    };
    addRow(0, false);
    addRow(1, true);
    addRow(2, false);
    addRow(3, true);

    auto* field = new QLineEdit;
    field->setPlaceholderText("name@example.com");
    roundedRectangleTextField(field);
    // The field spans columns 0 to 2 and the primary button columns 3 to 5, so row 4 lines up
    // under the six-button rows.
    grid->addWidget(field, 4, 0, 1, 3);
    auto* primary = new OnboardingPrimaryButton("Continue", "continue", {});
    grid->addWidget(primary, 4, 3, 1, 3, Qt::AlignLeft);

    auto* settings = new QPushButton("Open Settings");
    glassButton(settings, ButtonPlacement::standalone);
    // The notice gets one glass button as its action and spans the whole of row 5.
    grid->addWidget(new PermissionNotice("exclamationmark.triangle.fill", QColor(230, 150, 0),
                        "Corvia can’t open your library because access to the Documents folder was refused.",
                        "documents-notice", { settings }),
        5, 0, 1, 6);
    window->resize(760, 420);
    return window;
}

// The symbols this module draws itself, above the first-run features that ask for three of them.
QWidget* symbolsWindow()
{
    auto* window = new QWidget;
    window->setWindowTitle("Symbols");
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const char* names[] = { "checkmark", "chevron.left", "chevron.right", "exclamationmark.triangle",
        "exclamationmark.triangle.fill", "folder", "folder.fill", "lock", "lock.fill", "person.crop.circle", "photo",
        "plus.circle.fill", "sparkles", "square.and.arrow.up", "square.grid.2x2", "square.on.circle", "xmark" };
    constexpr int columns = 6;
    int index = 0;
    for (const char* name : names) {
        auto* cell = new QVBoxLayout;
        cell->setSpacing(6);
        cell->addWidget(new SymbolView(name, 32), 0, Qt::AlignHCenter);
        // Long names may wrap after a dot.
        auto* label = new QLabel(QString::fromLatin1(name).replace(QLatin1Char('.'), QStringLiteral(".\u200B")));
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        // The fixed 112 px width makes long names wrap at the zero-width spaces put after each
        // dot, and keeps every column equally wide.
        label->setFixedWidth(112);
        cell->addWidget(label, 0, Qt::AlignHCenter);
        // Seventeen names fill the grid row by row, six per row. Index 13 goes to row 2, column 1
        // (13 / 6 = 2, 13 % 6 = 1), so the three rows hold 6, 6 and 5 symbols.
        grid->addLayout(cell, index / columns, index % columns, Qt::AlignTop);
        ++index;
    }
    layout->addLayout(grid);

    auto* features = new QVBoxLayout;
    features->setSpacing(16);
    features->addWidget(new OnboardingFeatureRow(
        "square.on.circle", "Remove backgrounds", "Cut out your product, then refine the edges by hand."));
    features->addWidget(
        new OnboardingFeatureRow("sparkles", "Create product scenes", "Put your product in front of a new setting."));
    features->addWidget(new OnboardingFeatureRow(
        "square.grid.2x2", "Reuse your look", "Save a look as a template and apply it to a batch of photos."));
    layout->addLayout(features);
    // Keeps the grid and feature rows at the top when the window is taller than they need.
    layout->addStretch(1);
    return window;
}

} // namespace

// Picks the sample from the first argument. Only the matching builder runs, so windows for the
// other names are never created.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QWidget* window = which == "page" ? onboardingWindow()
        : which == "buttons"          ? buttonsWindow()
        : which == "symbols"          ? symbolsWindow()
                                      : nullptr;
    // A missing or unknown argument creates no window, prints usage and exits with 2 before the
    // event loop starts.
    if (!window) {
        std::fprintf(stderr, "usage: InterfaceComponentsGallery page|buttons|symbols\n");
        return 2;
    }
    // showAndRun takes ownership of the window and deletes it when the loop ends, after printing
    // its X id and waiting for input to close or the lifetime to pass.
    return GalleryHost::showAndRun(app, window);
}
