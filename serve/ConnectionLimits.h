#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// How many connections are open, in all and for each client, against the server's limits, so that
// no client, and no crowd of them, can take more than the server can hold.
class TConnectionLimits {
public:
    TConnectionLimits(int maxConnections, int maxPerClient);

    // A connection's place, given back when it ends.
    class TTicket {
    public:
        TTicket(TConnectionLimits& limits, std::string client) : FLimits(&limits), FClient(std::move(client))
        {
        }
        TTicket(TTicket&& other) noexcept
            : FLimits(std::exchange(other.FLimits, nullptr)), FClient(std::move(other.FClient))
        {
        }
        TTicket& operator=(TTicket&& other) noexcept
        {
            TTicket(std::move(other)).Swap(*this);
            return *this;
        }
        ~TTicket();

    private:
        void Swap(TTicket& other) noexcept
        {
            std::swap(FLimits, other.FLimits);
            FClient.swap(other.FClient);
        }

        TConnectionLimits* FLimits;
        std::string FClient;
    };

    // A place for a new connection from client, or none when it would pass either limit. An empty
    // client (a trusted proxy, whose connections carry many visitors) counts in all only.
    std::optional<TTicket> Admit(const std::string& client);

    int Open() const;

private:
    void Release(const std::string& client);

    const int FMaxConnections;
    const int FMaxPerClient;
    mutable std::mutex FMutex;
    int FOpen = 0;
    std::unordered_map<std::string, int> FPerClient;
};
