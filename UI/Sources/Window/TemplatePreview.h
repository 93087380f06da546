#pragma once

#include "EditSnapshot.h"
#include "PhotoLibrary.h"
#include "PhotoTemplate.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace corvia {

class BackgroundFill;
class PhotoStore;
class ProjectThumbnail;
class TemplateSymbolView;

// What a template looks like: the first photo of the library that has a cut-out, rendered with
// the template's recipe in place of its own (the photo itself is not changed), or without such
// a photo the template's background with a box symbol. It always has the canvas's shape, so
// its height follows from the width it is given; rounded corners and a soft shadow.
class TemplatePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int renderDimension = 720;
    static constexpr qreal cornerRadius = 18;
    static constexpr qreal shadowOpacity = 0.12;
    static constexpr qreal shadowRadius = 16;
    static constexpr qreal shadowOffset = 6;
    static constexpr int symbolSize = 44;

    TemplatePreview(PhotoStore& store, const PhotoTemplate& photoTemplate, QWidget* parent = nullptr);

    // Looks for the example again in the store's library and shows the template's look.
    void setTemplate(const PhotoTemplate& photoTemplate);

    // The first photo in library order whose current edit has a cut-out, with the template's
    // recipe; none when no photo has one.
    static std::optional<EditSnapshot> example(const PhotoLibrary& library, const EditRecipe& recipe);
    // Width over height of the recipe's canvas, the height taken as at least 1.
    static qreal aspectRatio(const EditRecipe& recipe);

    // The thumbnail while an example exists, else null.
    ProjectThumbnail* thumbnail() const;
    // The background chip while no example exists, else null.
    BackgroundFill* chip() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showChip(PhotoBackground background);
    void clip();

    QPointer<PhotoStore> m_store;
    PhotoTemplate m_template;
    QWidget* m_plate;
    ProjectThumbnail* m_thumbnail = nullptr;
    BackgroundFill* m_chip = nullptr;
    TemplateSymbolView* m_symbol = nullptr;
};

} // namespace corvia
