#pragma once

#include "ExportFile.h"
#include "PhotoExportFormat.h"
#include "ShareLayer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

class QVariantAnimation;

namespace corvia {

class PhotoStore;

// What the export bar shows for the store's state and the sheet's.
struct ExportActionsContent {
    // While the store works: the progress row with the operation's title, and Cancel when the
    // operation takes it. Otherwise the buttons.
    bool showsProgress = false;
    QString progress;
    bool showsCancel = false;

    QString saveTitle;
    QString saveSymbol;
    bool saveEnabled = false;
    bool shareEnabled = false;
    bool addEnabled = false;

    bool operator==(const ExportActionsContent&) const = default;
};

// `ready`: files exist and the store is idle. `saved`: the files were saved since the export.
ExportActionsContent exportActionsContent(bool isBusy, bool canCancel, const QString& progress, bool ready, bool saved,
    qsizetype exportCount, bool hasPhotoSaver);

// The bar pinned to the bottom of the export sheet. While the store runs any operation it shows
// that operation's progress; otherwise it offers saving the exported files (the default button,
// so Return saves), sharing them through the share layer and adding them to the Pictures folder.
// A note about location data closes it.
//
// Saving copies the store's exported files: one file to a path the user picks, several into a
// folder; files in the way are never replaced without asking. A finished save, or the files
// added to Pictures, sets `saved`, which the sheet clears at each new export. A failed save
// becomes the store's error message; a cancelled dialog does nothing.
class ExportActions : public QWidget {
    Q_OBJECT
public:
    explicit ExportActions(PhotoStore& store, QWidget* parent = nullptr);

    static constexpr int rowSpacing = 10;
    static constexpr int sideMargin = 20;
    static constexpr int topMargin = 12;
    static constexpr int bottomMargin = 8;
    static constexpr int progressSpacing = 12;
    static constexpr int progressMinimumHeight = 50;
    static constexpr int progressSideMargin = 4;
    static constexpr int symbolFade = 150; // ms

    static QString locationNote()
    {
        return QStringLiteral("Location data is removed. Your original stays in the project.");
    }

    PhotoExportFormat format() const { return m_format; }
    void setFormat(PhotoExportFormat format);
    bool ready() const { return m_ready; }
    void setReady(bool ready);
    bool saved() const { return m_saved; }
    void setSaved(bool saved);
    // The save dialog is open or the copies are being made.
    bool savesFiles() const { return m_savesFiles; }

    // The dialogs the save button uses; the desktop's unless replaced (tests do).
    void setFileDialogs(ExportFileDialogs dialogs) { m_dialogs = std::move(dialogs); }
    // How the share layer starts the e-mail program; the system's by default.
    void setProgramStarter(ProgramStarter start) { m_start = std::move(start); }

    const ExportActionsContent& content() const { return m_content; }
    QWidget* progressRow() const { return m_progressRow; }
    QLabel* progressTitle() const { return m_progressTitle; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* shareButton() const { return m_share; }
    QPushButton* photosButton() const { return m_photos; }
    // The layer Share opened last, while it is open.
    ShareLayer* shareLayer() const { return m_layer; }

    // What the buttons do; each returns at once and does nothing unless its button is enabled.
    void saveFiles();
    void share();
    void addToPictures();

signals:
    void savedChanged();

private:
    void refresh();
    void showSymbol(const QString& symbol);
    QCoro::Task<> copyFiles();

    QPointer<PhotoStore> m_store;
    PhotoExportFormat m_format = PhotoExportFormat::png;
    bool m_ready = false;
    bool m_saved = false;
    bool m_savesFiles = false;
    ExportFileDialogs m_dialogs;
    ProgramStarter m_start;
    ExportActionsContent m_content;
    QWidget* m_progressRow;
    QLabel* m_progressTitle;
    QPushButton* m_cancel;
    QWidget* m_buttons;
    QPushButton* m_save;
    QPushButton* m_share;
    QPushButton* m_photos;
    // Cross-fades the save button's symbol when it changes.
    QVariantAnimation* m_symbolFade;
    QString m_symbol;
    QPointer<ShareLayer> m_layer;
};

} // namespace corvia
