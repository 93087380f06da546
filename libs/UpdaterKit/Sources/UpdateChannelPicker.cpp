/*
 * Shows the controller's update channel in a labelled combo box and keeps both in step: each item
 * carries its channel's integer value, a user's choice is written to the controller, and the
 * controller's channelChanged signal reselects the matching item.
 */
#include "UpdateChannelPicker.h"

#include <QComboBox>
#include <QFormLayout>

namespace UpdaterKit {

UpdateChannelPicker::UpdateChannelPicker(
    UpdaterController& controller, const QString& accessibilityIdentifier, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
    , m_picker(new QComboBox(this))
{
    m_picker->setObjectName(accessibilityIdentifier);
    m_picker->setAccessibleName(QStringLiteral("Channel"));
    for (const UpdateChannel channel : allCases<UpdateChannel>())
        m_picker->addItem(title(channel), QVariant::fromValue(static_cast<int>(channel)));
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(QStringLiteral("Channel"), m_picker);
    showChannel();

    connect(&controller, &UpdaterController::channelChanged, this, &UpdateChannelPicker::showChannel);
    // Uses activated, which fires only for a user's choice, so setCurrentIndex inside showChannel
    // does not write the channel back.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (m_controller)
            m_controller->setChannel(static_cast<UpdateChannel>(m_picker->itemData(index).toInt()));
    });
}

void UpdateChannelPicker::showChannel()
{
    if (m_controller)
        m_picker->setCurrentIndex(m_picker->findData(static_cast<int>(m_controller->channel())));
}

} // namespace UpdaterKit
