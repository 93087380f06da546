#pragma once

#include "NameSheet.h"
#include "PhotoProject.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace corvia {

class ExportPhotosButton;
class PhotoStore;
class PhotoWindowBinding;
class ProjectThumbnail;

// The preview of the one selected photo at the aspect ratio of its canvas, as wide as the row
// and as high as that ratio makes it, its corners rounded.
class DetailsPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumDimension = 640;
    static constexpr qreal cornerRadius = 12;

    DetailsPreview(PhotoStore& store, const EditSnapshot& edit, QWidget* parent = nullptr);

    // Width over height of the recipe's canvas; a zero height counts as one pixel.
    static double aspectRatio(const EditRecipe& recipe);

    void setEdit(const EditSnapshot& edit);
    double aspectRatio() const { return m_aspectRatio; }
    ProjectThumbnail* thumbnail() const { return m_thumbnail; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeThumbnail();

    ProjectThumbnail* m_thumbnail;
    double m_aspectRatio;
};

// What the library inspector shows for exactly one selected photo: its preview, four facts
// (name, canvas size, background, the day it was added) and the photo's actions (open it in
// the editor, export it, copy its edits, paste copied edits onto it, save its look as a
// template). The view keeps a copy of the photo taken when the inspector last redrew; the
// actions that read the photo's recipe look it up again in the store when they run, so a photo
// edited or deleted meanwhile is never acted on from the stale copy. Buttons follow the store's
// state (busy, copied edits, the library) as it changes.
class PhotoDetails : public QWidget {
    Q_OBJECT

public:
    PhotoDetails(PhotoStore& store, PhotoWindowBinding& window, PhotoProject project, QWidget* parent = nullptr);
    ~PhotoDetails() override;

    const PhotoProject& project() const { return m_project; }
    // The inspector's redraw: the photo as the library holds it now.
    void setProject(const PhotoProject& project);

    // "2048 × 2560": the canvas in pixels, as the Canvas row shows it.
    static QString canvasText(const PixelSize& canvas);
    // The day the photo was added, in the user's locale ("Dec 12, 2025" in en_US).
    static QString addedText(const QDateTime& created, const QLocale& locale = QLocale());

    // The "Save as template" sheet is up. Setting it true opens the sheet; false closes it.
    bool isNaming() const { return m_nameSheet != nullptr; }
    void setNaming(bool naming);
    NameSheet* nameSheet() const { return m_nameSheet; }

    DetailsPreview* preview() const { return m_preview; }
    QLabel* nameValue() const { return m_name; }
    QLabel* canvasValue() const { return m_canvas; }
    QLabel* backgroundValue() const { return m_background; }
    QLabel* addedValue() const { return m_added; }
    QPushButton* openButton() const { return m_open; }
    ExportPhotosButton* exportButton() const { return m_export; }
    QPushButton* copyEditsButton() const { return m_copyEdits; }
    QPushButton* pasteEditsButton() const { return m_pasteEdits; }
    QPushButton* saveTemplateButton() const { return m_saveTemplate; }

    // The sheet's save action: saves the recipe the photo has now under `name`, or nothing when
    // the photo is gone.
    void saveTemplate(const QString& name);

private:
    void showProject();
    void refreshActions();
    void copyEdits();
    void pasteEdits();

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    PhotoProject m_project;
    DetailsPreview* m_preview;
    QLabel* m_name;
    QLabel* m_canvas;
    QLabel* m_background;
    QLabel* m_added;
    QPushButton* m_open;
    ExportPhotosButton* m_export;
    QPushButton* m_copyEdits;
    QPushButton* m_pasteEdits;
    QPushButton* m_saveTemplate;
    QPointer<NameSheet> m_nameSheet;
};

} // namespace corvia
