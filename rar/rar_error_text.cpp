#include "rar/rar_error_text.h"

namespace qb::rar {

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
    case kLibraryMissing: return "UNRAR.dll not found";
    default: return "Unknown error";
    }
}

}  // namespace qb::rar
