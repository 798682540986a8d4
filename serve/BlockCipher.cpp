#include "serve/BlockCipher.h"

#include "rtl/Exceptions.h"

#include <openssl/evp.h>

#include <atomic>
#include <cassert>
#include <climits>
#include <memory>

namespace {

std::atomic<std::uint64_t> NextCipherId{1};

using TContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// A context keyed for one cipher and one direction, kept by each thread from call to call: keying
// a new one for every page cost a tagged page about a tenth of its time (BM_MazePage/tagged:5).
// Whole blocks without padding leave nothing in it between calls.
struct TKeyedContext {
    std::uint64_t CipherId = 0;
    TContext Context{nullptr, &EVP_CIPHER_CTX_free};
};

[[noreturn]] void CryptoFailure(const char* what)
{
    throw Exception(std::string("libcrypto failed to ") + what);
}

} // namespace

TBlockCipher::TBlockCipher(std::span<const std::uint8_t, 32> key)
{
    std::copy(key.begin(), key.end(), FKey.begin());
    FCipher = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    if (FCipher == nullptr)
        CryptoFailure("find AES-256");
    FId = NextCipherId.fetch_add(1, std::memory_order_relaxed);
}

TBlockCipher::~TBlockCipher()
{
    EVP_CIPHER_free(FCipher);
}

void TBlockCipher::Run(std::span<std::uint8_t> blocks, bool encrypt) const
{
    assert(blocks.size() % BlockSize == 0 && blocks.size() <= INT_MAX);
    thread_local TKeyedContext kept[2];
    TKeyedContext& keyed = kept[encrypt ? 1 : 0];
    if (keyed.CipherId != FId) {
        keyed.CipherId = 0;
        if (!keyed.Context)
            keyed.Context.reset(EVP_CIPHER_CTX_new());
        if (!keyed.Context ||
            EVP_CipherInit_ex2(keyed.Context.get(), FCipher, FKey.data(), nullptr, encrypt ? 1 : 0,
                               nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(keyed.Context.get(), 0) != 1)
            CryptoFailure(encrypt ? "encrypt" : "decrypt");
        keyed.CipherId = FId;
    }
    int written = 0;
    if (EVP_CipherUpdate(keyed.Context.get(), blocks.data(), &written, blocks.data(),
                         static_cast<int>(blocks.size())) != 1 ||
        written != static_cast<int>(blocks.size()))
        CryptoFailure(encrypt ? "encrypt" : "decrypt");
}
