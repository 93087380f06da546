// Writes a device session into the keyring as another of the maker's apps would: the access
// group, the token, the account identifier and the e-mail address are its arguments.
#include "KeychainSessionStore.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 5)
        return 2;
    HalcyraKit::KeychainSessionStore store(QString::fromLocal8Bit(argv[1]));
    HalcyraKit::StoredSession session;
    session.token = QString::fromLocal8Bit(argv[2]);
    session.account.id = QUuid(QString::fromLocal8Bit(argv[3]));
    session.account.email = QString::fromLocal8Bit(argv[4]);
    try {
        store.save(session);
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
