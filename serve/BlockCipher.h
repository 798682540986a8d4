#pragma once

#include <array>
#include <cstdint>
#include <span>

struct evp_cipher_st;

// AES-256 on whole 16-byte blocks, each alone, by libcrypto: a tag is one block, so no chaining
// or padding is wanted. Safe to use from many threads at once.
class TBlockCipher {
public:
    static constexpr std::size_t BlockSize = 16;

    explicit TBlockCipher(std::span<const std::uint8_t, 32> key);
    ~TBlockCipher();

    TBlockCipher(const TBlockCipher&) = delete;
    TBlockCipher& operator=(const TBlockCipher&) = delete;

    // In place; the size is a multiple of BlockSize.
    void Encrypt(std::span<std::uint8_t> blocks) const { Run(blocks, true); }
    void Decrypt(std::span<std::uint8_t> blocks) const { Run(blocks, false); }

private:
    void Run(std::span<std::uint8_t> blocks, bool encrypt) const;

    evp_cipher_st* FCipher = nullptr;
    std::array<std::uint8_t, 32> FKey{};
    // Tells this cipher's keyed contexts, which each thread keeps, from another's that may later
    // stand at the same address.
    std::uint64_t FId = 0;
};
