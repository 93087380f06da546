// Shows an account screen frame with labelled rows and a wrapped address, so it can be captured
// from a real display (Tools/render-halcyra-screenshots does this under Xvfb). The window's X id
// is printed once the window has been painted; the program ends after a minute or when standard
// input closes.
#include "GalleryHost.h"
#include "HalcyraEnvironment.h"
#include "HalcyraLabeledContent.h"
#include "HalcyraScreen.h"
#include "HalcyraText.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

using namespace HalcyraUI;

namespace {

QWidget* accountFrame()
{
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(new HalcyraLabeledContent("Name", "Mira Tallis"));
    layout->addWidget(new HalcyraLabeledContent("Email", "mira.tallis+listings@example-shop.co.uk"));
    layout->addWidget(new HalcyraLabeledContent("Account", "Personal"));

    // A narrow column shows where a long address breaks: after "@" and before its seams.
    auto* code = new QLabel(HalcyraText::codeSent("mira.tallis+listings@example-shop.co.uk"));
    code->setWordWrap(true);
    code->setFixedWidth(220);
    code->setObjectName("halcyra.codeSent");
    layout->addWidget(code);
    layout->addWidget(new QLabel(HalcyraText::firstRunPrompt()));
    layout->addStretch(1);

    halcyraScreen(window, HalcyraSheet::account);
    window->resize(800, 300);
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget* window = accountFrame();
    return GalleryHost::showAndRun(app, window);
}
