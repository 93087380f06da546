#pragma once

#include "MemoryKeychain.h"
#include "SecretServiceKeychain.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The two keychains a test can run on: the in-memory one, and the user's keyring through the
// Secret Service, which scripts/test provides in a private D-Bus session.
enum class KeychainKind { memory, secretService };

inline std::string keychainKindName(const testing::TestParamInfo<KeychainKind>& info)
{
    return info.param == KeychainKind::memory ? "Memory" : "SecretService";
}

// A test on either keychain, with an access group of its own so that tests running side by
// side in one keyring never meet; the keyring's items of that group are deleted afterwards.
class KeychainTest : public testing::TestWithParam<KeychainKind> {
protected:
    void SetUp() override
    {
        if (GetParam() == KeychainKind::secretService && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no D-Bus session: run through scripts/test";
        keychain = GetParam() == KeychainKind::memory ? std::shared_ptr<HalcyraKit::Keychain>(memory)
                                                      : HalcyraKit::Keychain::system();
    }
    void TearDown() override
    {
        if (keychain && GetParam() == KeychainKind::secretService)
            QProcess::execute(
                QStringLiteral("secret-tool"), { QStringLiteral("clear"), QStringLiteral("access-group"), group });
    }

    const QString group = QStringLiteral("test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::shared_ptr<HalcyraKit::MemoryKeychain> memory = std::make_shared<HalcyraKit::MemoryKeychain>();
    std::shared_ptr<HalcyraKit::Keychain> keychain;
};
