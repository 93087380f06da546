#pragma once

#include "PhotoTemplate.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;

namespace corvia {

class PhotoStore;
class PhotoWindowBinding;

// What a template sets, beside or under its preview: the name as the page's large title, one
// row per setting the template carries, the "Use for new photos" switch and, while photos are
// selected, the button that applies the template to them. The switch and the button are
// disabled while the store runs an operation; the switch shows the store's setting, so a change
// appears once its operation has committed.
class TemplateSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 14;
    static constexpr int columnSpacing = 16;
    static constexpr int rowSpacing = 8;
    static constexpr int nameLines = 2;
    // A long name wraps rather than widening the summary beyond this in the page's width rule.
    static constexpr int nameIdealWidth = 320;

    // One row of the summary: "Canvas", "Square, 2048 × 2048".
    struct Detail {
        QString label;
        QString value;
        bool operator==(const Detail&) const = default;
    };
    // Background, canvas and product size always; shadow, caption and logo only when the recipe
    // has them. Percentages in the locale's own form.
    static QList<Detail> details(const EditRecipe& recipe, const QLocale& locale = QLocale());

    TemplateSummary(
        PhotoStore& store, PhotoWindowBinding& window, const PhotoTemplate& photoTemplate, QWidget* parent = nullptr);

    void setTemplate(const PhotoTemplate& photoTemplate);
    // Reads the switch's state, the selection and the busy flag again.
    void refresh();

    // The width the summary needs on one line per row: its widest row, a long name counting
    // only up to nameIdealWidth.
    int idealWidth() const;

    QLabel* nameLabel() const { return m_name; }
    QGridLayout* detailGrid() const { return m_grid; }
    QCheckBox* newPhotosSwitch() const { return m_newPhotos; }
    QPushButton* applyButton() const { return m_apply; }

private:
    void setUsedForNewPhotos(bool used);
    void apply();

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    PhotoTemplate m_template;
    QLabel* m_name;
    QWidget* m_details;
    QGridLayout* m_grid;
    QCheckBox* m_newPhotos;
    QPushButton* m_apply;
};

} // namespace corvia
