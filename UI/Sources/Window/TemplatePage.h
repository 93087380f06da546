#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace corvia {

class DropZone;
class OperationStatus;
class PhotoStore;
class PhotoWindowBinding;
class TemplateMenu;
class TemplatePreview;
class TemplateSummary;

// The page of one template, shown in the library window's main column while the template's
// section is picked and no photo is open: its preview and summary (side by side when the column
// is wide enough, else the preview above), the drop zone, the template's menu in the toolbar and
// the store's operation capsule along the bottom. It looks the template up in the store on every
// change; while the template cannot be found (deleted, or the library not open) the page says
// "Template unavailable" and offers nothing else.
class TemplatePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 24;
    static constexpr int margin = 24;
    static constexpr int maximumContentWidth = 900;
    static constexpr int sideBySideSpacing = 28;
    static constexpr int sideBySidePreviewWidth = 300;
    static constexpr int stackedSpacing = 20;
    static constexpr int stackedPreviewMaximumWidth = 360;
    static constexpr int unavailableSymbolSize = 40;

    enum class Arrangement { sideBySide, stacked };

    TemplatePage(PhotoStore& store, PhotoWindowBinding& window, const QUuid& templateId, QWidget* parent = nullptr);

    const QUuid& templateId() const { return m_templateId; }
    // The template was found and its page is shown.
    bool isAvailable() const;
    Arrangement arrangement() const { return m_arrangement; }
    // A drag the drop zone takes is hovering over it.
    bool isTargeted() const;

    // The toolbar with the template's menu; the window places it.
    QToolBar* toolbar() const { return m_toolbar; }
    QToolButton* menuButton() const { return m_menuButton; }
    TemplateMenu* menu() const { return m_menu; }
    TemplatePreview* preview() const { return m_preview; }
    TemplateSummary* summary() const { return m_summary; }
    DropZone* dropZone() const { return m_dropZone; }
    QLabel* unavailableTitle() const { return m_unavailableTitle; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeUnavailable();
    void refresh();
    void arrange();
    void showToolbar(bool shown);

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    QUuid m_templateId;
    Arrangement m_arrangement = Arrangement::sideBySide;
    QStackedWidget* m_pages;
    QWidget* m_unavailable = nullptr;
    QLabel* m_unavailableTitle = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QGridLayout* m_top;
    TemplatePreview* m_preview = nullptr;
    TemplateSummary* m_summary = nullptr;
    DropZone* m_dropZone = nullptr;
    QToolBar* m_toolbar;
    QToolButton* m_menuButton;
    TemplateMenu* m_menu = nullptr;
    OperationStatus* m_status;
};

} // namespace corvia
