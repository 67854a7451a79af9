#pragma once
// The message text for each result code a RAR extraction can report.

#include <string>

namespace qb::rar {

// Code the reader raises when the RAR library or one of its functions is missing.
constexpr int kLibraryMissing = 50;

std::string ErrorText(int code);

}  // namespace qb::rar
