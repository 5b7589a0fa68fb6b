#include "core/Json.h"

#include "core/HugePages.h"

#include <simdjson.h>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace vellumor {

namespace {

using namespace std::chrono;

// Whole seconds a Date can hold either side of 1970 with room to spare.
constexpr std::int64_t maxDateSeconds = 9'000'000'000;
constexpr std::int64_t referenceUnixSeconds = 978'307'200;  // 2001-01-01T00:00:00Z

}  // namespace

Date referenceDate() { return Date{seconds{referenceUnixSeconds}}; }

namespace {

constexpr std::size_t iso8601Length = 24;

// "00" to "99", so that two digits are written at once.
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (unsigned i = 0; i < 100; ++i) {
        pairs[2 * i] = char('0' + i / 10);
        pairs[2 * i + 1] = char('0' + i % 10);
    }
    return pairs;
}();

void putTwoDigits(char* at, unsigned value) { std::memcpy(at, &digitPairs[2 * value], 2); }

// Writes the 24 characters of the millisecond form.
void writeISO8601(char* text, Date date) {
    const auto ms = floor<milliseconds>(date);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    const auto msOfDay = unsigned((ms - day).count());
    const unsigned secondOfDay = msOfDay / 1000, millis = msOfDay % 1000;
    const unsigned yearValue = unsigned(int(ymd.year()));  // always four digits: a Date spans the years 1677 to 2262
    std::memcpy(text, "0000-00-00T00:00:00.000Z", iso8601Length);
    putTwoDigits(text, yearValue / 100);
    putTwoDigits(text + 2, yearValue % 100);
    putTwoDigits(text + 5, unsigned(ymd.month()));
    putTwoDigits(text + 8, unsigned(ymd.day()));
    putTwoDigits(text + 11, secondOfDay / 3600);
    putTwoDigits(text + 14, secondOfDay / 60 % 60);
    putTwoDigits(text + 17, secondOfDay % 60);
    text[20] = char('0' + millis / 100);
    putTwoDigits(text + 21, millis % 100);
}

}  // namespace

std::string iso8601String(Date date) {
    std::string text(iso8601Length, '0');
    writeISO8601(text.data(), date);
    return text;
}

std::optional<Date> parseISO8601(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ssZ or yyyy-MM-ddTHH:mm:ss.SSSZ
    const bool withFraction = text.size() == 24;
    if (text.size() != 20 && !withFraction) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
        text.back() != 'Z')
        return std::nullopt;
    if (withFraction && text[19] != '.') return std::nullopt;
    // Each field read straight from its digits; any other character fails the field.
    bool wellFormed = true;
    const auto field = [&](std::size_t at, std::size_t width) {
        int value = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            const unsigned digit = unsigned(text[i]) - '0';
            wellFormed = wellFormed && digit <= 9;
            value = value * 10 + int(digit);
        }
        return value;
    };
    const int yearValue = field(0, 4), monthValue = field(5, 2), dayValue = field(8, 2);
    const int hour = field(11, 2), minute = field(14, 2), second = field(17, 2);
    const int millis = withFraction ? field(20, 3) : 0;
    if (!wellFormed) return std::nullopt;
    const year_month_day ymd{year{yearValue}, month{unsigned(monthValue)}, day{unsigned(dayValue)}};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const std::int64_t secondsSinceEpoch =
        std::int64_t(sys_days{ymd}.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
    if (secondsSinceEpoch > maxDateSeconds || secondsSinceEpoch < -maxDateSeconds) return std::nullopt;
    return Date{seconds{secondsSinceEpoch}} + milliseconds{millis};
}

// ---- writing

