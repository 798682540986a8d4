#pragma once

#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

using TDigest = std::array<std::uint8_t, 32>;

// HMAC-SHA256 under a key fixed at its making. The inner and outer SHA-256 states after the
// padded key are made once; each hash copies them and finishes with libcrypto's SHA-256, which
// spares a MAC context's copy, its locks and its frees on every page (BM_MazePage). Safe to use
// from many threads at once: the states are only read.
class TKeyedHash {
public:
    explicit TKeyedHash(std::span<const std::uint8_t> key);

    // The hash of the texts one after the other.
    TDigest Of(std::string_view first, std::string_view second = {}) const;

private:
    SHA256_CTX FInner{};
    SHA256_CTX FOuter{};
};
