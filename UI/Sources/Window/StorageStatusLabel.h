#pragma once

#include "PhotoStorageStatus.h"

#include <QWidget>

class QLabel;

namespace corvia {

class TemplateSymbolView;

// The one-line note under the sidebar's list on where the library is kept and, in a synced
// folder, how many of its items are still downloading: a drive or cloud symbol and the text,
// wrapping onto more lines when the column is narrow. One accessibility element, "corvia.storage".
class StorageStatusLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 6;
    static constexpr int symbolSize = 13;

    explicit StorageStatusLabel(const PhotoStorageStatus& status, QWidget* parent = nullptr);

    void setStatus(const PhotoStorageStatus& status);
    const PhotoStorageStatus& status() const { return m_status; }

    // "In Documents › Corvia, on this computer"; in a synced folder "In Documents › Corvia, in
    // the synced folder", or while items download "In the synced folder. 12 items are
    // downloading." (the count never grouped).
    static QString title(const PhotoStorageStatus& status);
    // "internaldrive" on this computer, else "icloud".
    static QString symbolName(const PhotoStorageStatus& status);

    QLabel* textLabel() const { return m_text; }
    TemplateSymbolView* symbol() const { return m_symbol; }

private:
    void fill();

    PhotoStorageStatus m_status;
    TemplateSymbolView* m_symbol;
    QLabel* m_text;
};

} // namespace corvia
