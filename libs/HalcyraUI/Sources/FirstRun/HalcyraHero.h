#pragma once

#include <QWidget>

namespace HalcyraUI {

// The symbol at the top of an account page, in the tint colour. Decoration only.
class HalcyraHero final : public QWidget {
    Q_OBJECT

public:
    explicit HalcyraHero(const QString& systemImage, QWidget* parent = nullptr);
};

} // namespace HalcyraUI