namespace {

// What each ASCII character is written as inside a string: itself, a two-character
// escape, or \u00XX. Eight bytes each, so that an entry is copied whole; `length` says
// how much of it counts.
struct EscapedCharacter {
    char text[7];
    std::uint8_t length;
};
static_assert(sizeof(EscapedCharacter) == 8);

constexpr std::array<EscapedCharacter, 128> escapedCharacters = [] {
    std::array<EscapedCharacter, 128> table{};
    constexpr char hex[] = "0123456789abcdef";
    for (unsigned c = 0; c < table.size(); ++c)
        table[c] = c < 0x20 ? EscapedCharacter{{'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]}, 6}
                            : EscapedCharacter{{char(c)}, 1};
    for (const auto& [c, second] : {std::pair{'"', '"'}, {'\\', '\\'}, {'/', '/'}, {'\b', 'b'}, {'\f', 'f'},
                                   {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}})
        table[unsigned(c)] = {{'\\', second}, 2};
    return table;
}();

// Length of the well-formed UTF-8 sequence that starts with a byte >= 0x80, or 0.
std::size_t sequenceLength(const unsigned char* p, std::size_t available) {
    const unsigned char lead = p[0];
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    if (length == 0 || length > available) return 0;
    if (p[1] < low || p[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return length;
}

// One bit for each byte of the block that cannot be copied as it is: the control
// characters, '"', '\\' and '/', and the bytes from 0x80 on when `highBits` holds 0x80.
unsigned specialBytes(__m128i block, __m128i highBits) {
    const __m128i control = _mm_set1_epi8(0x1F);
    const __m128i low = _mm_cmpeq_epi8(_mm_max_epu8(block, control), control);  // unsigned <= 0x1F
    const __m128i quoteOrBackslash = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('\\')));
    const __m128i slashOrHigh = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('/')), _mm_and_si128(block, highBits));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, quoteOrBackslash), slashOrHigh)));
}

// The same for eight bytes, one bit (the top one) for each byte: a "below n" test on a
// word, exact for the first byte it marks, which is the one that counts.
std::uint64_t specialBytes(std::uint64_t word, std::uint64_t highBits) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const auto below = [&](std::uint64_t v, std::uint64_t n) { return (v - ones * n) & ~v & highs; };
    return below(word, 0x20) | below(word ^ (ones * '"'), 1) | below(word ^ (ones * '\\'), 1) |
           below(word ^ (ones * '/'), 1) | (word & highBits);
}

// How far the escaping of one text has come.
struct EscapeProgress {
    std::size_t read = 0;
    bool restChecked = false;  // the rest was checked once for well-formed UTF-8...
    bool restValid = false;    // ...and passed: its bytes from 0x80 on are copied as they are
};

// The most one step of escapeText writes: a block of sixteen bytes, then one character
// at the end of its plain part.
constexpr std::size_t escapeStep = 16 + sizeof(EscapedCharacter);

// Escapes what JSON needs plus "/", copies well-formed UTF-8 as it is and writes U+FFFD
// for each byte that does not start a well-formed sequence. Writes the text from
// progress.read on to `out` while escapeStep bytes of room are left before `end`, and
// returns where it stopped writing.
char* escapeText(std::string_view text, EscapeProgress& progress, char* out, const char* end) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = progress.read;
    bool restValid = progress.restValid;
    // Marks the bytes from 0x80 on until the rest is known to be well-formed.
    const auto highBits = [&] { return restValid ? 0 : 0x8080808080808080; };
    __m128i highBits16 = _mm_set1_epi64x(std::int64_t(highBits()));
    while (i < size && std::size_t(end - out) >= escapeStep) {
        // Sixteen or eight bytes are stored whatever they hold; the plain ones at the front stay.
        if (size - i >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
            const unsigned special = specialBytes(block, highBits16);
            const unsigned plain = special ? unsigned(__builtin_ctz(special)) : 16;
            i += plain;
            out += plain;
            if (plain == 16) continue;
        } else if (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            std::memcpy(out, &word, 8);
            const std::uint64_t special = specialBytes(word, highBits());
            const unsigned plain = special ? unsigned(__builtin_ctzll(special)) / 8 : 8;
            i += plain;
            out += plain;
            if (plain == 8) continue;
        }
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            std::memcpy(out, &escapedCharacters[c], sizeof(EscapedCharacter));
            out += escapedCharacters[c].length;
            ++i;
            continue;
        }
        if (restValid) {
            *out++ = char(c);
            ++i;
            continue;
        }
        // Past the first non-ASCII byte of a longer text, one check of the rest lets
        // well-formed UTF-8 be copied in long runs.
        if (!progress.restChecked && size - i >= 64) {
            progress.restChecked = true;
            restValid = simdjson::validate_utf8(text.data() + i, size - i);
            highBits16 = _mm_set1_epi64x(std::int64_t(highBits()));
            if (restValid) continue;
        }
        const std::size_t length = sequenceLength(bytes + i, size - i);
        if (length == 0) {
            std::memcpy(out, "\xEF\xBF\xBD", 3);
            out += 3;
            ++i;
            continue;
        }
        for (std::size_t k = 0; k < length; ++k) out[k] = char(bytes[i + k]);
        out += length;
        i += length;
    }
    progress.read = i;
    progress.restValid = restValid;
    return out;
}

