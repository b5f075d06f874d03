#pragma once
// The printers' character tables a job can select, as Unicode.

#include <cstdint>

namespace orvel::render {

enum class CharacterTable : uint8_t { Pc437, Pc850, Pc852, Iso8859_2, Windows1250, Iso8859_1 };

// The character a byte of text prints under a table (bytes below 0x80 are ASCII).
char32_t ToUnicode(CharacterTable table, uint8_t byte);
const char* TableName(CharacterTable table);

}  // namespace orvel::render
