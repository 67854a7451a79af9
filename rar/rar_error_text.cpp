/*
 * Turns a RAR extraction result code into the message shown to the user, one fixed English text
 * per known code.
 */
#include "rar/rar_error_text.h"

namespace qb::rar {

// Codes other than the listed ones, zero and negative values included, give the same "Unknown
// error" text as code 21.
std::string ErrorText(int code) {
    switch (code) {
    case 10: return "End of archive";
    case 11: return "Not enough memory to initialize data structures";
    case 12: return "CRC error, data damaged";
    case 13: return "File is not valid RAR archive";
    case 14: return "Unknown comment format";
    case 15: return "File open error";
    case 16: return "File create error";
    case 17: return "File close error";
    case 18: return "Read error";
    case 19: return "Write error";
    case 20: return "Buffer is too small for comment";
    case 21: return "Unknown error";
    case 22: return "The file is encrypted and needs a password, which this program cannot use: it was skipped.";
    case 23: return "A file that this entry links or refers to could not be found: it was skipped.";
    case 24: return "The password is wrong: the file was skipped.";
    case 25: return "The file needs a larger dictionary (more memory to unpack) than is allowed: it was skipped.";
    case kLibraryMissing: return "UNRAR.dll not found";
    default: return "Unknown error";
    }
}

}  // namespace qb::rar