// Copies at most 32 bytes in at most two moves of one width, overlapping unless the
// size is a power of two: quicker than a call for our short member names.
void copyShort(char* to, const char* from, std::size_t size) {
    const auto twoMoves = [&]<std::size_t width>(std::integral_constant<std::size_t, width>) {
        char first[width], last[width];
        std::memcpy(first, from, width);
        std::memcpy(last, from + size - width, width);
        std::memcpy(to, first, width);
        std::memcpy(to + size - width, last, width);
    };
    if (size >= 16) return twoMoves(std::integral_constant<std::size_t, 16>());
    if (size >= 8) return twoMoves(std::integral_constant<std::size_t, 8>());
    if (size >= 4) return twoMoves(std::integral_constant<std::size_t, 4>());
    for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
}

// "00" to "FF", upper case as UUID::string() writes them, so that a byte is written at once.
constexpr std::array<char, 512> hexPairs = [] {
    constexpr char hex[] = "0123456789ABCDEF";
    std::array<char, 512> pairs{};
    for (unsigned i = 0; i < 256; ++i) {
        pairs[2 * i] = hex[i >> 4];
        pairs[2 * i + 1] = hex[i & 0xF];
    }
    return pairs;
}();

// The string is sized ahead a slice at a time, so that the zeros resize() writes are
// overwritten while they are still in the cache.
constexpr std::size_t sizeAheadSlice = 16 * 1024;

}  // namespace

JsonWriter::JsonWriter(bool pretty) : pretty_(pretty) {}

void JsonWriter::reserve(std::size_t bytes) {
    if (bytes <= out_.capacity()) return;
    out_.reserve(bytes);
    adviseHugePages(out_.data(), out_.capacity());
}

void JsonWriter::grow(std::size_t bytes) {
    const std::size_t needed = used_ + bytes;
    if (needed > out_.capacity()) reserve(std::max(needed, 2 * out_.capacity()));
    out_.resize(std::max(needed, std::min(out_.capacity(), out_.size() + sizeAheadSlice)));
}

void JsonWriter::reserveMore(std::size_t bytes) {
    if (out_.capacity() - used_ < bytes) reserve(std::max(used_ + bytes, 2 * out_.capacity()));
}

void JsonWriter::put(std::string_view text) {
    char* out = room(text.size());
    std::memcpy(out, text.data(), text.size());
    commit(out + text.size());
}

void JsonWriter::newline() {
    if (!pretty_) return;
    const std::size_t indent = 2 * depth_;
    char* out = room(1 + indent);
    *out = '\n';
    std::memset(out + 1, ' ', indent);
    commit(out + 1 + indent);
}

