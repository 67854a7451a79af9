// ZipCrypto and WinZip AES in both directions; what we encrypt must be read
// by the peer tools, and what they encrypt by us (the interop table).

#include "extract_support.h"
#include "test_support.h"
#include "zip_builder.h"

#include "engine/crypto/winzip_aes.h"
#include "engine/crypto/zip_crypto.h"
#include "engine/zip_engine.h"

#include <gtest/gtest.h>

namespace qb::engine::test {
namespace {

using crypto::WinZipAes;
using crypto::ZipCryptoCipher;

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }
std::string textOf(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// An entry encrypted with ZipCrypto by our cipher (stored data).
std::string zipCryptoEntryData(const std::string& password, const std::string& plain, std::uint32_t crc) {
    ZipCryptoCipher cipher(password);
    // makeHeader takes the top byte of the CRC, the same byte that checkHeader compares when
    // reading the entry back.
    auto header = cipher.makeHeader(static_cast<std::uint8_t>(crc >> 24));
    std::vector<std::uint8_t> body = bytesOf(plain);
    // The same cipher object encrypts the body after making the header, because ZipCrypto keys
    // change with every byte; a reader must likewise call checkHeader before decrypt.
    cipher.encrypt(body.data(), body.size());
    return std::string(header.begin(), header.end()) + textOf(body);
}

// An entry encrypted with WinZip AES by our code (stored data).
std::string aesEntryData(const std::string& password, int bits, const std::string& plain) {
    WinZipAes aes;
    std::uint8_t salt[16];
    std::uint8_t verifier[WinZipAes::kVerifierSize];
    // Only the first saltSize(bits) bytes of the 16-byte salt buffer are filled and used: 8, 12 or
    // 16 bytes for 128, 192 or 256 bits.
    EXPECT_TRUE(aes.initForEncryption(password, bits, salt, verifier));
    std::vector<std::uint8_t> body = bytesOf(plain);
    aes.encrypt(body.data(), body.size());
    auto code = aes.authCode();
    // Entry layout: salt, then the verifier, then the encrypted body, then the authentication
    // code, which is taken after the whole body is encrypted.
    return std::string(reinterpret_cast<char*>(salt), WinZipAes::saltSize(bits)) +
           std::string(reinterpret_cast<char*>(verifier), sizeof verifier) + textOf(body) +
           std::string(code.begin(), code.end());
}

TEST(ZipCrypto, RoundTripAndWrongPassword) {
    const std::string plain = randomBytes(5000, 3);
    const std::uint32_t crc = crcOf(plain);
    const std::string data = zipCryptoEntryData("secret", plain, crc);
    // Stored data grows only by the 12-byte header; the body stays the same length.
    ASSERT_EQ(data.size(), plain.size() + ZipCryptoCipher::kHeaderSize);

    std::vector<std::uint8_t> bytes = bytesOf(data);
    ZipCryptoCipher right("secret");
    EXPECT_TRUE(right.checkHeader(bytes.data(), static_cast<std::uint8_t>(crc >> 24)));
    // The body is decrypted past the 12 header bytes, after checkHeader has moved the keys over
    // the header.
    right.decrypt(bytes.data() + 12, bytes.size() - 12);
    EXPECT_EQ(std::string(bytes.begin() + 12, bytes.end()), plain);

    bytes = bytesOf(data);
    ZipCryptoCipher wrong("Secret");
    // The check byte 0 and the result are ignored; the call only moves the keys over the header as
    // a reader would, so the mismatch below comes from the password alone ("Secret" differs only
    // in case).
    wrong.checkHeader(bytes.data(), 0);
    wrong.decrypt(bytes.data() + 12, bytes.size() - 12);
    EXPECT_NE(std::string(bytes.begin() + 12, bytes.end()), plain);
}

TEST(WinZipAes, RoundTripForEachStrengthAndTamperedData) {
    for (int bits : {128, 192, 256}) {
        const std::string plain = randomBytes(10000, static_cast<std::uint32_t>(bits));
        const std::string data = aesEntryData("pässword", bits, plain);
        const std::size_t salt = WinZipAes::saltSize(bits);
        // bits / 16 gives 8, 12 and 16; bodyAt = salt + 2 relies on a 2-byte verifier.
        ASSERT_EQ(salt, static_cast<std::size_t>(bits / 16));
        std::vector<std::uint8_t> bytes = bytesOf(data);
        const std::size_t bodyAt = salt + 2, bodySize = plain.size();

        WinZipAes wrong;
        // Without the umlaut, the verifier derived from the password does not match, so init must
        // fail before any data is touched.
        EXPECT_FALSE(wrong.initForDecryption("password", bits, bytes.data(), bytes.data() + salt)) << bits;

        WinZipAes right;
        ASSERT_TRUE(right.initForDecryption("pässword", bits, bytes.data(), bytes.data() + salt)) << bits;
        // Decrypting in odd pieces gives the same as one go.
        for (std::size_t at = 0; at < bodySize; at += 777)
            right.decrypt(bytes.data() + bodyAt + at, std::min<std::size_t>(777, bodySize - at));
        EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(bodyAt), bytes.begin() + static_cast<long>(bodyAt + bodySize)), plain);
        auto code = right.authCode();
        EXPECT_EQ(std::string(code.begin(), code.end()), data.substr(bodyAt + bodySize)) << bits;

        bytes = bytesOf(data);
        // One bit of ciphertext at body offset 100 is flipped; the salt and verifier are
        // untouched, so init still succeeds and only the authentication code can show the change.
        bytes[bodyAt + 100] ^= 1;
        WinZipAes tampered;
        ASSERT_TRUE(tampered.initForDecryption("pässword", bits, bytes.data(), bytes.data() + salt));
        tampered.decrypt(bytes.data() + bodyAt, bodySize);
        code = tampered.authCode();
        EXPECT_NE(std::string(code.begin(), code.end()), data.substr(bodyAt + bodySize)) << bits;
    }
}

