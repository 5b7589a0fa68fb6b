#include "core/Text.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vellumor::Text {

namespace {

// The scalar at `offset`, or -1 for bytes that are not well-formed UTF-8; moves `offset`
// past it. A scalar takes at most four bytes, so only that window is handed to ICU.
UChar32 scalarAt(std::string_view text, std::size_t& offset) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + offset);
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - offset));
    std::int32_t index = 0;
    UChar32 scalar = 0;
    U8_NEXT(bytes, index, window, scalar);
    offset += static_cast<std::size_t>(index);
    return scalar;
}

// The scalar that ends at `offset`, or -1; moves `offset` to its start.
UChar32 scalarBefore(std::string_view text, std::size_t& offset) {
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, offset));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + offset - static_cast<std::size_t>(window));
    std::int32_t index = window;
    UChar32 scalar = 0;
    U8_PREV(bytes, 0, index, scalar);
    offset -= static_cast<std::size_t>(window - index);
    return scalar;
}

// Making a character break iterator loads its rules; each thread keeps one spare and
// cursors borrow it (a cursor made while another is open on the thread makes its own).
thread_local std::unique_ptr<icu::BreakIterator> spareIterator;

std::unique_ptr<icu::BreakIterator> borrowIterator() {
    if (spareIterator) {
        return std::move(spareIterator);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        throw std::runtime_error("ICU character break iterator unavailable");
    }
    return iterator;
}

// ICU counts positions in 32-bit integers; our texts are far smaller (at most a few MiB).
void checkLength(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
        throw std::length_error("text too long for ICU");
    }
}

// The grapheme cluster break class of a scalar, ASCII without a property lookup.
UGraphemeClusterBreak breakClass(UChar32 scalar) {
    if (scalar < 0x80) {
        return scalar == '\r'                        ? U_GCB_CR
               : scalar == '\n'                      ? U_GCB_LF
               : (scalar < 0x20 || scalar == 0x7F) ? U_GCB_CONTROL
                                                     : U_GCB_OTHER;
    }
    return static_cast<UGraphemeClusterBreak>(u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK));
}

// Scalars of these classes take part in no joining rule but CR LF's.
bool standsAlone(UGraphemeClusterBreak kind) {
    return kind == U_GCB_OTHER || kind == U_GCB_CONTROL || kind == U_GCB_LF || kind == U_GCB_CR;
}

// Whether there is a character boundary between two scalars whatever surrounds them.
// Bytes that are not well-formed (-1) are left to the break iterator.
bool certainBoundary(UChar32 before, UChar32 after) {
    if (before < 0 || after < 0) {
        return false;
    }
    const auto first = breakClass(before);
    const auto second = breakClass(after);
    return standsAlone(first) && standsAlone(second) && !(first == U_GCB_CR && second == U_GCB_LF);
}

}  // namespace

bool isWhiteSpaceOrNewline(char32_t scalar) {
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) {
        return true;
    }
    const auto category = u_charType(static_cast<UChar32>(scalar));
    return category == U_SPACE_SEPARATOR || category == U_LINE_SEPARATOR || category == U_PARAGRAPH_SEPARATOR;
}

std::string_view trimmed(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        const UChar32 scalar = scalarAt(text, next);
        if (scalar < 0 || !isWhiteSpaceOrNewline(static_cast<char32_t>(scalar))) {
            break;
        }
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t previous = end;
        const UChar32 scalar = scalarBefore(text, previous);
        if (scalar < 0 || !isWhiteSpaceOrNewline(static_cast<char32_t>(scalar))) {
            break;
        }
        end = previous;
    }
    return text.substr(start, end - start);
}

bool isWhiteSpace(char32_t scalar) {
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE);
}

bool isWhiteSpace(std::string_view character) {
    if (character.empty()) {
        return false;
    }
    std::size_t offset = 0;
    const UChar32 scalar = scalarAt(character, offset);
    return scalar >= 0 && isWhiteSpace(static_cast<char32_t>(scalar));
}

std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    forEachCharacter(text, [&](std::string_view character) {
        result.push_back(character);
        return true;
    });
    return result;
}