// Levels are kept when closed, so that the list does not shrink and grow again.
void JsonWriter::push(bool isObject) {
    if (depth_ == levels_.size()) levels_.emplace_back();
    levels_[depth_++] = Level{isObject, true, {}};
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ == 0) return;
    Level& level = levels_[depth_ - 1];
    if (level.isObject) throw std::logic_error("JSON object member without a name");
    if (!level.isEmpty) put(',');
    level.isEmpty = false;
    newline();
}

void JsonWriter::key(JsonKey member) {
    const std::string_view name = member.name();
    if (depth_ == 0 || !levels_[depth_ - 1].isObject || afterKey_)
        throw std::logic_error("JSON member name outside an object");
    Level& level = levels_[depth_ - 1];
    if (!level.isEmpty && !level.lastKey.isBefore(member))
        throw std::logic_error("JSON members must be written in ascending order of their names");
    const bool first = level.isEmpty;
    level.isEmpty = false;
    level.lastKey = member;
    afterKey_ = true;
    if (pretty_) {
        if (!first) put(',');
        newline();
        put('"');
        put(name);
        put("\" : ");
        return;
    }
    char* out = room(name.size() + 4);
    *out = ',';
    out += first ? 0 : 1;
    *out++ = '"';
    copyShort(out, name.data(), name.size());
    out += name.size();
    *out++ = '"';
    *out++ = ':';
    commit(out);
}

void JsonWriter::beginObject() {
    beforeValue();
    put('{');
    push(true);
}

void JsonWriter::beginArray() {
    beforeValue();
    put('[');
    push(false);
}

void JsonWriter::endObject() {
    if (depth_ == 0 || !levels_[depth_ - 1].isObject || afterKey_) throw std::logic_error("unbalanced JSON object");
    const bool wasEmpty = levels_[--depth_].isEmpty;
    if (!wasEmpty) newline();
    put('}');
}

void JsonWriter::endArray() {
    if (depth_ == 0 || levels_[depth_ - 1].isObject) throw std::logic_error("unbalanced JSON array");
    const bool wasEmpty = levels_[--depth_].isEmpty;
    if (!wasEmpty) newline();
    put(']');
}

void JsonWriter::string(std::string_view value) {
    beforeValue();
    writeString(value);
}

// Room for the text as it is and a little more is asked for first; a text with many
// escapes asks for more as it goes.
void JsonWriter::writeString(std::string_view text) {
    EscapeProgress progress;
    char* out = room(text.size() + 2 * escapeStep);
    *out++ = '"';
    for (;;) {
        out = escapeText(text, progress, out, roomEnd() - 1);  // one byte kept for the closing quote
        if (progress.read == text.size()) break;
        commit(out);
        const std::size_t rest = text.size() - progress.read;
        out = room(rest + rest / 2 + 2 * escapeStep);
    }
    *out++ = '"';
    commit(out);
}

void JsonWriter::number(std::int64_t value) {
    beforeValue();
    constexpr std::size_t longest = 20;  // -9223372036854775808
    char* out = room(longest);
    commit(std::to_chars(out, out + longest, value).ptr);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    put(value ? "true" : "false");
}

void JsonWriter::null() {
    beforeValue();
    put("null");
}

void JsonWriter::date(Date value) {
    beforeValue();
    char* out = room(iso8601Length + 2);
    out[0] = '"';
    writeISO8601(out + 1, value);
    out[iso8601Length + 1] = '"';
    commit(out + iso8601Length + 2);
}

void JsonWriter::uuid(const UUID& value) {
    beforeValue();
    static constexpr std::string_view form = "\"00000000-0000-0000-0000-000000000000\"";
    static constexpr std::array<std::uint8_t, 16> places = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    char* out = room(form.size());
    std::memcpy(out, form.data(), form.size());
    for (std::size_t i = 0; i < places.size(); ++i) std::memcpy(out + places[i], &hexPairs[2 * value.bytes[i]], 2);
    commit(out + form.size());
}

