#pragma once
// How often a piece of text stands in a log, a listing or a byte stream.

#include <cstddef>
#include <string>

namespace kro_test {

// Occurrences of `piece` in `text`, each counted from the end of the last.
inline size_t count_of(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

} // namespace kro_test