std::size_t sequenceLength(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t offset = 0;
    return scalarAt(text, offset) < 0 ? 0 : offset;
}

bool isWellFormedUTF8(std::string_view text) {
    checkLength(text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, i, length, scalar);
        if (scalar < 0) return false;
    }
    return true;
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    forEachCharacter(text, [&](std::string_view) {
        ++count;
        return true;
    });
    return count;
}

std::size_t characterCount(std::string_view text, std::size_t limit) {
    std::size_t count = 0;
    if (limit == 0) {
        return 0;
    }
    forEachCharacter(text, [&](std::string_view) { return ++count < limit; });
    return count;
}

std::string_view prefix(std::string_view text, std::size_t count) {
    if (count == 0) {
        return {};
    }
    std::size_t taken = 0;
    std::size_t end = 0;
    forEachCharacter(text, [&](std::string_view character) {
        end = static_cast<std::size_t>(character.data() + character.size() - text.data());
        return ++taken < count;
    });
    return text.substr(0, end);
}

std::string lowercased(std::string_view text) {
    checkLength(text);
    std::string result;
    result.reserve(text.size());
    icu::StringByteSink<std::string> sink(&result);
    UErrorCode status = U_ZERO_ERROR;
    // The root locale ("") gives the language-independent full mapping.
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink,
                              nullptr, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    return result;
}

namespace detail {

struct CharacterCursor::Breaks {
    UText text = UTEXT_INITIALIZER;
    std::unique_ptr<icu::BreakIterator> iterator;
    std::size_t start = 0;  // where the stretch being split begins in the whole text
};

std::size_t CharacterCursor::boundaryAfter(std::size_t position) {
    if (position < stretchEnd_) {
        // The iterator also reports the stretch's end, a certain boundary. (Two ASCII bytes
        // always have a certain boundary between them, so the caller's shortcut for them
        // never skips a boundary inside a stretch.)
        const std::int32_t boundary = breaks_->iterator->next();
        return boundary == icu::BreakIterator::DONE ? stretchEnd_
                                                    : breaks_->start + static_cast<std::size_t>(boundary);
    }
    const char* data = text_.data();
    const std::size_t n = text_.size();
    // Nothing joins a line feed to what follows it.
    if (data[position] == '\r' && position + 1 < n && data[position + 1] == '\n') {
        return position + 2;
    }
    std::size_t next = position;
    UChar32 scalar = 0;
    U8_NEXT(data, next, n, scalar);
    // Up to the next certain boundary, or the end.
    std::size_t end = next;
    UChar32 previous = scalar;
    while (end < n) {
        std::size_t step = end;
        UChar32 current = 0;
        U8_NEXT(data, step, n, current);
        if (certainBoundary(previous, current)) {
            break;
        }
        previous = current;
        end = step;
    }
    if (end == next && scalar >= 0) {
        return next;
    }
    // A stretch starts and ends at certain boundaries, so no rule reaches across them and
    // the break iterator splits it alone as it would within the whole text.
    const std::string_view stretch = text_.substr(position, end - position);
    checkLength(stretch);
    if (breaks_ == nullptr) {
        auto breaks = std::make_unique<Breaks>();
        breaks->iterator = borrowIterator();
        breaks_ = breaks.release();
    }
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&breaks_->text, stretch.data(), static_cast<std::int64_t>(stretch.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU could not open the text");
    }
    breaks_->iterator->setText(&breaks_->text, status);
    breaks_->start = position;
    stretchEnd_ = end;
    return boundaryAfter(position);
}

void CharacterCursor::releaseBreaks() {
    // Drop the iterator's reference to the text before the text is closed, then hand it back.
    UErrorCode status = U_ZERO_ERROR;
    UText empty = UTEXT_INITIALIZER;
    utext_openUTF8(&empty, "", 0, &status);
    breaks_->iterator->setText(&empty, status);
    utext_close(&empty);
    utext_close(&breaks_->text);
    if (!spareIterator) {
        spareIterator = std::move(breaks_->iterator);
    }
    delete breaks_;
}

}  // namespace detail

}  // namespace vellumor::Text