void JsonWriter::stringArray(const std::vector<std::string>& values) {
    beginArray();
    for (const auto& value : values) string(value);
    endArray();
}

std::string JsonWriter::take() {
    if (depth_ != 0 || afterKey_) throw std::logic_error("unfinished JSON document");
    out_.resize(used_);
    used_ = 0;
    return std::move(out_);
}

std::string JsonWriter::takePiece() {
    std::string piece(out_.data(), used_);
    used_ = 0;
    return piece;
}

// ---- reading

static_assert(sizeof(simdjson::dom::element) <= 16 && alignof(simdjson::dom::element) <= 8);
static_assert(std::is_trivially_copyable_v<simdjson::dom::element>);

struct JsonAccess {
    static simdjson::dom::element element(const JsonValue& value) {
        simdjson::dom::element element;
        std::memcpy(static_cast<void*>(&element), value.storage_, sizeof element);
        return element;
    }
    static JsonValue make(simdjson::dom::element element) {
        JsonValue value;
        std::memcpy(value.storage_, static_cast<const void*>(&element), sizeof element);
        return value;
    }
};

namespace {

[[noreturn]] void typeMismatch(const char* expected) {
    throw DecodingError(std::string("Expected ") + expected + " but found another type");
}

}  // namespace

JsonValue::Type JsonValue::type() const {
    using simdjson::dom::element_type;
    switch (JsonAccess::element(*this).type()) {
    case element_type::ARRAY: return Type::array;
    case element_type::OBJECT: return Type::object;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE: return Type::number;
    case element_type::STRING: return Type::string;
    case element_type::BOOL: return Type::boolean;
    case element_type::NULL_VALUE: return Type::null;
    }
    return Type::null;
}

std::string_view JsonValue::asString() const {
    std::string_view text;
    if (JsonAccess::element(*this).get_string().get(text)) typeMismatch("a string");
    return text;
}

std::int64_t JsonValue::asInt64() const {
    std::int64_t number = 0;
    if (JsonAccess::element(*this).get_int64().get(number)) typeMismatch("a signed 64-bit integer");
    return number;
}

std::uint64_t JsonValue::asUInt64() const {
    std::uint64_t number = 0;
    if (JsonAccess::element(*this).get_uint64().get(number)) typeMismatch("an unsigned 64-bit integer");
    return number;
}

double JsonValue::asDouble() const {
    double number = 0;
    if (JsonAccess::element(*this).get_double().get(number)) typeMismatch("a number");
    return number;
}

bool JsonValue::asBool() const {
    bool flag = false;
    if (JsonAccess::element(*this).get_bool().get(flag)) typeMismatch("a Boolean");
    return flag;
}

Date JsonValue::asDate() const {
    switch (type()) {
    case Type::string: {
        const std::string_view text = asString();
        if (auto date = parseISO8601(text)) return *date;
        throw DecodingError("Invalid date " + std::string(text));
    }
    case Type::number: {
        const double seconds = asDouble();
        if (!std::isfinite(seconds) || std::fabs(seconds) > double(maxDateSeconds - referenceUnixSeconds))
            throw DecodingError("Invalid date " + std::to_string(seconds));
        return referenceDate() + duration_cast<Date::duration>(duration<double>(seconds));
    }
    default: typeMismatch("a date");
    }
}

UUID JsonValue::asUUID() const {
    const std::string_view text = asString();
    if (auto id = UUID::parse(text)) return *id;
    throw DecodingError("Invalid UUID string " + std::string(text));
}

std::optional<JsonValue> JsonValue::member(std::string_view name) const {
    simdjson::dom::object object;
    if (JsonAccess::element(*this).get_object().get(object)) typeMismatch("an object");
    simdjson::dom::element found;
    if (object.at_key(name).get(found)) return std::nullopt;
    return JsonAccess::make(found);
}

