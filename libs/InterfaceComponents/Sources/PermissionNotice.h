#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QLabel;

namespace InterfaceComponents {

class SymbolView;

// A one-line banner that explains a missing permission: a tinted symbol, the explanation taking
// all the remaining width (wrapping as needed), then the caller's action buttons, if any. The
// explanation is shown as given, never translated, and carries `identifier` as its object name
// so interface tests can find it.
class PermissionNotice : public QWidget {
    Q_OBJECT
public:
    PermissionNotice(const QString& symbol, const QColor& tint, const QString& text, const QString& identifier,
        const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    SymbolView* symbolView() const { return m_symbol; }

private:
    SymbolView* m_symbol = nullptr;
    QLabel* m_text = nullptr;
};

} // namespace InterfaceComponents
