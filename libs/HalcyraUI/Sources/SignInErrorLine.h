#pragma once

#include <QWidget>

class QLabel;

namespace HalcyraUI {

// The message of a failed sign-in, after a red warning symbol. Screen readers read the message
// alone: the symbol is decoration.
class SignInErrorLine final : public QWidget {
    Q_OBJECT

public:
    explicit SignInErrorLine(QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);

private:
    QLabel* m_text;
};

} // namespace HalcyraUI
