/*
 * Builds the object that encrypts one entry while it is written, either with ZipCrypto or with
 * WinZip AES at 256 bits. makeEntryEncryptor chooses the cipher; the writer then calls
 * adjustRecord, extraField, header, encrypt for each piece of data in order, and trailer last. For
 * AES, adjustRecord stores the real compression method so that extraField can still name it, and
 * the authentication code from trailer covers every byte encrypted before it.
 */
#include "entry_encryptor.h"

#include "crypto/winzip_aes.h"
#include "crypto/zip_crypto.h"
#include "zip_format.h"

#include <algorithm>
#include <vector>

namespace qb::engine {

namespace {

// The key size passed to the cipher; it also sets the salt length, and it goes with the strength
// code 3 written into the extra field.
constexpr int kAesBits = 256;
constexpr std::uint8_t kAesStrength256 = 3;
constexpr std::uint16_t kAesVendorVersion2 = 2;  // AE-2: no CRC stored, the authentication code protects the data

class ZipCryptoEncryptor final : public EntryEncryptor {
public:
    explicit ZipCryptoEncryptor(std::string_view password) : m_cipher(password) {}
    void adjustRecord(EntryRecord& record) override { record.flags |= zip::kFlagEncrypted; }
    std::string extraField() const override { return {}; }
    std::string header(std::uint8_t checkByte) override {
        auto bytes = m_cipher.makeHeader(checkByte);
        return std::string(bytes.begin(), bytes.end());
    }
    void encrypt(std::uint8_t* data, std::size_t size) override { m_cipher.encrypt(data, size); }
    std::string trailer() override { return {}; }
    // The trailer is empty, so only the header counts as overhead.
    std::size_t overhead() const override { return crypto::ZipCryptoCipher::kHeaderSize; }

private:
    crypto::ZipCryptoCipher m_cipher;
};

class AesEncryptor final : public EntryEncryptor {
public:
    bool init(std::string_view password) {
        // The salt length depends on the key size; initForEncryption fills the salt and the
        // verifier, and a false result makes makeEntryEncryptor return nullptr.
        m_salt.resize(crypto::WinZipAes::saltSize(kAesBits));
        return m_aes.initForEncryption(password, kAesBits, m_salt.data(), m_verifier);
    }
    void adjustRecord(EntryRecord& record) override {
        // The real method is kept before it is overwritten, because extraField() writes it into
        // the AES field; this is why adjustRecord must run first.
        m_method = record.method;
        record.method = zip::kMethodAes;
        record.flags |= zip::kFlagEncrypted;
        // The version needed is raised to at least 51 and is never lowered.
        record.versionNeeded = std::max<std::uint16_t>(record.versionNeeded, 51);
        // AE-2 stores no CRC, so the header field is written as zero.
        record.crc = 0;
    }
    std::string extraField() const override {
        std::string out;
        zip::put16(out, zip::kExtraAes);
        // The data length 7 counts vendor version (2) + "AE" (2) + strength (1) + real method (2).
        zip::put16(out, 7);
        zip::put16(out, kAesVendorVersion2);
        out += "AE";
        out += static_cast<char>(kAesStrength256);
        zip::put16(out, m_method);
        return out;
    }
    std::string header(std::uint8_t) override {
        std::string out(m_salt.begin(), m_salt.end());
        out.append(reinterpret_cast<const char*>(m_verifier), sizeof m_verifier);
        return out;
    }
    void encrypt(std::uint8_t* data, std::size_t size) override {
        if (size > 0)
            m_aes.encrypt(data, size);
    }
    std::string trailer() override {
        // The code covers only the data encrypted so far, so trailer() must come after the last
        // encrypt().
        auto code = m_aes.authCode();
        return std::string(code.begin(), code.end());
    }
    std::size_t overhead() const override {
        // This equals header() plus trailer(): salt, then verifier, then authentication code.
        return m_salt.size() + crypto::WinZipAes::kVerifierSize + crypto::WinZipAes::kAuthCodeSize;
    }

private:
    crypto::WinZipAes m_aes;
    std::vector<std::uint8_t> m_salt;
    std::uint8_t m_verifier[crypto::WinZipAes::kVerifierSize] = {};
    std::uint16_t m_method = 0;
};

}  // namespace

std::unique_ptr<EntryEncryptor> makeEntryEncryptor(EncryptionMethod method, std::string_view password) {
    // Only ZipCrypto is tested here; every other method gets AES.
    if (method == EncryptionMethod::ZipCrypto)
        return std::make_unique<ZipCryptoEncryptor>(password);
    auto aes = std::make_unique<AesEncryptor>();
    if (!aes->init(password))
        return nullptr;
    return aes;
}

}  // namespace qb::engine
