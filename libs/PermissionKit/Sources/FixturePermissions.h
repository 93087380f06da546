#pragma once

#include "PermissionsProviding.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace PermissionKit {

// The provider of interface tests. It plays a script of states instead of asking the desktop,
// and records every request, every opening of the settings and every relaunch so that the
// test bridge can report them. Services the script does not name read granted.
//
// A script is one line of comma-separated items "<service>=<state>[><answer>]", services and
// states by their raw values: the state is what the service reads now, the answer what it
// turns into at the next user action (a request while undecided, or a visit to the settings
// once decided). An answer is used once.
class FixturePermissions final : public PermissionsProviding {
public:
    struct Entry {
        PermissionState state = PermissionState::granted;
        std::optional<PermissionState> answer;
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::map<SystemPermission, Entry>;

    // The first fault of a script; `description()` names it with the script's own text.
    class ParseError : public std::exception {
    public:
        explicit ParseError(QString description);
        const QString& description() const { return m_description; }
        const char* what() const noexcept override { return m_utf8.constData(); }
        bool operator==(const ParseError& other) const { return m_description == other.m_description; }

    private:
        QString m_description;
        QByteArray m_utf8;
    };

    // Parses a script; throws ParseError at its first fault, so no provider is made from it.
    static Entries parse(const QString& script);

    explicit FixturePermissions(Entries entries, std::optional<QString> suiteName = {});
    // Every service in `states` reads its state and has no answer.
    explicit FixturePermissions(
        const std::map<SystemPermission, PermissionState>& states, std::optional<QString> suiteName = {});

    PermissionState state(SystemPermission permission) const override;
    QCoro::Task<PermissionState> request(SystemPermission permission) override;
    void openSystemSettings(SystemPermission permission) override;
    // Records the token (an empty text for none) and saves a given token as the resume
    // record; nothing is started or ended.
    void relaunch(const std::optional<QString>& resumeToken) override;

    const Entries& entries() const { return m_entries; }
    const std::optional<QString>& suiteName() const { return m_suiteName; }
    const std::vector<SystemPermission>& requests() const { return m_requests; }
    const std::vector<SystemPermission>& openedSettings() const { return m_openedSettings; }
    const std::vector<QString>& relaunches() const { return m_relaunches; }

private:
    Entries m_entries;
    std::optional<QString> m_suiteName;
    std::vector<SystemPermission> m_requests;
    std::vector<SystemPermission> m_openedSettings;
    std::vector<QString> m_relaunches;
};

} // namespace PermissionKit
