#pragma once

#include "EditRecipe.h"
#include "PhotoPicker.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvia {

class EditorSession;
class PositionMenu;
class RecipeSlider;
class SegmentedPicker;

// The brand tool's inspector: the caption (its text, place, size and whether it is light) or the
// logo (add, replace or remove it, its place and size), one set at a time. The controls change
// the session's draft and commit at the end of each interaction; the caption commits when the
// field is left or Return is pressed, not while it is typed, and never holds more characters
// than a recipe may. A picked logo is read and then imported by a queued session step with the
// draft of the moment the step starts; the read holds the session, so it lands on the photo it
// was picked for even when the tool or the photo changes meanwhile.
class BrandInspector : public QWidget {
    Q_OBJECT

public:
    enum class Part { text, logo };

    static constexpr int rowSpacing = 8;
    static constexpr int horizontalPadding = 16;
    static constexpr int dividerHeight = 24;
    static constexpr int dividerPadding = 8;
    static constexpr int removeMinimumHeight = 44;
    // Between a position menu and its title.
    static constexpr int titleSpacing = 6;

    static QString logoNote()
    {
        return QStringLiteral("A logo appears on the photo at the size and place you choose.");
    }

    // The presenter defaults to the desktop's photo chooser.
    explicit BrandInspector(std::shared_ptr<EditorSession> session,
        std::shared_ptr<PhotoPickerPresenter> photos = nullptr, QWidget* parent = nullptr);
    ~BrandInspector() override;

    // The controls shown; the caption's in a new inspector.
    Part part() const { return m_part; }
    void setPart(Part part);
    // The photo picker is up for a logo.
    bool choosesLogo() const { return m_choosesLogo; }

    SegmentedPicker* partPicker() const { return m_partPicker; }
    QWidget* textControls() const { return m_textControls; }
    QWidget* logoControls() const { return m_logoControls; }
    QLineEdit* captionField() const { return m_caption; }
    PositionMenu* captionPosition() const { return m_captionPosition; }
    QCheckBox* lightText() const { return m_light; }
    RecipeSlider* captionSize() const { return m_captionSize; }
    QPushButton* addLogoButton() const { return m_addLogo; }
    QPushButton* removeLogoButton() const { return m_removeLogo; }
    PositionMenu* logoPosition() const { return m_logoPosition; }
    RecipeSlider* logoSize() const { return m_logoSize; }
    QLabel* logoNoteLabel() const { return m_logoNote; }

    // What clicking the add or replace button does.
    void chooseLogo();

private:
    void buildTextControls();
    void buildLogoControls();
    void changeDraft(const std::function<void(EditRecipe&)>& change);
    void draftChanged();
    // Shows the draft as it is now.
    void showDraft();

    std::shared_ptr<EditorSession> m_session;
    std::shared_ptr<PhotoPickerPresenter> m_photos;
    // Shared with the reads it starts, which outlive the inspector.
    std::shared_ptr<PhotoPicker> m_picker;
    Part m_part = Part::text;
    bool m_choosesLogo = false;
    SegmentedPicker* m_partPicker;
    QWidget* m_textControls;
    QLineEdit* m_caption = nullptr;
    PositionMenu* m_captionPosition = nullptr;
    QCheckBox* m_light = nullptr;
    RecipeSlider* m_captionSize = nullptr;
    QWidget* m_logoControls;
    QPushButton* m_addLogo = nullptr;
    QPushButton* m_removeLogo = nullptr;
    // The logo's position menu with its title.
    QWidget* m_logoPlace = nullptr;
    PositionMenu* m_logoPosition = nullptr;
    RecipeSlider* m_logoSize = nullptr;
    QLabel* m_logoNote = nullptr;
};

} // namespace corvia
