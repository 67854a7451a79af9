#pragma once
// EntryDataReader: the plain bytes of one archive entry, streamed.
//
// open() checks the entry's local header, finds where its data starts,
// settles decryption (asking a PasswordSource again while a password does not
// fit) and sets up the decoder for its method. read() then hands out plain
// bytes in bounded pieces while it keeps the CRC; when the data ends it checks
// the size, the CRC (not for WinZip AE-2, which stores none) and the AES
// authentication code. Sizes come from the central directory, so entries
// written with a data descriptor read like any other.
//
// One thread at a time; the source must outlive the reader.

#include "byte_source.h"
#include "central_entry.h"
#include "codecs/decoder.h"
#include "result_codes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qb::engine::crypto {
class WinZipAes;
}

namespace qb::engine {

class PasswordSource {
public:
    virtual ~PasswordSource() = default;
    // The password to try first.
    virtual const std::string& password() const = 0;
    // The current password does not fit entryName. True when another one is to
    // be tried (password() then returns it); false to give up on the entry.
    virtual bool retry(const std::string& entryName) = 0;
};

// Where an entry's data lies, from its local header.
struct LocalHeaderInfo {
    std::uint64_t headerPosition = 0;
    std::uint64_t dataPosition = 0;   // first byte after the local header's name and extra field
    std::uint16_t flags = 0;
    std::uint16_t dosTime = 0;
};

// Reads and checks the local header of entry. Success; DamagedArchive (with
// detail) when it is missing; TruncatedEntry when its data would run past the
// end of the archive; or the source's error.
ResultCode readLocalHeader(ByteSource& source, const CentralEntry& entry, LocalHeaderInfo& out, std::string& detail);

class EntryDataReader {
public:
    // Entries up to this size (plain and packed) may be decoded in one piece.
    static constexpr std::uint64_t kWholeEntryCap = 2 << 20;

    // abort, when given, is polled between reads: an abort ends read() with Aborted.
    EntryDataReader(ByteSource& source, const std::atomic<bool>* abort = nullptr);
    ~EntryDataReader();
    EntryDataReader(const EntryDataReader&) = delete;
    EntryDataReader& operator=(const EntryDataReader&) = delete;

    // Success; UnsupportedMethod; UnsupportedEncryption; WrongPassword (no
    // password fitted and the PasswordSource gave up, or there is none);
    // DamagedArchive (no local header); TruncatedEntry (the file ends inside
    // the entry, or the encrypted data is too short for its header); Aborted;
    // the source's errors. detail() tells more and names the entry.
    ResultCode open(const CentralEntry& entry, PasswordSource* passwords);

    // Up to cap plain bytes; produced == 0 with Success once all data was read
    // and checked. On damage, with detail() naming the entry:
    //   BrokenStream          the compressed data cannot be decoded
    //   TruncatedEntry        the data ends before its stated size (also a
    //                         compressed stream that stops before its end)
    //   AuthenticationFailed  a WinZip AES entry's authentication code does not
    //                         match (checked first: a changed entry says so
    //                         rather than how its garbage failed to decode)
    //   CrcError              a clean decode whose CRC-32 differs, or data
    //                         longer than its stated size
    ResultCode read(std::uint8_t* out, std::size_t cap, std::size_t& produced);

    // Frees the buffers the calling thread keeps for small entries; for the
    // end of an operation, on the thread that called it.
    static void releaseThreadBuffers();

    // Compressed bytes consumed so far (for progress).
    std::uint64_t compressedBytesRead() const;
    const std::string& detail() const { return m_detail; }

private:
    class OffsetMemorySource;
    class RawInput;
    class MemoryInput;
    template <class Cipher>
    class DecryptingInput;
    using AesInput = DecryptingInput<crypto::WinZipAes>;
    ResultCode finish();
    ResultCode inflateWhole();
    ResultCode checkAuthentication();
    // Ends the read with a decoder's or input's error: damage gets its code
    // and a detail naming the entry; other errors pass unchanged.
    ResultCode damaged(ResultCode rc);

    static constexpr std::size_t kPrefetchSize = 16 * 1024;
    ByteSource& m_source;
    ByteSource* m_dataSource = nullptr;   // m_source, or m_prefetchSource for a small entry
    std::vector<std::uint8_t> m_prefetch;
    std::unique_ptr<ByteSource> m_prefetchSource;
    const std::atomic<bool>* m_abort;
    std::unique_ptr<RawInput> m_raw;
    std::unique_ptr<codecs::InputStream> m_decrypted;
    std::unique_ptr<MemoryInput> m_memoryInput;  // a small deflate entry libdeflate refused
    std::unique_ptr<codecs::Decoder> m_decoder;
    // Small deflate entries are inflated in one go by libdeflate, which is
    // much faster than streaming; m_whole then holds the plain bytes.
    // The buffers are kept per thread and reused, so small entries cost no
    // allocation (at most 2 x kWholeEntryCap per thread).
    bool m_wholeDeflate = false;
    std::uint8_t* m_whole = nullptr;
    std::size_t m_wholeSize = 0;
    std::size_t m_wholePos = 0;
    AesInput* m_aes = nullptr;
    std::uint64_t m_expectedSize = 0;
    std::uint32_t m_expectedCrc = 0;
    bool m_checkCrc = true;
    std::uint64_t m_produced = 0;
    std::uint32_t m_crc = 0;
    bool m_finished = false;
    std::string m_name;
    std::string m_detail;
};

}  // namespace qb::engine
