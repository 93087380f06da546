/*
 * Tests HalcyraKeychainItem, an item named by service, account, access group and a synchronizable
 * flag over a shared Keychain, whose operations return the keychain's status codes. The
 * parameterized suite runs each check on both the in-memory keychain and the Secret Service
 * keyring, with a fresh access group per test. The memory-only suite reads stored entries straight
 * from MemoryKeychain, and injects a competing writer and forced failures through its hooks. The
 * last test pins the fingerprint used for compare-and-delete to a raw SHA-256 digest.
 */
#include "HalcyraKeychainItem.h"
#include "HalcyraKeychainTesting.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

using namespace HalcyraKit;

namespace {

// Two accessibility classes; the save tests below show that an existing item keeps the class it
// was created with, whichever one a later save passes.
constexpr auto local = KeychainAccessibility::afterFirstUnlockThisDeviceOnly;
constexpr auto anyDevice = KeychainAccessibility::afterFirstUnlock;

class HalcyraKeychainItemTests : public KeychainTest {
protected:
    // Every call names the same service and account in the fixture's group, so two items built
    // here differ only by the synchronizable flag.
    HalcyraKeychainItem item(bool synchronizable = false) const
    {
        return { QStringLiteral("com.vexlo.halcyra.test"), QStringLiteral("item"), group, synchronizable, keychain };
    }
    // The compare value given to removeIfFingerprint, built the same way save and add store one.
    static QByteArray digest(const char* text) { return HalcyraKeychainItem::fingerprint(QString::fromUtf8(text)); }
};

// Each step runs on the item left by the steps before it.
TEST_P(HalcyraKeychainItemTests, OperationsGiveTheKeychainStatuses)
{
    const HalcyraKeychainItem it = item();
    // On an empty keychain a read gives nullopt rather than empty data, and remove reports
    // itemNotFound rather than success.
    EXPECT_EQ(it.load(), std::nullopt);
    EXPECT_FALSE(it.exists());
    EXPECT_EQ(it.remove(), KeychainStatusCode::itemNotFound);

    EXPECT_EQ(it.save("one", digest("one"), local), KeychainStatusCode::success) << "save creates an absent item";
    EXPECT_EQ(it.load(), QByteArray("one"));
    EXPECT_TRUE(it.exists());

    EXPECT_EQ(it.add("two", digest("two"), local), KeychainStatusCode::duplicateItem);
    EXPECT_EQ(it.load(), QByteArray("one")) << "a refused add changes nothing";

    // No fingerprint is passed here, so the stored one is still the digest of "one": comparing
    // with "two" keeps the item and comparing with "one" deletes it.
    EXPECT_EQ(it.save("two", std::nullopt, anyDevice), KeychainStatusCode::success);
    EXPECT_EQ(it.load(), QByteArray("two"));
    it.removeIfFingerprint(digest("two"));
    EXPECT_TRUE(it.exists()) << "a save without fingerprint keeps the stored one";
    it.removeIfFingerprint(digest("one"));
    EXPECT_FALSE(it.exists());

    // Empty data with no fingerprint: load returns an empty array, not nullopt, and no digest,
    // even that of the empty string, matches it.
    EXPECT_EQ(it.add(QByteArray(), std::nullopt, local), KeychainStatusCode::success);
    EXPECT_EQ(it.load(), QByteArray()) << "empty data is data";
    it.removeIfFingerprint(digest(""));
    EXPECT_TRUE(it.exists()) << "an item without fingerprint survives every compare-and-delete";
    EXPECT_EQ(it.remove(), KeychainStatusCode::success);
    EXPECT_FALSE(it.exists());
}

TEST_P(HalcyraKeychainItemTests, SynchronizableAndLocalItemsAreApart)
{
    const HalcyraKeychainItem synced = item(true);
    const HalcyraKeychainItem onDevice = item(false);
    // The synced item is created first; the local one must still read as absent, so the flag is
    // part of the item's identity.
    ASSERT_EQ(synced.add("synced", digest("s"), anyDevice), KeychainStatusCode::success);
    EXPECT_FALSE(onDevice.exists());
    EXPECT_EQ(onDevice.save("local", digest("l"), local), KeychainStatusCode::success);
    EXPECT_EQ(synced.load(), QByteArray("synced"));
    EXPECT_EQ(onDevice.load(), QByteArray("local"));

    synced.removeIfFingerprint(digest("l"));
    EXPECT_TRUE(synced.exists()) << "the local item's fingerprint does not reach the synced item";
    EXPECT_EQ(onDevice.remove(), KeychainStatusCode::success);
    EXPECT_EQ(synced.load(), QByteArray("synced"));
}

// Each TEST_P runs once per keychain; the Secret Service run is skipped when no D-Bus session
// exists.
INSTANTIATE_TEST_SUITE_P(Keychains, HalcyraKeychainItemTests,
    testing::Values(KeychainKind::memory, KeychainKind::secretService), keychainKindName);

class HalcyraKeychainItemMemoryTests : public testing::Test {
protected:
    std::shared_ptr<MemoryKeychain> memory = std::make_shared<MemoryKeychain>();
    HalcyraKeychainItem it { QStringLiteral("service"), QStringLiteral("account"), QStringLiteral("group"), false,
        memory };
    // Holds the same four fields as `it`, so memory->item(key) reads the entry that `it` writes.
    KeychainItemKey key { QStringLiteral("service"), QStringLiteral("account"), QStringLiteral("group"), false };
};

TEST_F(HalcyraKeychainItemMemoryTests, SaveGivesClassOnlyToTheItemItCreatesAndReplacesFingerprintOnlyWhenGiven)
{
    const QByteArray first = HalcyraKeychainItem::fingerprint(QStringLiteral("first"));
    ASSERT_EQ(it.save("a", first, local), KeychainStatusCode::success);
    EXPECT_EQ(memory->item(key), (MemoryKeychain::Item { "a", first, local }));

    ASSERT_EQ(it.save("b", std::nullopt, anyDevice), KeychainStatusCode::success);
    // A nullopt fingerprint leaves `first` in place and anyDevice is ignored, because this save
    // updates an existing item.
    EXPECT_EQ(memory->item(key), (MemoryKeychain::Item { "b", first, local }));

    const QByteArray second = HalcyraKeychainItem::fingerprint(QStringLiteral("second"));
    ASSERT_EQ(it.save("c", second, anyDevice), KeychainStatusCode::success);
    EXPECT_EQ(memory->item(key), (MemoryKeychain::Item { "c", second, local }));
}

// Another process creates the item after the save's update found nothing and before its add:
// the add reports a duplicate and the save updates once more, over the other writer's value.
TEST_F(HalcyraKeychainItemMemoryTests, SaveRacingAnotherWriterEndsInASecondUpdate)
{
    const QByteArray ours = HalcyraKeychainItem::fingerprint(QStringLiteral("ours"));
    // The hook runs just before the save's add: another writer creates the item with anyDevice, so
    // the add finds a duplicate and the save falls back to an update.
    memory->beforeNextAdd([&] { ASSERT_EQ(it.add("theirs", std::nullopt, anyDevice), KeychainStatusCode::success); });
    EXPECT_EQ(it.save("ours", ours, local), KeychainStatusCode::success);
    // The update writes data and fingerprint but not the class, so the other writer's anyDevice
    // remains and one entry exists.
    EXPECT_EQ(memory->item(key), (MemoryKeychain::Item { "ours", ours, anyDevice }));
    EXPECT_EQ(memory->count(), 1u);

    // The second update's status is the result, whatever it is.
    HalcyraKeychainItem other = it;
    other.account = QStringLiteral("other");
    memory->beforeNextAdd([&] {
        ASSERT_EQ(other.add("theirs", std::nullopt, anyDevice), KeychainStatusCode::success);
        // Set inside the hook, this forced failure hits the save's second update, and its -4 comes
        // back unchanged as save's result.
        memory->setFailures(std::nullopt, -4);
    });
    EXPECT_EQ(other.save("ours", ours, local), -4);
}

TEST_F(HalcyraKeychainItemMemoryTests, LockedKeychainReadsAsAbsentAndRefusesWrites)
{
    ASSERT_EQ(it.add("kept", std::nullopt, local), KeychainStatusCode::success);
    // With both failures set, reads look like an absent item and every write returns
    // interactionNotAllowed; clearing them shows the stored item was untouched.
    memory->setFailures(KeychainStatusCode::interactionNotAllowed, KeychainStatusCode::interactionNotAllowed);
    EXPECT_EQ(it.load(), std::nullopt);
    EXPECT_FALSE(it.exists());
    EXPECT_EQ(it.save("new", std::nullopt, local), KeychainStatusCode::interactionNotAllowed);
    EXPECT_EQ(it.add("new", std::nullopt, local), KeychainStatusCode::interactionNotAllowed);
    EXPECT_EQ(it.remove(), KeychainStatusCode::interactionNotAllowed);
    memory->setFailures(std::nullopt, std::nullopt);
    EXPECT_EQ(it.load(), QByteArray("kept"));
}

TEST(HalcyraKeychainItemFingerprintTests, IsTheRawSha256OfTheUtf8Bytes)
{
    // The well-known SHA-256 of empty input, so an empty string hashes no bytes.
    EXPECT_EQ(HalcyraKeychainItem::fingerprint(QString()).toHex(),
        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // U+00E9 is hashed as its two UTF-8 bytes, not as Latin-1 or UTF-16.
    EXPECT_EQ(HalcyraKeychainItem::fingerprint(QStringLiteral("\u00e9")),
        QCryptographicHash::hash("\xc3\xa9", QCryptographicHash::Sha256));
    // 32 bytes: the raw digest, not its 64-character hex form.
    EXPECT_EQ(HalcyraKeychainItem::fingerprint(QStringLiteral("token")).size(), 32);
}

} // namespace
