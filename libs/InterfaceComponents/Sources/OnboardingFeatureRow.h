#pragma once

#include <QWidget>

class QLabel;

namespace InterfaceComponents {

class SymbolView;

// One feature of a list on an onboarding page: a tinted symbol in a 36-pixel column, then the
// title over the wrapped detail. Screen readers read the row as one element, title then detail.
class OnboardingFeatureRow : public QWidget {
    Q_OBJECT
public:
    OnboardingFeatureRow(const QString& symbol, const QString& title, const QString& detail, QWidget* parent = nullptr);

    SymbolView* symbolView() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }

private:
    SymbolView* m_symbol = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
};

} // namespace InterfaceComponents
