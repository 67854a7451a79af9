/*
 * Maps each ResultCode to a fixed English sentence through a constant table, and sorts codes into
 * success-like and failing ones. describeResult takes a plain int, so a caller holding a raw
 * number from outside the enum can still get a text. It scans the table and falls back to a
 * generic text that carries the number. isSuccess accepts the zero code and the two benign codes,
 * and nothing else.
 */
#include "result_codes.h"

#include <array>
#include <utility>

namespace qb::engine {

namespace {
// One table entry: a code paired with a string literal, so the table owns no memory and can be
// constexpr.
struct Row {
    ResultCode code;
    const char* text;
};

// The array's size and element type are deduced from the rows. Row order does not change any
// result, because lookup compares codes. If a code appeared twice, only its first row would ever
// be returned.
constexpr std::array kTable{
    Row{ResultCode::Success, "The operation completed successfully."},
    Row{ResultCode::ArchiveNotFound, "The archive file was not found."},
    Row{ResultCode::ArchiveUnreadable, "The archive file could not be read."},
    Row{ResultCode::NotAZipArchive, "The file is not a ZIP archive."},
    Row{ResultCode::DamagedArchive, "The archive is damaged: its headers are inconsistent."},
    Row{ResultCode::MissingSplitPart, "A part of the split archive is missing."},
    Row{ResultCode::NoArchiveName, "No archive file name was given."},
    Row{ResultCode::DirectoryTooLarge,
        "The archive declares a central directory larger than the file can hold: it was refused."},
    Row{ResultCode::OverlappingEntries,
        "The archive's entries overlap one another (a possible zip bomb): it was refused."},
    Row{ResultCode::PathTooLong, "An entry was refused because its path is longer or deeper than the file system allows."},
    Row{ResultCode::CrcError, "CRC error: the data of an entry is damaged."},
    Row{ResultCode::WrongPassword, "Wrong or missing password."},
    Row{ResultCode::UnsupportedMethod, "An entry uses a compression method that is not supported."},
    Row{ResultCode::UnsupportedEncryption, "An entry uses an encryption method that is not supported."},
    Row{ResultCode::UnsafeEntryName, "An entry was refused because its name points outside the destination folder."},
    Row{ResultCode::SourceFileUnreadable, "A file to add was not found or could not be read."},
    Row{ResultCode::BrokenStream, "The compressed data of an entry is damaged and cannot be decoded."},
    Row{ResultCode::AuthenticationFailed, "Authentication failed: the encrypted data of an entry was changed."},
    Row{ResultCode::TruncatedEntry, "The data of an entry is cut short: it ends before its stated size."},
    Row{ResultCode::CannotCreateOutput, "An output file could not be created."},
    Row{ResultCode::WriteError, "Write error: the disk may be full."},
    Row{ResultCode::InvalidSfxModule, "The self-extractor module is missing or invalid."},
    Row{ResultCode::RepairLostEntries, "The repaired copy was written, but some entries could not be recovered."},
    Row{ResultCode::DiskFull, "Extraction stopped because the disk is (almost) full."},
    Row{ResultCode::FilesSkipped, "Some files were skipped."},
    Row{ResultCode::NothingToDo, "Nothing to do."},
    Row{ResultCode::Aborted, "The operation was aborted by the user."},
    Row{ResultCode::Busy, "Another operation is already running."},
    Row{ResultCode::InvalidArgument, "Invalid argument."},
    Row{ResultCode::NotSupported, "This operation is not available in this version."},
    Row{ResultCode::InternalError, "Internal error."},
};
}  // namespace

// Skipped files and nothing-to-do are reported as success alongside Success. Every other value
// fails, including numbers with no enumerator.
bool isSuccess(ResultCode code) {
    return code == ResultCode::Success || code == ResultCode::FilesSkipped || code == ResultCode::NothingToDo;
}

// Compares each row's code as an int, so a number outside the enum finds no row instead of being
// cast to an invalid enumerator.
std::string describeResult(int code) {
    for (const Row& row : kTable)
        if (static_cast<int>(row.code) == code)
            return row.text;
    // For example, 508 has no row and yields "Unknown error 508.".
    return "Unknown error " + std::to_string(code) + ".";
}

}  // namespace qb::engine
