/*
 * Builds the dialog that shows one account screen as a sheet. The member initializer for m_screen
 * calls hostWithDismiss first, so the dismiss action is already a value of the dialog when the
 * screen reads it; m_screen is declared before m_close, which fixes that order. The close bar and
 * the screen are then laid out in one column, the screen taking all spare height.
 */
#include "HalcyraSheetContent.h"

#include "HalcyraEnvironment.h"
#include "HalcyraScreen.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace HalcyraUI {

namespace {

// The dismiss action has to exist before the screen is made: the screen reads it from the
// sheet, its host.
QWidget* hostWithDismiss(QDialog* sheet)
{
    // The dialog deletes itself on close, so the closures hold a guarded pointer and do nothing
    // once it is gone.
    QPointer<QDialog> guarded(sheet);
    HalcyraEnvironment::setDismiss(sheet,
        { [guarded] {
             if (guarded)
                 guarded->reject();
         },
            [guarded] { return guarded && guarded->isVisible(); } });
    return sheet;
}

} // namespace

HalcyraSheetContent::HalcyraSheetContent(HalcyraSheet sheet, QWidget* parent)
    : QDialog(parent)
    , m_screen(new HalcyraScreen(sheet, hostWithDismiss(this)))
    , m_close(new QPushButton(QCoreApplication::translate("HalcyraSheetContent", "Close"), this))
{
    setObjectName(QStringLiteral("halcyra.sheet.") + toString(sheet));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setFixedSize(HalcyraSheetMetrics::width, HalcyraSheetMetrics::height);
    setWindowTitle(m_screen->windowTitle());
    m_close->setObjectName(QStringLiteral("halcyra.close"));
    // Not an auto-default button, so pressing Return in the screen's fields does not close the
    // sheet.
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(
        HalcyraSheetMetrics::barMargin, HalcyraSheetMetrics::barMargin, HalcyraSheetMetrics::barMargin, 0);
    bar->addWidget(m_close);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_screen, 1);
}

} // namespace HalcyraUI