void JsonValue::forEachElementImpl(void* context, void (*visit)(void*, const JsonValue&)) const {
    simdjson::dom::array array;
    if (JsonAccess::element(*this).get_array().get(array)) typeMismatch("an array");
    for (simdjson::dom::element element : array) visit(context, JsonAccess::make(element));
}

std::size_t JsonValue::elementCountHint() const {
    simdjson::dom::array array;
    if (JsonAccess::element(*this).get_array().get(array)) return 0;
    return array.size();
}

std::vector<std::string> JsonValue::asStringArray() const {
    std::vector<std::string> strings;
    forEachElement([&](const JsonValue& element) { strings.emplace_back(element.asString()); });
    return strings;
}

struct JsonDocument::Impl {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
};

namespace {

// A parser's buffers are several times the size of the document; filling fresh ones costs
// more than the parse itself. So each thread keeps the parser of its last document
// for the next one, as long as that document was small: the history of a long-used
// program is parsed once, and a parser kept for it would hold that many times its size
// for the rest of the run.
constexpr std::size_t maxKeptParserBytes = std::size_t{1} << 20;

// A document that outlives its thread's slot (one destroyed at exit, after the slot)
// lets its parser go instead.
struct KeptParser {
    std::unique_ptr<JsonDocument::Impl> impl;
    ~KeptParser();
};
thread_local bool keptParserGone = false;
thread_local KeptParser keptParser;
KeptParser::~KeptParser() { keptParserGone = true; }

}  // namespace

JsonDocument::JsonDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;

JsonDocument& JsonDocument::operator=(JsonDocument&& other) noexcept {
    if (this != &other) {
        keep(std::move(impl_));
        impl_ = std::move(other.impl_);
    }
    return *this;
}

JsonDocument::~JsonDocument() { keep(std::move(impl_)); }

void JsonDocument::keep(std::unique_ptr<Impl> impl) noexcept {
    if (impl && !keptParserGone && !keptParser.impl && impl->parser.capacity() <= maxKeptParserBytes)
        keptParser.impl = std::move(impl);
}

static_assert(JsonDocument::padding >= simdjson::SIMDJSON_PADDING);

JsonDocument JsonDocument::parse(std::string_view bytes, std::size_t maxBytes) {
    return parseCopying(bytes, maxBytes, true);
}

JsonDocument JsonDocument::parsePadded(std::string_view bytes, std::size_t maxBytes) {
    return parseCopying(bytes, maxBytes, false);
}

JsonDocument JsonDocument::parseCopying(std::string_view bytes, std::size_t maxBytes, bool copy) {
    if (bytes.size() > maxBytes) throw DecodingError("The document is too large to read");
    std::unique_ptr<Impl> impl = keptParserGone ? nullptr : std::move(keptParser.impl);
    if (!impl) impl = std::make_unique<Impl>();
    if (impl->parser.capacity() < bytes.size() || impl->parser.max_depth() != maxDepth) {
        // The document's tape and strings are made here rather than by the parse, so that
        // they can be given huge pages before they are filled. A kept parser grows by
        // doubling, so that many small documents of rising sizes do not each make it anew.
        const std::size_t wanted =
            std::max(bytes.size(), std::min(2 * impl->parser.capacity(), maxKeptParserBytes));
        if (impl->parser.allocate(wanted, maxDepth) || impl->parser.doc.allocate(wanted))
            throw std::bad_alloc();  // a lack of memory, not a fault of the document
        // Each holds at least this much per byte of the document; only what the parse fills is touched.
        const std::size_t capacity = impl->parser.capacity();
        adviseHugePages(impl->parser.doc.tape.get(), capacity * sizeof(std::uint64_t));
        adviseHugePages(impl->parser.doc.string_buf.get(), capacity);
        adviseHugePages(impl->parser.implementation->structural_indexes.get(), capacity * sizeof(std::uint32_t));
    }
    if (auto error = impl->parser.parse(bytes.data(), bytes.size(), copy).get(impl->root)) {
        keep(std::move(impl));
        throw DecodingError(std::string("The data is not valid JSON: ") + simdjson::error_message(error));
    }
    return JsonDocument(std::move(impl));
}

