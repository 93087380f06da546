/*
 * Keeps a row of swatches in step with the store's template library and sends every change to the
 * library through the session's queue. The constructor puts the "Save Look…" button first;
 * showTemplates then adds one swatch per template, rebuilding them only when the template list
 * differs, and draftChanged re-runs showSelection. Saving takes three steps: startNaming opens the
 * sheet, the sheet's callback records the name, and its finished signal drops the sheet and calls
 * saveNamed, which commits and queues the save. The queued steps capture the session pointer and a
 * copied recipe, name or id rather than this.
 */
#include "TemplatesInspector.h"

#include "BackgroundFill.h"
#include "ChoiceGrid.h"
#include "EditorSession.h"
#include "InspectorSymbols.h"
#include "NameSheet.h"
#include "PhotoStore.h"
#include "SwatchLabel.h"
#include "TextStyle.h"
#include "UuidText.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace corvia {

TemplatesInspector::TemplatesInspector(std::shared_ptr<EditorSession> session, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_row(new ChoiceRow(minimumChoiceWidth, choiceSpacing, this))
    , m_new(nullptr)
    , m_footnote(new QLabel(this))
{
    m_row->setObjectName(QStringLiteral("corvia.templates"));
    // The fill reads the inspector's palette at each paint; the opaque window colour goes down
    // first, so the translucent plate over it looks the same whatever lies behind.
    m_new = new SwatchLabel(
        QStringLiteral("Save Look…"), false,
        [this](QPainter& painter, const QRectF& box) {
            const QPalette& colors = palette();
            QColor plate = colors.color(QPalette::WindowText);
            plate.setAlphaF(BackgroundFill::plateOpacity);
            painter.fillRect(box, colors.color(QPalette::Window));
            painter.fillRect(box, plate);
            const qreal side = plusSymbolSide;
            InspectorSymbols::paint(painter, QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                QStringLiteral("plus"), InterfaceComponents::tintColor(colors), colors.color(QPalette::Window),
                InspectorSymbols::Weight::semibold);
        },
        m_row);
    m_new->setObjectName(QStringLiteral("corvia.template.new"));
    m_new->setAccessibleName(QStringLiteral("Save Look as Template"));
    // startNaming ignores a click while a sheet is already up.
    connect(m_new, &QAbstractButton::clicked, this, &TemplatesInspector::startNaming);
    m_row->addChoice(m_new);

    m_footnote->setWordWrap(true);
    m_footnote->setFont(InterfaceComponents::textStyleFont(InterfaceComponents::TextStyle::footnote));
    InterfaceComponents::useSecondaryTextColor(m_footnote);
    m_footnote->setContentsMargins(footnotePadding, 0, footnotePadding, 0);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(rowSpacing);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_row);
    column->addWidget(m_footnote);
    column->addStretch(1);

    connect(&m_session->store(), &PhotoStore::libraryChanged, this, &TemplatesInspector::showTemplates);
    connect(m_session.get(), &EditorSession::draftChanged, this, &TemplatesInspector::showSelection);
    // Builds the first swatches and the footnote, and sets the selection from the current draft.
    showTemplates();
}

TemplatesInspector::~TemplatesInspector()
{
    // The sheet is a separate window; it goes with the inspector that showed it, saving nothing.
    if (m_sheet) {
        // Disconnected first, so no signal the sheet sends while being deleted reaches this
        // inspector as it is torn down.
        disconnect(m_sheet, nullptr, this, nullptr);
        delete m_sheet;
    }
}

QList<SwatchLabel*> TemplatesInspector::swatches() const
{
    QList<SwatchLabel*> list;
    for (const Shown& shown : m_shown)
        list.append(shown.swatch);
    return list;
}

SwatchLabel* TemplatesInspector::swatch(const QUuid& id) const
{
    for (const Shown& shown : m_shown) {
        if (shown.photoTemplate.id == id)
            return shown.swatch;
    }
    return nullptr;
}

void TemplatesInspector::startNaming()
{
    if (m_sheet)
        return;
    // The callback only records the name; nothing is saved until the sheet has finished.
    m_sheet = new NameSheet(
        QStringLiteral("Save as template"), QStringLiteral("Save"), QStringLiteral("corvia.template"),
        [this](const QString& name) { m_templateName = name; }, QString(), this);
    // Saved or cancelled: the name, if the sheet gave one, is saved once the sheet is down.
    connect(m_sheet, &QDialog::finished, this, [this] {
        // m_sheet is cleared before anything else, so naming() is false and a new sheet may open;
        // the sheet sent finished, so it is deleted later, not here.
        NameSheet* sheet = m_sheet;
        m_sheet = nullptr;
        if (sheet)
            sheet->deleteLater();
        saveNamed();
    });
    m_sheet->open();
}

