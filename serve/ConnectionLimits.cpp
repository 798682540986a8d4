/*
 * Counts open connections, in all and for each client, under one mutex. Admit gives a ticket whose
 * destructor calls Release, so a connection stays counted while its ticket lives. A moved-from
 * ticket holds no limits and releases nothing.
 */
#include "serve/ConnectionLimits.h"

#include <cassert>

TConnectionLimits::TConnectionLimits(int maxConnections, int maxPerClient)
    : FMaxConnections(maxConnections), FMaxPerClient(maxPerClient)
{
}

TConnectionLimits::TTicket::~TTicket()
{
    if (FLimits)
        FLimits->Release(FClient);
}

std::optional<TConnectionLimits::TTicket> TConnectionLimits::Admit(const std::string& client)
{
    const std::lock_guard lock(FMutex);
    if (FOpen >= FMaxConnections)
        return std::nullopt;
    if (!client.empty()) {
        int& count = FPerClient[client];
        if (count >= FMaxPerClient) {
            // operator[] has just inserted a zero count; with a per-client limit of zero or less,
            // erasing it leaves no entry for refused clients.
            if (count == 0)
                FPerClient.erase(client);
            return std::nullopt;
        }
        ++count;
    }
    ++FOpen;
    return TTicket(*this, client);
}

void TConnectionLimits::Release(const std::string& client)
{
    const std::lock_guard lock(FMutex);
    assert(FOpen > 0);
    --FOpen;
    if (client.empty())
        return;
    const auto it = FPerClient.find(client);
    assert(it != FPerClient.end() && it->second > 0);
    if (--it->second == 0)
        FPerClient.erase(it);
}

int TConnectionLimits::Open() const
{
    const std::lock_guard lock(FMutex);
    return FOpen;
}
