#pragma once
// Finding the bytes that end lines in large stretches of a file, sixteen
// bytes compared at a time in one pass. The C library's memchr looks for one
// byte only, and on some systems (Wine's) reads a byte at a time: indexing
// a file of gigabytes would take several times longer there.

#include <cstddef>
#include <string_view>

namespace orvel {

// The offset of the first CR, LF or form feed at or after from; the size of
// bytes when there is none.
std::size_t FindLineBreak(std::string_view bytes, std::size_t from);
// The same for LF alone.
std::size_t FindLineFeed(std::string_view bytes, std::size_t from);
// The bytes 0x80 to 0xBF: in UTF-8 they go on a character, all others begin
// one.
std::size_t CountUtf8Continuations(std::string_view bytes);

}  // namespace orvel
