/*
 * Probes device-node permissions with access(2), stat(2) and the user and group databases, without
 * opening any node. nodes lists matching entries of a folder in name order. captureAuthorization
 * tests capture nodes against the real user and groups. listenFacts tests input nodes the same way
 * and compares the group that owns the first node with both the group database and the groups this
 * process carries; listenAccess turns those facts into an answer.
 */
#include "DeviceAccess.h"

#include <QDir>
#include <QFile>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace PermissionKit::DeviceAccess {

namespace {

QStringList nodes(const QString& folder, const QStringList& patterns)
{
    QStringList found;
    const QDir dir(folder);
    // QDir::System is needed because device nodes are special files, not regular ones. Name order
    // makes the first entry predictable, e.g. event0 before event1.
    for (const QString& name : dir.entryList(patterns, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        found << dir.filePath(name);
    return found;
}

bool accessible(const QString& path, int mode)
{
    // access(2) checks with the real user and group IDs, so true means this process could open the
    // node in that mode.
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

// True when the user's primary group is the group, or the user is named in the group's member
// list. False when the user has no passwd entry.
bool userInGroupDatabase(gid_t group)
{
    const passwd* user = ::getpwuid(::getuid());
    if (!user)
        return false;
    if (user->pw_gid == group)
        return true;
    const ::group* entry = ::getgrgid(group);
    if (!entry || !entry->gr_mem)
        return false;
    for (char** member = entry->gr_mem; *member; ++member)
        if (qstrcmp(*member, user->pw_name) == 0)
            return true;
    return false;
}

bool processHasGroup(gid_t group)
{
    if (::getegid() == group || ::getgid() == group)
        return true;
    // The first call only counts the supplementary groups and the second fills them. Bounding the
    // loop by filled makes a -1 from the second call loop zero times.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int filled = ::getgroups(count, groups.data());
    for (int i = 0; i < filled; ++i)
        if (groups[std::size_t(i)] == group)
            return true;
    return false;
}

} // namespace

QStringList captureDevices(SystemAccess::CaptureDevice device, const QString& dev)
{
    if (device == SystemAccess::CaptureDevice::camera)
        return nodes(dev, { QStringLiteral("video*") });
    return nodes(dev + QStringLiteral("/snd"), { QStringLiteral("pcmC*D*c") });
}

SystemAccess::CaptureAuthorization captureAuthorization(const QStringList& nodes)
{
    if (nodes.isEmpty())
        return SystemAccess::CaptureAuthorization::authorized;
    for (const QString& node : nodes)
        if (accessible(node, R_OK | W_OK))
            return SystemAccess::CaptureAuthorization::authorized;
    return SystemAccess::CaptureAuthorization::denied;
}

ListenFacts listenFacts(const QString& folder)
{
    ListenFacts facts;
    const QStringList devices = nodes(folder, { QStringLiteral("event*") });
    facts.hasDevices = !devices.isEmpty();
    if (!facts.hasDevices)
        return facts;
    for (const QString& device : devices)
        if (accessible(device, R_OK))
            facts.anyReadable = true;
    struct stat status { };
    // Only the first node's owning group is inspected. If stat fails, both group facts stay false,
    // so listenAccess cannot answer needsRelaunch.
    if (::stat(QFile::encodeName(devices.first()).constData(), &status) == 0) {
        facts.inDeviceGroup = userInGroupDatabase(status.st_gid);
        facts.processHasDeviceGroup = processHasGroup(status.st_gid);
    }
    return facts;
}

SystemAccess::ListenAccess listenAccess(const ListenFacts& facts)
{
    if (!facts.hasDevices)
        return SystemAccess::ListenAccess::unknown;
    if (facts.anyReadable)
        return SystemAccess::ListenAccess::granted;
    // For example, the user was added to "input" in the group database but this process started
    // before that: inDeviceGroup is true, processHasDeviceGroup is false, and a new process is
    // needed.
    if (facts.inDeviceGroup && !facts.processHasDeviceGroup)
        return SystemAccess::ListenAccess::needsRelaunch;
    return SystemAccess::ListenAccess::unknown;
}

} // namespace PermissionKit::DeviceAccess
