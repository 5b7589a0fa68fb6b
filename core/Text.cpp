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

struct CharacterCursor::State {
    UText text = UTEXT_INITIALIZER;
    std::unique_ptr<icu::BreakIterator> iterator;
};

CharacterCursor::CharacterCursor(std::string_view text) : state_(nullptr) {
    checkLength(text);
    auto state = std::make_unique<State>();
    state->iterator = borrowIterator();
    UErrorCode status = U_ZERO_ERROR;
    utext_openUTF8(&state->text, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU could not open the text");
    }
    state->iterator->setText(&state->text, status);
    state->iterator->first();
    state_ = state.release();
}

CharacterCursor::~CharacterCursor() {
    // Drop the iterator's reference to the text before the text is closed, then hand it back.
    UErrorCode status = U_ZERO_ERROR;
    UText empty = UTEXT_INITIALIZER;
    utext_openUTF8(&empty, "", 0, &status);
    state_->iterator->setText(&empty, status);
    utext_close(&empty);
    utext_close(&state_->text);
    if (!spareIterator) {
        spareIterator = std::move(state_->iterator);
    }
    delete state_;
}

std::size_t CharacterCursor::next() {
    const std::int32_t boundary = state_->iterator->next();
    return boundary == icu::BreakIterator::DONE ? std::string_view::npos : static_cast<std::size_t>(boundary);
}

}  // namespace detail

}  // namespace vellumor::Text
