#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace HalcyraUI {

// The title of a first-run page over its subtitle, both centred in balanced lines. An empty
// subtitle shows nothing at all, not an empty line.
class PageHeading final : public QWidget {
    Q_OBJECT

public:
    PageHeading(const QString& title, const QString& subtitle, const std::optional<QString>& subtitleIdentifier,
        QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // None when the subtitle is empty.
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
};

} // namespace HalcyraUI
