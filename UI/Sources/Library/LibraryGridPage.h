#pragma once

#include "GridKeyboard.h"
#include "LibrarySection.h"
#include "PhotoProject.h"
#include "ReceivedPhotos.h"
#include "SamplePhotoLoader.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QMimeData;
class QScrollArea;

namespace InterfaceComponents {
class DropHighlight;
} // namespace InterfaceComponents

namespace corvia {

class GridTransfer;
class LibraryContent;
class OperationStatus;
class PhotoStore;
class PhotoWindowBinding;
class RegularLibraryToolbar;

// The library page for the sections All Photos, Unedited and Needs Attention: the photos of the
// section and search as a grid of cards in a scroll area, with a hint line under them. It
// accepts dropped photo files (handing them to importReceived, whose answer accepts or refuses
// the drop), offers the photos as a drag source (GridTransfer), titles the window by section
// with the photo count, carries the library toolbar and the operation capsule, and keeps the
// grid's keyboard responder behind everything with commands over the window state. After every
// selection change by keys it posts an accessibility announcement.
//
// A Linux window has one title, so the page's window title reads "<title> — <subtitle>" once a
// subtitle exists; the window root shows the page's title and places toolbar().
class LibraryGridPage : public QWidget {
    Q_OBJECT
public:
    LibraryGridPage(
        PhotoStore& store, PhotoWindowBinding& window, SamplePhotoLoader samples, QWidget* parent = nullptr);
    ~LibraryGridPage() override;

    static constexpr int contentPadding = 20;
    static constexpr int hintMaximumWidth = 420;
    static constexpr int hintSpacing = 24;
    static constexpr int highlightInset = 12;
    static constexpr qreal highlightCornerRadius = 20;
    // A card column: the card's width and the grid's spacing.
    static constexpr qreal columnStep = 176;
    static constexpr qreal columnSpacing = 16;

    // Card columns for the grid's width; 1 before the first layout.
    static int columnsFor(qreal gridWidth);
    static QString title(const LibrarySection& section);
    // None without a count; "1 photo"; else "<count> photos".
    static std::optional<QString> subtitle(std::optional<qsizetype> count);
    static QString hintText(bool hasTemplates);
    static QString dropTitle() { return QStringLiteral("Drop to add photos"); }
    // One collected name is the message; otherwise "<count> photos selected".
    static QString announcement(const QStringList& names);
    // The groups a drop of these items delivers: each folder its images, each image file its
    // copy, in the items' order; other items deliver nothing. Copies into the inbox, so it
    // blocks; a failed copy is thrown.
    static QList<ReceivedPhotos> received(const QMimeData& data);

    void setImporting(bool importing);

    qreal gridWidth() const { return m_gridWidth; }
    int columns() const { return columnsFor(m_gridWidth); }
    const QList<PhotoProject>& projects() const { return m_projects; }
    const QList<QUuid>& order() const { return m_order; }
    // What the keys do, over `order`; reads and writes the window state when a command runs.
    GridCommands commands(const QList<QUuid>& order);
    // The last keyboard announcement, empty before the first.
    const QString& lastAnnouncement() const { return m_lastAnnouncement; }
    bool isDropTargeted() const { return m_dropTargeted; }
    // Whether the drop highlight is shown (or fading in).
    bool showsDropHighlight() const;

    LibraryContent* content() const { return m_content; }
    QLabel* hint() const { return m_hint; }
    QScrollArea* scrollArea() const { return m_scroll; }
    RegularLibraryToolbar* toolbar() const { return m_toolbar; }
    GridKeyboard* keyboard() const { return m_keyboard; }
    GridResponderView* responder() const;
    GridTransfer* transfer() const { return m_transfer; }
    OperationStatus* operationStatus() const { return m_status; }
    InterfaceComponents::DropHighlight* dropHighlight() const { return m_highlight; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void windowChanged();
    void refresh();
    void refreshHighlight();
    void setDropTargeted(bool targeted);
    void selectedByKeys();
    void clickBesideCards();

    PhotoStore& m_store;
    PhotoWindowBinding& m_window;
    QList<PhotoProject> m_projects;
    QList<QUuid> m_order;
    // The section and search `m_projects` were listed for.
    LibrarySection m_shownSection;
    QString m_shownSearch;
    bool m_dropTargeted = false;
    qreal m_gridWidth = 0;
    QString m_lastAnnouncement;

    GridKeyboard* m_keyboard;
    std::unique_ptr<GridResponder> m_responder;
    QScrollArea* m_scroll;
    QWidget* m_padded;
    LibraryContent* m_content;
    QLabel* m_hint;
    QLabel* m_announcer;
    InterfaceComponents::DropHighlight* m_highlight;
    OperationStatus* m_status;
    RegularLibraryToolbar* m_toolbar;
    GridTransfer* m_transfer;
};

} // namespace corvia
