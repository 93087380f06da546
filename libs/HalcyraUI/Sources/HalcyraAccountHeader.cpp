/*
 * Shows who is signed in as a painted circular avatar with the identity's initial and a demi-bold
 * title. When the identity has an e-mail address, an address line in the secondary text colour
 * follows. Building the first header installs a factory that gives every HalcyraAccountHeader one
 * leaf accessible element with the Heading role. That element reads its name (the title) and value
 * (the details) from the header's stored copy of the identity, so later edits to the caller's
 * identity do not reach it.
 */
#include "HalcyraAccountHeader.h"

#include "HalcyraAccessibility.h"

#include "HalcyraForm.h"
#include "HalcyraSheet.h"
#include "HalcyraText.h"
#include "TextStyle.h"

#include <QAccessible>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace HalcyraUI {

using namespace HalcyraAccountHeaderMetrics;
using InterfaceComponents::TextStyle;
using InterfaceComponents::textStyleFont;

namespace {

class Avatar final : public QWidget {
public:
    Avatar(const QString& initial, QWidget* parent)
        : QWidget(parent)
        , m_initial(initial)
    {
        setFixedSize(avatarSide, avatarSide);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The circle fills the fixed avatarSide square, in the monogram colour.
        painter.setBrush(HalcyraLayout::monogram());
        painter.drawEllipse(QRectF(rect()));
        // The letter's size is the title size scaled by the widget's font over the body size,
        // capped at largestInitial. For example, a 13-pixel widget font, a 22-pixel title and a
        // 13-pixel body give 13 * 22 / 13 = 22 pixels. Doubling the widget font to 26 gives 44,
        // which is cut to 30. max(1, …) keeps the division away from zero.
        QFont letter = textStyleFont(TextStyle::title);
        // Follows the text size, but a huge letter would burst the circle.
        letter.setPixelSize(std::min(QFontInfo(font()).pixelSize() * textStyleFont(TextStyle::title).pixelSize()
                / std::max(1, textStyleFont(TextStyle::body).pixelSize()),
            largestInitial));
        letter.setWeight(QFont::DemiBold);
        painter.setFont(letter);
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial;
};

// The header as one element, so a screen reader says who is signed in in one go.
class HeaderAccessible final : public HalcyraLeafAccessible {
public:
    explicit HeaderAccessible(HalcyraAccountHeader* header)
        : HalcyraLeafAccessible(header, QAccessible::Heading)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // The factory builds this interface only for HalcyraAccountHeader objects, so the cast
        // holds.
        const auto* header = static_cast<const HalcyraAccountHeader*>(widget());
        switch (kind) {
        case QAccessible::Name:
            return header->identity().title;
        case QAccessible::Value:
            return header->identity().details();
        default:
            // Other text kinds keep the widget's own answers.
            return QAccessibleWidget::text(kind);
        }
    }
};

QAccessibleInterface* headerInterface(const QString&, QObject* object)
{
    // Any other object gets nullptr, leaving it to other factories.
    if (auto* header = qobject_cast<HalcyraAccountHeader*>(object))
        return new HeaderAccessible(header);
    return nullptr;
}

QLabel* centred(const QString& text, TextStyle style, QWidget* parent)
{
    QLabel* label = formText(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(textStyleFont(style));
    return label;
}

} // namespace

HalcyraAccountHeader::HalcyraAccountHeader(const HalcyraIdentity& identity, QWidget* parent)
    : QWidget(parent)
    , m_identity(identity)
{
    static std::once_flag installed;
    // Installed once, when the first header is built; headers made later rely on the same factory.
    std::call_once(installed, [] { QAccessible::installFactory(headerInterface); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* avatar = new Avatar(identity.initial, this);
    layout->addWidget(avatar, 0, Qt::AlignHCenter);
    layout->addSpacing(belowAvatar);

    // A title that is the address itself wraps like one.
    m_title = centred(
        identity.email ? identity.title : HalcyraText::wrappingAsWritten(identity.title), TextStyle::title2, this);
    // Raises the weight on the font the title2 style set, keeping its size.
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setObjectName(QStringLiteral("halcyra.account.title"));
    layout->addWidget(m_title);
    // Only an identity with an address gets the second line; otherwise emailLabel() stays null.
    if (identity.email) {
        m_email = centred(HalcyraText::wrappingAsWritten(*identity.email), TextStyle::body, this);
        InterfaceComponents::useSecondaryTextColor(m_email);
        m_email->setObjectName(QStringLiteral("halcyra.account.email"));
        layout->addWidget(m_email);
    }
}

} // namespace HalcyraUI