void TemplatesInspector::saveNamed()
{
    // A cancelled sheet leaves no name, so nothing is queued.
    if (!m_templateName)
        return;
    // Taking the name out clears it, so a later finished cannot save the same name twice.
    const QString name = *std::exchange(m_templateName, std::nullopt);
    // The commit runs first, so the recipe stored when the save's turn comes is the draft.
    m_session->commit();
    // The session owns its queued steps, so it is alive whenever this one runs.
    EditorSession* owner = m_session.get();
    owner->perform([owner, name]() -> std::optional<OperationHandle> {
        // The project is read when the step runs, after the queued commit; if it no longer exists
        // the step does nothing.
        const std::optional<PhotoProject> photo = owner->store().project(owner->projectId());
        if (!photo)
            return std::nullopt;
        return owner->store().saveTemplate(name, photo->edit.recipe);
    });
}

void TemplatesInspector::apply(const EditRecipe& recipe)
{
    // The template replaces the whole look; the draft is not committed first.
    EditorSession* owner = m_session.get();
    owner->perform(
        [owner, recipe] { return owner->store().edit({ owner->projectId() }, RecipeChange::replace(recipe)); });
}

void TemplatesInspector::remove(const QUuid& id)
{
    EditorSession* owner = m_session.get();
    owner->perform([owner, id] { return owner->store().deleteTemplate(id); });
}

QMenu* TemplatesInspector::contextMenu(const QUuid& id)
{
    auto* menu = new QMenu(this);
    // A 16-point icon painted on a 32-pixel pixmap at device pixel ratio 2, so it stays sharp on
    // high-density screens.
    const QIcon trash = [this] {
        constexpr int side = 16;
        QPixmap pixmap(QSize(side, side) * 2);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        InspectorSymbols::paint(painter, QRectF(0, 0, side, side), QStringLiteral("trash"),
            palette().color(QPalette::WindowText), palette().color(QPalette::Window));
        painter.end();
        return QIcon(pixmap);
    }();
    QAction* remove = menu->addAction(trash, QStringLiteral("Delete"));
    // The object name ends with the template's id, so each swatch's Delete action can be told
    // apart.
    remove->setObjectName(QStringLiteral("corvia.template.delete.") + Platform::uuidText(id));
    // No confirmation: a deleted template can be saved again from any photo that has its look.
    connect(remove, &QAction::triggered, this, [this, id] { TemplatesInspector::remove(id); });
    return menu;
}

void TemplatesInspector::showTemplates()
{
    const QList<PhotoTemplate>& templates = m_session->store().library().templates;
    // The four-iterator std::equal also compares lengths; an equal list leaves the swatches alone,
    // though the footnote and selection below are still refreshed.
    const bool same = std::equal(templates.begin(), templates.end(), m_shown.begin(), m_shown.end(),
        [](const PhotoTemplate& photoTemplate, const Shown& shown) { return photoTemplate == shown.photoTemplate; });
    if (!same) {
        for (const Shown& shown : std::as_const(m_shown)) {
            // Taken out of the layout and hidden now, so the row reflows at once while deletion
            // waits.
            m_row->grid()->removeWidget(shown.swatch);
            shown.swatch->hide();
            // A swatch may be the sender of the click that led here.
            shown.swatch->deleteLater();
        }
        m_shown.clear();
        for (const PhotoTemplate& photoTemplate : templates) {
            const PhotoBackground background = photoTemplate.recipe.background;
            auto* swatch = new SwatchLabel(
                photoTemplate.name, false,
                [this, background](QPainter& painter, const QRectF& box) {
                    BackgroundFill::paint(painter, box, background, palette());
                },
                m_row);
            swatch->setObjectName(QStringLiteral("corvia.template.") + Platform::uuidText(photoTemplate.id));
            swatch->setAccessibleDescription(applyHint());
            swatch->setToolTip(applyHint());
            swatch->setMaximumWidth(maximumSwatchWidth);
            swatch->setContextMenuPolicy(Qt::CustomContextMenu);
            // The recipe is copied, so a click applies the template as it was when this swatch was
            // made; a changed template rebuilds its swatch.
            const EditRecipe recipe = photoTemplate.recipe;
            connect(swatch, &QAbstractButton::clicked, this, [this, recipe] { apply(recipe); });
            const QUuid id = photoTemplate.id;
            connect(swatch, &QWidget::customContextMenuRequested, this, [this, swatch, id](const QPoint& at) {
                QMenu* menu = contextMenu(id);
                // contextMenu leaves the menu to its caller; here it deletes itself once closed.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(swatch->mapToGlobal(at));
            });
            m_row->addChoice(swatch);
            m_shown.append({ photoTemplate, swatch });
        }
    }
    m_footnote->setText(templates.isEmpty() ? emptyFootnote() : filledFootnote());
    // New swatches start unselected, so the selection is set again against the draft.
    showSelection();
}

void TemplatesInspector::showSelection()
{
    const EditRecipe& draft = m_session->draft();
    // Several swatches are selected if several templates hold the draft's recipe, and none if no
    // template matches it.
    for (const Shown& shown : std::as_const(m_shown))
        shown.swatch->setSelected(shown.photoTemplate.recipe == draft);
}

} // namespace corvia
