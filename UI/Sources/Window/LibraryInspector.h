#pragma once

#include <QPointer>
#include <QWidget>

namespace corvia {

class BatchInspector;
class EmptyStatePlaceholder;
class PhotoDetails;
class PhotoStore;
class PhotoWindowBinding;

// The library window's inspector column while no photo is open: the "No Selection" placeholder
// when no selected photo exists, the details of exactly one, or the batch inspector for two or
// more. It follows the store's library and the window's selection as they change, reading the
// selected photos that still exist in the library's order, and keeps no state of its own: the
// details and the batch inspector stay (with their sheet and draft) while their photos do.
// The whole column is one container named "corvia.inspector".
class LibraryInspector : public QWidget {
    Q_OBJECT

public:
    enum class Content { placeholder, details, batch };

    static QString placeholderTitle() { return QStringLiteral("No Selection"); }
    static QString placeholderDescription()
    {
        return QStringLiteral("Select several photos to change their background, canvas, or lighting together.");
    }
    static QString placeholderSymbol() { return QStringLiteral("square.dashed"); }

    LibraryInspector(PhotoStore& store, PhotoWindowBinding& window, QWidget* parent = nullptr);

    Content content() const;
    // The view shown now; null for the others.
    EmptyStatePlaceholder* placeholder() const { return m_placeholder; }
    PhotoDetails* details() const { return m_details; }
    BatchInspector* batch() const { return m_batch; }

private:
    void redraw();
    void present(QWidget* content);

    QPointer<PhotoStore> m_store;
    QPointer<PhotoWindowBinding> m_window;
    QWidget* m_shown = nullptr;
    EmptyStatePlaceholder* m_placeholder = nullptr;
    PhotoDetails* m_details = nullptr;
    BatchInspector* m_batch = nullptr;
};

} // namespace corvia
