#pragma once

#include "PhotoExportFormat.h"
#include "PhotoProject.h"
#include "SerialQueue.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stop_token>

class QAbstractButton;
class QLabel;
class QPushButton;

namespace corvia {

class ExportActions;
class ExportPreview;
class PhotoStore;

// The window-modal sheet that turns a set of photos into files. It exports as soon as it is
// shown and again at each switch between PNG and JPEG, shows a preview of the first file, the
// format with a line on what it means and one row per photo with its canvas size, and the
// action bar (ExportActions) pinned below.
//
// Each export run first drops the previous one: the store's running export is cancelled quietly
// and its files forgotten. The run then waits for every editor session of its photos to finish
// its queued steps, in whichever window it was made and also after its editor closed (so a draft
// committed right before opening is in the files), waits while any operation runs and asks the
// store again until it admits the export or is not ready.
//
// The sheet refuses Escape and closing while the store is busy. It closes itself when the
// store's error message or notice changes to a message; the close button also forgets the
// exported files. However it closes, a format other than the library's is saved in the
// settings once the running operation has ended.
class ExportView : public QDialog {
    Q_OBJECT
public:
    ExportView(PhotoStore& store, QSet<QUuid> projectIDs, QWidget* parent = nullptr);
    ~ExportView() override;

    static constexpr int minimumSheetWidth = 460;
    static constexpr int idealWidth = 520;
    static constexpr int minimumSheetHeight = 560;
    static constexpr int pageHeight = 720;
    static constexpr int previewSize = 900;
    static constexpr int headerMargin = 12;
    static constexpr int formMargin = 20;
    static constexpr int sectionSpacing = 16;

    // "Export" for one photo, else "Export 3 Photos".
    static QString title(qsizetype count);
    // What the format means for the file.
    static QString formatNote(PhotoExportFormat format);
    // "2048 × 2048".
    static QString sizeText(const PixelSize& size);

    const QSet<QUuid>& projectIDs() const { return m_projectIDs; }
    // The photos as they were when the sheet was made, for the size rows.
    const QList<PhotoProject>& exportProjects() const { return m_exportProjects; }
    PhotoExportFormat format() const { return m_format; }
    // What the format picker does: a different format starts a new export.
    void setFormat(PhotoExportFormat format);
    bool saved() const;
    // Files exist and the store is idle.
    bool isReady() const;
    const std::optional<QImage>& preview() const { return m_preview; }

    QPushButton* closeButton() const { return m_close; }
    QAbstractButton* formatButton(PhotoExportFormat format) const;
    QLabel* formatLine() const { return m_formatLine; }
    ExportPreview* previewPanel() const { return m_previewPanel; }
    ExportActions* actions() const { return m_actions; }

    void reject() override;
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startExport();
    QCoro::Task<> runExport(PhotoExportFormat format, std::stop_token stop);
    void startPreview();
    QCoro::Task<> loadPreview(QString file, quint64 generation);
    void setPreview(const std::optional<QImage>& preview);
    void refreshReady();
    void dismiss();
    void closeWithMessage(const std::optional<QString>& message);
    // Saves a changed format once, when the sheet goes.
    void keepFormat();
    static QCoro::Task<> saveFormat(QPointer<PhotoStore> store, PhotoExportFormat format);

    QPointer<PhotoStore> m_store;
    QSet<QUuid> m_projectIDs;
    QList<PhotoProject> m_exportProjects;
    PhotoExportFormat m_format;
    std::optional<QImage> m_preview;

    bool m_started = false;
    bool m_gone = false;
    std::stop_source m_exportRun;
    quint64 m_previewGeneration = 0;

    // Previews are decoded here, off the GUI thread, one at a time. The sheet's own queue: going,
    // the sheet waits for a decode under way, so none is left running while the program ends.
    Platform::SerialQueue m_previewQueue { QStringLiteral("com.vexlo.corvia.export.preview") };

    QPushButton* m_close;
    QAbstractButton* m_png;
    QAbstractButton* m_jpeg;
    QLabel* m_formatLine;
    ExportPreview* m_previewPanel;
    ExportActions* m_actions;
};

} // namespace corvia
