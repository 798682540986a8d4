#include "serve/BlockCipher.h"

#include "rtl/Exceptions.h"

#include <openssl/evp.h>

#include <cassert>
#include <climits>
#include <memory>

namespace {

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
}

TBlockCipher::~TBlockCipher()
{
    EVP_CIPHER_free(FCipher);
}

void TBlockCipher::Run(std::span<std::uint8_t> blocks, bool encrypt) const
{
    assert(blocks.size() % BlockSize == 0 && blocks.size() <= INT_MAX);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  &EVP_CIPHER_CTX_free);
    int written = 0;
    if (!context ||
        EVP_CipherInit_ex2(context.get(), FCipher, FKey.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1 ||
        EVP_CipherUpdate(context.get(), blocks.data(), &written, blocks.data(),
                         static_cast<int>(blocks.size())) != 1 ||
        written != static_cast<int>(blocks.size()))
        CryptoFailure(encrypt ? "encrypt" : "decrypt");
}
