/*
 * Checks the synced credential stores against one shared contract: a save replaces the stored
 * credential, removeIfCredential removes only when its text matches what is stored, and remove
 * clears unconditionally. The keychain-backed store runs against each keychain kind the fixture
 * supplies. It must keep exactly one synchronizable item whose JSON uses the shared field names.
 * The memory store runs the same contract, starting from a preset credential.
 */
#include "HalcyraKeychainTesting.h"
#include "KeychainSyncedCredentialStore.h"
#include "MemorySyncedCredentialStore.h"

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

HalcyraSyncedCredential credential(const char* text)
{
    // Account and e-mail are fixed, so two credentials compare equal exactly when their texts
    // match.
    return { QString::fromUtf8(text), QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")),
        QStringLiteral("ada@example.com") };
}

// What every synced credential store does: a newer credential replaces an older one and
// survives a deleter that still holds the older one.
void expectReplacingAndRemoving(HalcyraSyncedCredentialStoring& store)
{
    store.save(credential("older"));
    store.save(credential("newer"));
    EXPECT_EQ(store.load(), credential("newer"));
    // The text names a credential that is no longer stored, so nothing is removed.
    store.removeIfCredential(QStringLiteral("older"));
    EXPECT_EQ(store.load(), credential("newer"));
    store.removeIfCredential(QStringLiteral("newer"));
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(credential("again"));
    // remove clears whatever is stored, without a text to match.
    store.remove();
    EXPECT_EQ(store.load(), std::nullopt);
}

class KeychainSyncedCredentialStoreTests : public KeychainTest {
protected:
    HalcyraKeychainItem item(bool synchronizable) const
    {
        // Uses the same service and account as the store's own item; synchronizable picks which of
        // the two variants is looked up.
        return { QStringLiteral("com.vexlo.halcyra.synced"), QStringLiteral("credential"), group, synchronizable,
            keychain };
    }
};

TEST_P(KeychainSyncedCredentialStoreTests, NewerCredentialReplacesAndSurvivesAnOlderDeleter)
{
    KeychainSyncedCredentialStore store(group, keychain);
    EXPECT_EQ(store.load(), std::nullopt);
    expectReplacingAndRemoving(store);
    // After the contract ends with remove, the item is gone from the keychain itself, not merely
    // read back as empty.
    EXPECT_FALSE(item(true).exists());

    store.save(credential("kept"));
    EXPECT_TRUE(item(true).exists());
    EXPECT_FALSE(item(false).exists()) << "the synced credential is a synchronizable item";
}

TEST_P(KeychainSyncedCredentialStoreTests, UndecodableCredentialReadsAsNoneAndIsLeftInPlace)
{
    // Uses account_id where the stored format has accountId, so the store cannot decode it.
    const QByteArray bytes
        = R"({"credential":"c","account_id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","email":"ada@example.com"})";
    ASSERT_EQ(
        item(true).add(bytes, std::nullopt, KeychainAccessibility::afterFirstUnlock), KeychainStatusCode::success);
    EXPECT_EQ(KeychainSyncedCredentialStore(group, keychain).load(), std::nullopt);
    // load must not delete or rewrite what it could not read.
    EXPECT_EQ(item(true).load(), bytes);
}

INSTANTIATE_TEST_SUITE_P(Keychains, KeychainSyncedCredentialStoreTests,
    testing::Values(KeychainKind::memory, KeychainKind::secretService), keychainKindName);

TEST(KeychainSyncedCredentialStoreMemoryTests, OneSynchronizableItemWithTheSharedFormat)
{
    auto memory = std::make_shared<MemoryKeychain>();
    KeychainSyncedCredentialStore store(QStringLiteral("group"), memory);
    store.save(credential("first"));
    store.save(credential("second"));
    const KeychainItemKey key { QStringLiteral("com.vexlo.halcyra.synced"), QStringLiteral("credential"),
        QStringLiteral("group"), true };
    const auto stored = memory->item(key);
    ASSERT_TRUE(stored);
    // Two saves leave one item: the second overwrites the first instead of adding another.
    EXPECT_EQ(memory->count(), 1u);
    EXPECT_EQ(stored->fingerprint, HalcyraKeychainItem::fingerprint(QStringLiteral("second")));
    EXPECT_EQ(stored->accessibility, KeychainAccessibility::afterFirstUnlock);
    // Both sides are parsed, so key order and whitespace do not matter; the UUID is written in
    // upper case.
    EXPECT_EQ(nlohmann::json::parse(stored->data.toStdString()),
        nlohmann::json::parse(
            R"({"credential":"second","accountId":"6F9619FF-8B86-D011-B42D-00C04FC964FF","email":"ada@example.com"})"));

    // Scripts the memory keychain to fail with this status; the save below must surface it in
    // parentheses in its message.
    memory->setFailures(std::nullopt, -25308);
    try {
        store.save(credential("third"));
        ADD_FAILURE() << "a refused save must throw";
    } catch (const HalcyraError& error) {
        EXPECT_EQ(error,
            HalcyraError(QStringLiteral("keychain"),
                QStringLiteral("The sign-in couldn\u2019t be saved for your other devices (-25308).")));
    }
}

TEST(MemorySyncedCredentialStoreTests, ReplacesAndRemovesOnlyTheNamedCredential)
{
    MemorySyncedCredentialStore store(credential("first"));
    EXPECT_EQ(store.load(), credential("first"));
    expectReplacingAndRemoving(store);
}

} // namespace
