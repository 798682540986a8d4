#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

struct evp_mac_ctx_st;

using TDigest = std::array<std::uint8_t, 32>;

// HMAC-SHA256 under a key fixed at its making, by libcrypto. Safe to use from many threads at
// once: each hash works on a copy of the keyed state, which spares hashing the key every time.
class TKeyedHash {
public:
    explicit TKeyedHash(std::span<const std::uint8_t> key);
    ~TKeyedHash();

    TKeyedHash(const TKeyedHash&) = delete;
    TKeyedHash& operator=(const TKeyedHash&) = delete;

    // The hash of the texts one after the other.
    TDigest Of(std::string_view first, std::string_view second = {}) const;

private:
    evp_mac_ctx_st* FKeyed = nullptr;
};
