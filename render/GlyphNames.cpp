/*
 * Turns a code point into a PostScript glyph name by trying four sources in order: two tables
 * indexed by the code, a list searched for it, and last a name built from its hexadecimal digits.
 * In the two tables an entry's place is its meaning, so adding or dropping one shifts every name
 * after it. The list carries its codes with it and depends on no order. No state is kept between
 * calls.
 */
#include "render/GlyphNames.h"

#include <cstdio>

namespace orvel::render {

namespace {

// Entry i names the character 0x20 + i, with digits and signs spelled out: '0' (0x30) is entry 16,
// "zero".
constexpr const char* kAscii[95] = {"space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore", "grave", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde"};
// Entry i names 0xA0 + i, so é (0xE9) is entry 73, "eacute". The no-break space and the soft
// hyphen take the names "space" and "hyphen" that ASCII uses too, so a name cannot always be
// turned back into its code.
constexpr const char* kLatin1[96] = {"space", "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section", "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron", "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered", "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters", "questiondown", "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla", "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply", "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls", "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla", "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide", "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis"};
// Sixteen bits hold the codes listed below; the comparison in GlyphName widens them to the
// character's 32 bits.
struct Named { char16_t code; const char* name; };
// Codes from U+0100 to U+017E, with gaps: U+0138 and U+0149, for example, have no entry and become
// uni0138 and uni0149. Each code must appear once, as the search stops at its first match.
constexpr Named kLatinExtended[] = {{0x0100, "Amacron"}, {0x0101, "amacron"}, {0x0102, "Abreve"}, {0x0103, "abreve"}, {0x0104, "Aogonek"}, {0x0105, "aogonek"}, {0x0106, "Cacute"}, {0x0107, "cacute"}, {0x0108, "Ccircumflex"}, {0x0109, "ccircumflex"}, {0x010A, "Cdotaccent"}, {0x010B, "cdotaccent"}, {0x010C, "Ccaron"}, {0x010D, "ccaron"}, {0x010E, "Dcaron"}, {0x010F, "dcaron"}, {0x0110, "Dcroat"}, {0x0111, "dcroat"}, {0x0112, "Emacron"}, {0x0113, "emacron"}, {0x0114, "Ebreve"}, {0x0115, "ebreve"}, {0x0116, "Edotaccent"}, {0x0117, "edotaccent"}, {0x0118, "Eogonek"}, {0x0119, "eogonek"}, {0x011A, "Ecaron"}, {0x011B, "ecaron"}, {0x011C, "Gcircumflex"}, {0x011D, "gcircumflex"}, {0x011E, "Gbreve"}, {0x011F, "gbreve"}, {0x0120, "Gdotaccent"}, {0x0121, "gdotaccent"}, {0x0122, "Gcedilla"}, {0x0123, "gcedilla"}, {0x0124, "Hcircumflex"}, {0x0125, "hcircumflex"}, {0x0126, "Hslash"}, {0x0127, "hslash"}, {0x0128, "Itilde"}, {0x0129, "itilde"}, {0x012A, "Imacron"}, {0x012B, "imacron"}, {0x012C, "Ibreve"}, {0x012D, "ibreve"}, {0x012E, "Iogonek"}, {0x012F, "iogonek"}, {0x0130, "Idotaccent"}, {0x0134, "Jcircumflex"}, {0x0135, "jcircumflex"}, {0x0136, "Kcedilla"}, {0x0137, "kcedilla"}, {0x0139, "Lacute"}, {0x013A, "lacute"}, {0x013B, "Lcedilla"}, {0x013C, "lcedilla"}, {0x013D, "Lcaron"}, {0x013E, "lcaron"}, {0x0141, "Lslash"}, {0x0142, "lslash"}, {0x0143, "Nacute"}, {0x0144, "nacute"}, {0x0145, "Ncedilla"}, {0x0146, "ncedilla"}, {0x0147, "Ncaron"}, {0x0148, "ncaron"}, {0x014C, "Omacron"}, {0x014D, "omacron"}, {0x014E, "Obreve"}, {0x014F, "obreve"}, {0x0150, "Ohungarumlaut"}, {0x0151, "ohungarumlaut"}, {0x0154, "Racute"}, {0x0155, "racute"}, {0x0156, "Rcedilla"}, {0x0157, "rcedilla"}, {0x0158, "Rcaron"}, {0x0159, "rcaron"}, {0x015A, "Sacute"}, {0x015B, "sacute"}, {0x015C, "Scircumflex"}, {0x015D, "scircumflex"}, {0x015E, "Scedilla"}, {0x015F, "scedilla"}, {0x0160, "Scaron"}, {0x0161, "scaron"}, {0x0162, "Tcedilla"}, {0x0163, "tcedilla"}, {0x0164, "Tcaron"}, {0x0165, "tcaron"}, {0x0166, "Tslash"}, {0x0167, "tslash"}, {0x0168, "Utilde"}, {0x0169, "utilde"}, {0x016A, "Umacron"}, {0x016B, "umacron"}, {0x016C, "Ubreve"}, {0x016D, "ubreve"}, {0x016E, "Uring"}, {0x016F, "uring"}, {0x0170, "Uhungarumlaut"}, {0x0171, "uhungarumlaut"}, {0x0172, "Uogonek"}, {0x0173, "uogonek"}, {0x0174, "Wcircumflex"}, {0x0175, "wcircumflex"}, {0x0176, "Ycircumflex"}, {0x0177, "ycircumflex"}, {0x0178, "Ydieresis"}, {0x0179, "Zacute"}, {0x017A, "zacute"}, {0x017B, "Zdotaccent"}, {0x017C, "zdotaccent"}, {0x017D, "Zcaron"}, {0x017E, "zcaron"}};

}  // namespace

std::string GlyphName(char32_t character) {
  // Both ends of the range are included to match the 95 entries: 0x7E gives index 94, the last.
  if (character >= 0x20 && character <= 0x7E) return kAscii[character - 0x20];
  // Codes 0x7F to 0x9F lie between the two tables and fall through to the form with digits.
  if (character >= 0xA0 && character <= 0xFF) return kLatin1[character - 0xA0];
  // The gaps rule out indexing by code, so a character without an entry walks the whole list
  // first.
  for (const Named& named : kLatinExtended) {
    if (named.code == character) return named.name;
  }
  char name[16];
  // Short values are padded with zeros to four upper-case digits: U+0085 gives uni0085, U+20AC
  // gives uni20AC. With the terminator that fills 8 of the 16 bytes.
  std::snprintf(name, sizeof name, "uni%04X", static_cast<unsigned>(character & 0xFFFF));
  // The return type copies the characters into a string, so nothing points at the local buffer
  // afterwards.
  return name;
}

}  // namespace orvel::render
