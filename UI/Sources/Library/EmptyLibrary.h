#pragma once

#include "PhotoImport.h"
#include "PhotoWindowState.h"
#include "SamplePhotoLoader.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

class QAbstractButton;
class QLabel;

namespace corvia {

class DocumentsAccessNote;
class PhotoStore;
class PhotoWindowBinding;

// The welcome page shown instead of the grid while the library holds no photo, and before the
// library is open while Documents access is not granted. It says what the application is for,
// offers the two ways to add photos and the sample photos, and explains where the library lives.
// Once access has been refused, the import buttons give way to a button that opens the
// desktop's settings.
//
// Every action that needs the library opens it first when it is not open yet (the moment access
// is asked for) and acts only when it opened. The buttons only raise the window's picker and
// file-importer flags; the window presents them.
class EmptyLibrary : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumWidth = 440;
    static constexpr int verticalPadding = 12;
    static constexpr int partSpacing = 28;
    static constexpr int headerSpacing = 20;
    static constexpr int titleSpacing = 8;
    static constexpr int symbolSize = 48;
    static constexpr int refusedSpacing = 12;
    static constexpr int actionsSpacing = 6;
    static constexpr int importButtonSpacing = 12;
    static constexpr int sampleLinkPadding = 6;

    static QString title() { return QStringLiteral("Make your next product photo"); }
    static QString shortSubtitle()
    {
        return QStringLiteral("Remove backgrounds, adjust lighting, and save a look for your shop.");
    }
    static QString subtitle()
    {
        return QStringLiteral("Remove backgrounds, adjust lighting, and save a look for your shop. Drop photos or a "
                              "folder of them here to begin.");
    }

    EmptyLibrary(PhotoStore& store, PhotoWindowBinding& window, SamplePhotoLoader samples, QWidget* parent = nullptr);

    // The window is loading photos picked in the photo picker; the actions wait meanwhile.
    void setImporting(bool importing);

    QLabel* subtitleLabel() const { return m_subtitle; }
    DocumentsAccessNote* headerNote() const { return m_headerNote; }
    QWidget* refusedPart() const { return m_refused; }
    QWidget* actions() const { return m_actions; }
    QAbstractButton* photosButton() const { return m_photos; }
    QAbstractButton* filesButton() const { return m_files; }
    QAbstractButton* samplesButton() const { return m_sampleLink; }
    QAbstractButton* settingsButton() const { return m_settings; }

    // Imports the samples through the store's usual import; a loader that throws puts its
    // message in the store's error alert and imports nothing. Runs on when the page goes.
    static QCoro::Task<> importSamples(QPointer<PhotoStore> store, SamplePhotoLoader samples);

private:
    void refresh();
    void choose(bool PhotoWindowState::*flag);
    void trySamples();

    PhotoStore& m_store;
    QPointer<PhotoWindowBinding> m_window;
    SamplePhotoLoader m_samples;
    bool m_importing = false;

    QLabel* m_subtitle;
    DocumentsAccessNote* m_headerNote;
    QWidget* m_refused;
    QWidget* m_actions;
    QAbstractButton* m_photos;
    QAbstractButton* m_files;
    QAbstractButton* m_sampleLink;
    QAbstractButton* m_settings;
};

} // namespace corvia
