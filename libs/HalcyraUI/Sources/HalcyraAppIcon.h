#pragma once

#include <QImage>
#include <QWidget>

#include <optional>

namespace HalcyraUI {

namespace HalcyraAppIconMetrics {
// The placeholder's corner radius and letter size, as fractions of the icon's side.
inline constexpr double cornerRadiusRatio = 0.225;
inline constexpr double letterRatio = 0.45;
// The tint under the placeholder's letter, at the secondary level of emphasis.
inline constexpr double placeholderOpacity = 0.6;
} // namespace HalcyraAppIconMetrics

// The square icon of one of the maker's apps: its product image from HalcyraAppIcons, else a
// placeholder of a tinted rounded square with the first character of the app's name as written.
// Decoration only: the texts beside it carry the meaning, so it is no accessibility element.
class HalcyraAppIcon final : public QWidget {
    Q_OBJECT

public:
    HalcyraAppIcon(const QString& appID, const QString& name, double size, QWidget* parent = nullptr);

    bool showsPlaceholder() const { return !m_image; }
    double side() const { return m_size; }
    double cornerRadius() const { return m_size * HalcyraAppIconMetrics::cornerRadiusRatio; }
    double letterSize() const { return m_size * HalcyraAppIconMetrics::letterRatio; }
    // The placeholder's letter: the name's first user-perceived character, not upper-cased.
    QString letter() const { return m_letter; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_size;
    QString m_letter;
    std::optional<QImage> m_image;
};

} // namespace HalcyraUI