TEST(Crypto, PeersReadWhatWeEncrypt) {
    TempDir dir;
    const std::string plain = "what we encrypt, the peers must read\n";
    std::vector<TestEntry> entries;
    TestEntry zc;
    zc.name = "zipcrypto.txt";
    zc.data = zipCryptoEntryData("pw", plain, crcOf(plain));
    // Flag bit 0 marks the entry as encrypted.
    zc.flags = 1;
    zc.crc = crcOf(plain);
    zc.size = plain.size();
    entries.push_back(zc);
    for (std::uint8_t strength : {1, 3}) {
        TestEntry aes;
        aes.name = "aes" + std::to_string(strength) + ".txt";
        // Strength 1 gives 64 + 64 = 128 bits and strength 3 gives 256 bits.
        aes.data = aesEntryData("pw", 64 + 64 * strength, plain);
        aes.flags = 1;
        // Method 99 marks WinZip AES; the real method, 0 (stored), travels in the extra field
        // built below.
        aes.method = 99;
        aes.crc = 0;  // AE-2
        aes.size = plain.size();
        aes.centralExtra = aesExtra(strength, 0);
        entries.push_back(aes);
    }
    const std::string archive = dir.file("ours.zip");
    writeFile(archive, buildZip(entries));

    ZipEngine engine;
    engine.ZipFilename = archive;
    engine.EncryptionPassword = "pw";
    // Our own reader must first accept all three entries with the password; lastResultDetail
    // explains any failure.
    EXPECT_EQ(engine.TestArchive(true), 0) << engine.lastResultDetail();
    if (peerTool("7zz")) {
        RunResult r = run({"7zz", "t", "-ppw", archive});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
    if (peerTool("unzip")) {
        // Only zipcrypto.txt is named, so unzip tests the ZipCrypto entry and the AES entries are
        // left to 7zz.
        RunResult r = run({"unzip", "-t", "-P", "pw", archive, "zipcrypto.txt"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    }
}

}  // namespace
}  // namespace qb::engine::test
