/*
 * Asks the kernel's sock_diag netlink interface for the TCP socket at the other end of an accepted
 * IPv4 connection and returns the user id it reports. The request names that socket by swapping
 * our local and remote addresses and ports. A reply counts only when it names exactly that socket,
 * and every failure along the way yields no owner.
 */
#include "LoopbackPeerOwner.h"

#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace AXFixtureBridge {

std::optional<uid_t> loopbackPeerOwner(int connection)
{
    sockaddr_in local {};
    sockaddr_in remote {};
    socklen_t localLength = sizeof local;
    socklen_t remoteLength = sizeof remote;
    // Only IPv4 endpoints are queried; the request below fills in only the first word of each
    // address.
    if (::getsockname(connection, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(connection, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0
        || local.sin_family != AF_INET || remote.sin_family != AF_INET)
        return std::nullopt;

    const int diagnostics = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagnostics < 0)
        return std::nullopt;
    // A one-second receive timeout keeps a kernel that never answers from blocking the caller in
    // recv.
    timeval timeout { 1, 0 };
    ::setsockopt(diagnostics, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    // The peer's socket seen from its side: its local end is our remote end and the other way round.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Every TCP state is matched, since the state of the peer's socket at the moment of the query
    // is not known.
    message.request.idiag_states = ~0U;
    message.request.id.idiag_sport = remote.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = remote.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    // No cookie is given, so the kernel finds the socket by its addresses and ports alone.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    std::optional<uid_t> owner;
    if (::sendto(diagnostics, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        == ssize_t(sizeof message)) {
        alignas(nlmsghdr) char answer[8192];
        const ssize_t received = ::recv(diagnostics, answer, sizeof answer, 0);
        if (received > 0) {
            int left = int(received);
            for (auto* header = reinterpret_cast<nlmsghdr*>(answer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                // An error or done message, or one too short to hold an inet_diag_msg, ends the
                // search with no owner.
                if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY
                    || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    break;
                const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
                // Only the exact socket asked for counts; anything else is not an answer.
                if (found->id.idiag_sport == remote.sin_port && found->id.idiag_dport == local.sin_port
                    && found->id.idiag_src[0] == remote.sin_addr.s_addr
                    && found->id.idiag_dst[0] == local.sin_addr.s_addr)
                    owner = found->idiag_uid;
                // Only the first message is examined, whether or not it matched.
                break;
            }
        }
    }
    ::close(diagnostics);
    return owner;
}

} // namespace AXFixtureBridge
