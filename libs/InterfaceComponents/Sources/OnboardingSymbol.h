#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace InterfaceComponents {

// The hero of an onboarding page: a white symbol in a filled 80-pixel circle. The circle takes
// `color`, or the accent colour when there is none. It is decoration only.
class OnboardingSymbol : public QWidget {
    Q_OBJECT
public:
    explicit OnboardingSymbol(
        const QString& systemName, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);

    const QString& systemName() const { return m_systemName; }
    // The circle's colour as it is drawn now.
    QColor circleColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemName;
    std::optional<QColor> m_color;
};

} // namespace InterfaceComponents