JsonValue JsonDocument::root() const { return JsonAccess::make(impl_->root); }

// ---- finding a value's end

namespace {

// The first '"' or '\\' in [from, size), or size; reads whole blocks of 16 bytes.
std::size_t nextQuoteOrBackslash(const char* bytes, std::size_t from, std::size_t size) {
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    for (std::size_t at = from; at < size; at += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const auto found = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash))));
        if (found != 0) return std::min(size, at + std::size_t(std::countr_zero(found)));
    }
    return size;
}

}  // namespace

std::optional<std::size_t> JsonValueEnd::find(std::string_view bytes) {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t at = scanned_;
    while (at < size) {
        if (inString_) {
            at = nextQuoteOrBackslash(data, at, size);
            if (at == size) break;
            if (data[at] == '\\') {
                if (at + 1 == size) break;  // the escaped character is still to come
                at += 2;
                continue;
            }
            inString_ = false;
            ++at;
            continue;
        }
        const char c = data[at++];
        if (c == '"') {
            inString_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if ((c == '}' || c == ']') && (depth_ == 0 || --depth_ == 0)) {
            scanned_ = at;
            return at;
        }
    }
    scanned_ = at;
    return std::nullopt;
}

// ---- records

JsonObjectReader::JsonObjectReader(const JsonValue& value) : object_(value) {
    if (value.type() != JsonValue::Type::object) typeMismatch("an object");
}

std::optional<JsonValue> JsonObjectReader::present(std::string_view name) const {
    auto value = object_.member(name);
    if (!value || value->isNull()) return std::nullopt;
    return value;
}

JsonValue JsonObjectReader::required(std::string_view name) const { return required(present(name), name); }

JsonValue JsonObjectReader::required(const std::optional<JsonValue>& found, std::string_view name) {
    if (found) return *found;
    throw DecodingError("No value for the required member " + std::string(name));
}

void JsonObjectReader::findPresent(const std::string_view* names, std::optional<JsonValue>* found,
                                   std::size_t count) const {
    simdjson::dom::object object;
    if (JsonAccess::element(object_).get_object().get(object)) typeMismatch("an object");
    std::uint64_t seen = 0;  // like member(), the first member of a name counts, null or not
    if (count > 64) throw std::logic_error("too many member names");
    std::size_t next = 0;    // members come in the order of the names when we wrote them
    for (const auto field : object) {
        std::size_t index = count;
        if (next < count && names[next] == field.key) {
            index = next;
        } else {
            for (std::size_t i = 0; i < count; ++i)
                if (names[i] == field.key) {
                    index = i;
                    break;
                }
        }
        if (index == count) continue;
        next = index + 1;
        if (seen & (std::uint64_t{1} << index)) continue;
        seen |= std::uint64_t{1} << index;
        if (!field.value.is_null()) found[index] = JsonAccess::make(field.value);
    }
}

std::optional<std::string> JsonObjectReader::optionalString(std::string_view name) const {
    if (auto value = present(name)) return std::string(value->asString());
    return std::nullopt;
}

std::optional<std::int64_t> JsonObjectReader::optionalInt64(std::string_view name) const {
    if (auto value = present(name)) return value->asInt64();
    return std::nullopt;
}

std::optional<bool> JsonObjectReader::optionalBool(std::string_view name) const {
    if (auto value = present(name)) return value->asBool();
    return std::nullopt;
}

std::optional<Date> JsonObjectReader::optionalDate(std::string_view name) const {
    if (auto value = present(name)) return value->asDate();
    return std::nullopt;
}

std::optional<std::vector<std::string>> JsonObjectReader::optionalStringArray(std::string_view name) const {
    if (auto value = present(name)) return value->asStringArray();
    return std::nullopt;
}

}  // namespace vellumor
