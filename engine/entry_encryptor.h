#pragma once
// Encrypting one entry as it is written: what the headers must say (method,
// flags, the AES extra field), the bytes that go before the data (ZipCrypto's
// 12-byte header, or the AES salt and password verifier), the data itself,
// and what follows it (the AES authentication code). The ciphers come from
// engine/crypto. One object per entry, one thread at a time.

#include "zip_engine.h"
#include "zip_writer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qb::engine {

class EntryEncryptor {
public:
    virtual ~EntryEncryptor() = default;
    // Sets the encrypted flag, and for AES the method 99 and version needed
    // (remembering the real method for the extra field). Call once, before extraField().
    virtual void adjustRecord(EntryRecord& record) = 0;
    // The extra field both headers carry (empty for ZipCrypto).
    virtual std::string extraField() const = 0;
    // Bytes before the data. checkByte: ZipCrypto's check value (ignored by AES).
    virtual std::string header(std::uint8_t checkByte) = 0;
    // Encrypts in place; call in data order.
    virtual void encrypt(std::uint8_t* data, std::size_t size) = 0;
    // Bytes after the data.
    virtual std::string trailer() = 0;
    // Length of header() plus trailer().
    virtual std::size_t overhead() const = 0;
};

// nullptr when the cipher cannot be set up (a libcrypto failure).
std::unique_ptr<EntryEncryptor> makeEntryEncryptor(EncryptionMethod method, std::string_view password);

}  // namespace qb::engine
