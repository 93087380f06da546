#pragma once

#include "PhotoTemplate.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMenu;

namespace corvia {

class ChoiceRow;
class EditorSession;
class NameSheet;
class SwatchLabel;

// The templates tool's inspector: "Save Look…", which names the photo's whole look and saves it
// as a template, and a swatch per template of the library, selected while the template's recipe
// equals the draft in every field. A click applies a template, its context menu deletes it.
// Every change to the library is a step of the session's queue, so it runs after the photo's
// pending steps and whatever the store is doing; a save queues a commit of the draft first, so
// the look saved includes a change not committed yet. The swatches follow the library.
class TemplatesInspector : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 8;
    static constexpr double minimumChoiceWidth = 80;
    static constexpr double choiceSpacing = 6;
    static constexpr int maximumSwatchWidth = 88;
    static constexpr int footnotePadding = 16;
    // The glyph of an 18-point semibold symbol.
    static constexpr qreal plusSymbolSide = 20;

    static QString emptyFootnote()
    {
        return QStringLiteral("Save this photo's background, shape, adjustments, and text to use on other photos.");
    }
    static QString filledFootnote() { return QStringLiteral("A template keeps each photo's own product."); }
    static QString applyHint() { return QStringLiteral("Applies this template's layout."); }

    explicit TemplatesInspector(std::shared_ptr<EditorSession> session, QWidget* parent = nullptr);
    ~TemplatesInspector() override;

    // The name sheet is up.
    bool naming() const { return m_sheet != nullptr; }
    NameSheet* nameSheet() const { return m_sheet; }

    ChoiceRow* templateRow() const { return m_row; }
    SwatchLabel* newTemplateButton() const { return m_new; }
    // The swatches in the library's order.
    QList<SwatchLabel*> swatches() const;
    SwatchLabel* swatch(const QUuid& id) const;
    QLabel* footnote() const { return m_footnote; }

    // What clicking "Save Look…" does.
    void startNaming();
    // The context menu of the template's swatch, with its Delete; the caller owns it.
    QMenu* contextMenu(const QUuid& id);

private:
    struct Shown {
        PhotoTemplate photoTemplate;
        SwatchLabel* swatch;
    };

    void apply(const EditRecipe& recipe);
    void remove(const QUuid& id);
    // Queues the save of the name the sheet returned, if it returned one.
    void saveNamed();
    // Remakes the swatches when the library's templates changed.
    void showTemplates();
    // Selects the swatches whose recipe is the draft.
    void showSelection();

    std::shared_ptr<EditorSession> m_session;
    ChoiceRow* m_row;
    SwatchLabel* m_new;
    QList<Shown> m_shown;
    QLabel* m_footnote;
    QPointer<NameSheet> m_sheet;
    std::optional<QString> m_templateName;
};

} // namespace corvia
