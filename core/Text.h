// The Unicode text terms shared by the rules: trimming, white space, characters
// (extended grapheme clusters) and lower-casing. Strings are UTF-8; bytes that are
// not well-formed UTF-8 count as ordinary characters that are neither white space
// nor trimmed away.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor::Text {

// Whether a scalar belongs to the white-space-and-newline set that trimming removes:
// general categories Zs, Zl, Zp, U+0009 to U+000D and U+0085.
bool isWhiteSpaceOrNewline(char32_t scalar);

// The text without leading and trailing white space and newlines; the interior is untouched.
std::string_view trimmed(std::string_view text);

// The length in bytes of the well-formed UTF-8 sequence that starts the text (1 for an
// ASCII byte), or 0 where the text is empty or does not start with one.
std::size_t sequenceLength(std::string_view text);

// Whether the whole text is well-formed UTF-8.
bool isWellFormedUTF8(std::string_view text);

// Whether a scalar has the Unicode White_Space property.
bool isWhiteSpace(char32_t scalar);

// Whether a character is white space: its first scalar has the White_Space property.
// The empty string is not white space.
bool isWhiteSpace(std::string_view character);

// The characters (user-perceived characters, extended grapheme clusters) of the text,
// in order, as views into it.
std::vector<std::string_view> characters(std::string_view text);

// The number of characters of the text.
std::size_t characterCount(std::string_view text);

// The number of characters of the text, counting no further than `limit`: the result is
// min(characterCount(text), limit), and a long text is only read as far as needed.
std::size_t characterCount(std::string_view text, std::size_t limit);

// The leading part of the text that holds at most `count` characters.
std::string_view prefix(std::string_view text, std::size_t count);

// Calls `visit(character)` for each character in order until it returns false.
// Gives false when it was stopped, true when every character was visited.
template <typename Visit> bool forEachCharacter(std::string_view text, Visit&& visit);

// The full Unicode lower-case mapping of the text, the same in every locale
// (so "İ" becomes "i̇" and "ẞ" becomes "ß").
std::string lowercased(std::string_view text);

// --- implementation of the template ---

namespace detail {
// Finds character boundaries in one text. Most text is split scalar by scalar: between two
// scalars that no joining rule involves there is always a boundary. Only the stretches
// where a rule may apply (marks, joiners, flags, Hangul jamo, ...) go to ICU's break
// iterator, from one such certain boundary to the next, so a long text costs little more
// than decoding it.
class CharacterCursor {
public:
    explicit CharacterCursor(std::string_view text) : text_(text) {}
    ~CharacterCursor() {
        if (breaks_ != nullptr) {
            releaseBreaks();
        }
    }
    CharacterCursor(const CharacterCursor&) = delete;
    CharacterCursor& operator=(const CharacterCursor&) = delete;

    // The boundary that follows `position`, a boundary before the end; positions are
    // asked for in order, each the boundary found just before.
    std::size_t boundaryAfter(std::size_t position);

private:
    struct Breaks;
    void releaseBreaks();

    std::string_view text_;
    std::size_t stretchEnd_ = 0;  // end of the stretch the break iterator is splitting
    Breaks* breaks_ = nullptr;    // made on the first stretch
};
}  // namespace detail

template <typename Visit> bool forEachCharacter(std::string_view text, Visit&& visit) {
    detail::CharacterCursor cursor(text);
    const char* data = text.data();
    const std::size_t size = text.size();
    for (std::size_t start = 0; start < size;) {
        std::size_t end = start + 1;
        // Two ASCII bytes other than CR LF are two characters; the rest is the cursor's.
        const auto byte = static_cast<unsigned char>(data[start]);
        if (end == size || byte >= 0x80 || static_cast<unsigned char>(data[end]) >= 0x80 ||
            (byte == '\r' && data[end] == '\n')) {
            end = cursor.boundaryAfter(start);
        }
        if (!visit(std::string_view(data + start, end - start))) {
            return false;
        }
        start = end;
    }
    return true;
}

}  // namespace vellumor::Text
