/*
 * Serialises an SfxConfig into kind/index/length records followed by a trailer holding a length
 * and a magic, and parses that layout back. It also builds and checks salted PBKDF2 password
 * checks with libcrypto. encodeSfxConfig writes the strings, then the messages, then the folder
 * and the password check. decodeSfxConfig works back from the trailer, so the block is found at
 * the end of whatever bytes precede it.
 */
#include "sfx_config.h"

#include "zip_format.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace qb::engine {

namespace {

using zip::put32;

constexpr std::uint8_t kKindString = 1;
constexpr std::uint8_t kKindMessage = 2;
constexpr std::uint8_t kKindFolder = 3;
constexpr std::uint8_t kKindPassword = 4;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHashSize = 32;
constexpr int kRounds = 100000;

// Each record is a 9-byte header plus the text: a 5-byte text takes 14 bytes.
void record(std::string& out, std::uint8_t kind, std::uint32_t index, std::string_view text) {
    out += static_cast<char>(kind);
    put32(out, index);
    put32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// True only when libcrypto reports 1; on success hash holds kHashSize bytes.
bool derive(std::string_view password, const unsigned char* salt, unsigned char* hash) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(kSaltSize),
                             kRounds, EVP_sha256(), static_cast<int>(kHashSize), hash) == 1;
}

}  // namespace

std::string encodeSfxConfig(const SfxConfig& config) {
    std::string out;
    for (const auto& [index, text] : config.strings)
        record(out, kKindString, static_cast<std::uint32_t>(index), text);
    for (const auto& [index, text] : config.messages)
        record(out, kKindMessage, static_cast<std::uint32_t>(index), text);
    if (!config.defaultFolder.empty())
        record(out, kKindFolder, 0, config.defaultFolder);
    if (!config.passwordCheck.empty())
        record(out, kKindPassword, 0, config.passwordCheck);
    // The length counts only the records, not this field or the magic. Empty fields are skipped
    // above, so an empty config encodes to just the 12-byte trailer.
    put32(out, static_cast<std::uint32_t>(out.size()));
    out += kSfxConfigMagic;
    return out;
}

bool decodeSfxConfig(std::string_view bytes, SfxConfig& out) {
    out = SfxConfig{};
    // Checks the magic at the very end before reading the length, so bytes without a block are
    // refused before any parsing.
    if (bytes.size() < kSfxConfigTrailerSize || bytes.substr(bytes.size() - kSfxConfigMagic.size()) != kSfxConfigMagic)
        return false;
    const auto* trailer = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - kSfxConfigTrailerSize);
    const std::uint64_t length = zip::le32(trailer);
    // Compares against the bytes before the trailer, so a corrupt length cannot reach before the
    // start of bytes.
    if (length > bytes.size() - kSfxConfigTrailerSize)
        return false;
    std::string_view records = bytes.substr(bytes.size() - kSfxConfigTrailerSize - length, length);
    while (!records.empty()) {
        // A leftover fragment shorter than a record header makes the whole block invalid. out then
        // still holds the records decoded before it.
        if (records.size() < 9)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(records.data());
        const std::uint8_t kind = p[0];
        const int index = static_cast<int>(zip::le32(p + 1));
        const std::size_t size = zip::le32(p + 5);
        // Compares against what remains after the 9-byte header; records holds at least 9 bytes
        // here, so the subtraction cannot underflow.
        if (size > records.size() - 9)
            return false;
        std::string text(records.substr(9, size));
        records.remove_prefix(9 + size);
        switch (kind) {
        // A repeated index overwrites the earlier text, so the last record with that index wins.
        case kKindString: out.strings[index] = std::move(text); break;
        case kKindMessage: out.messages[index] = std::move(text); break;
        case kKindFolder: out.defaultFolder = std::move(text); break;
        case kKindPassword: out.passwordCheck = std::move(text); break;
        default: break;  // a kind from a newer writer: ignored
        }
    }
    return true;
}

std::string makePasswordCheck(std::string_view password) {
    // The stored check is the 16-byte salt followed by the 32-byte hash, the exact length
    // passwordMatches requires.
    unsigned char buffer[kSaltSize + kHashSize];
    if (RAND_bytes(buffer, static_cast<int>(kSaltSize)) != 1 || !derive(password, buffer, buffer + kSaltSize))
        return {};
    return std::string(reinterpret_cast<const char*>(buffer), sizeof buffer);
}

bool passwordMatches(std::string_view password, std::string_view check) {
    if (check.size() != kSaltSize + kHashSize)
        return false;
    unsigned char hash[kHashSize];
    const auto* salt = reinterpret_cast<const unsigned char*>(check.data());
    if (!derive(password, salt, hash))
        return false;
    // CRYPTO_memcmp takes the same time however many leading bytes match.
    return CRYPTO_memcmp(hash, check.data() + kSaltSize, kHashSize) == 0;
}

}  // namespace qb::engine
