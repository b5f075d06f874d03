#pragma once
// Finding the bytes that end lines in large stretches of a file, sixteen
// bytes compared at a time in one pass. The C library's memchr looks for one
// byte only, and on some systems (Wine's) reads a byte at a time: indexing
// a file of gigabytes would take several times longer there.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvel {

// The offset of the first CR, LF or form feed at or after from; the size of
// bytes when there is none.
std::size_t FindLineBreak(std::string_view bytes, std::size_t from);
// The same for LF alone.
std::size_t FindLineFeed(std::string_view bytes, std::size_t from);
// The bytes 0x80 to 0xBF of bytes[from, to) that go on a character in
// UTF-8: those right after a byte of 0xC0 or more, two after one of 0xE0
// or more, or three after one of 0xF0 or more. Any
// other byte shows as a character of its own, a stray 0x80-0xBF as U+FFFD.
// A few bytes that go on no character may be counted (after a lead byte
// whose character is cut short), never one that goes on a character. before
// holds the three bytes before bytes[0], the nearest in its low byte.
std::size_t CountUtf8Continuations(std::string_view bytes, std::size_t from, std::size_t to, std::uint32_t before);

}  // namespace orvel
