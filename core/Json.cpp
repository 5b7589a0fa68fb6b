#include "core/Json.h"

#include <simdjson.h>

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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

// Writes the 24 characters of the millisecond form.
void writeISO8601(char* text, Date date) {
    const auto ms = floor<milliseconds>(date);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> time{ms - day};
    std::memcpy(text, "0000-00-00T00:00:00.000Z", iso8601Length);
    const auto put = [&](std::size_t at, std::size_t width, long long value) {
        for (std::size_t i = width; i-- > 0; value /= 10) text[at + i] = char('0' + value % 10);
    };
    put(0, 4, int(ymd.year()));  // always four digits: a Date spans the years 1677 to 2262
    put(5, 2, unsigned(ymd.month()));
    put(8, 2, unsigned(ymd.day()));
    put(11, 2, time.hours().count());
    put(14, 2, time.minutes().count());
    put(17, 2, time.seconds().count());
    put(20, 3, time.subseconds().count());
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

// The second character of the two-character escapes; 0 where \u00XX is written.
constexpr std::array<char, 128> escapes = [] {
    std::array<char, 128> table{};
    table['"'] = '"';
    table['\\'] = '\\';
    table['/'] = '/';
    table['\b'] = 'b';
    table['\f'] = 'f';
    table['\n'] = 'n';
    table['\r'] = 'r';
    table['\t'] = 't';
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

// Whether eight bytes are all printable ASCII that needs no escape (word-at-a-time tests
// for "a byte below n": exact as a yes or no for n up to 128).
bool plainEight(const unsigned char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    const auto below = [&](std::uint64_t v, std::uint64_t n) { return (v - ones * n) & ~v & highs; };
    return ((x & highs) | below(x, 0x20) | below(x ^ (ones * '"'), 1) | below(x ^ (ones * '\\'), 1) |
            below(x ^ (ones * '/'), 1)) == 0;
}

// How many of the bytes from p on (at most `available`) need no escape, sixteen at a time,
// then eight; may stop short of the last few. With `asciiOnly`, bytes from 0x80 on stop
// the run too.
template <bool asciiOnly> std::size_t plainRun(const unsigned char* p, std::size_t available) {
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), slash = _mm_set1_epi8('/');
    const __m128i control = _mm_set1_epi8(0x1F), space = _mm_set1_epi8(' ');
    std::size_t run = 0;
    for (; run + 16 <= available; run += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
        // Signed, bytes from 0x80 on are below the space; unsigned, only the control characters.
        const __m128i low = asciiOnly ? _mm_cmpgt_epi8(space, block)
                                      : _mm_cmpeq_epi8(_mm_max_epu8(block, control), control);
        const __m128i special = _mm_or_si128(_mm_or_si128(low, _mm_cmpeq_epi8(block, quote)),
                                             _mm_or_si128(_mm_cmpeq_epi8(block, backslash), _mm_cmpeq_epi8(block, slash)));
        if (const int mask = _mm_movemask_epi8(special)) return run + std::size_t(__builtin_ctz(unsigned(mask)));
    }
    if (run + 8 <= available && plainEight(p + run)) run += 8;
    return run;
}

void appendEscape(std::string& out, unsigned char c) {
    if (const char second = escapes[c]) {
        const char escape[] = {'\\', second};
        out.append(escape, sizeof escape);
    } else {
        static constexpr char hex[] = "0123456789abcdef";
        const char unicode[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(unicode, sizeof unicode);
    }
}

// Well-formed UTF-8 (the usual case): only the characters JSON needs escaped, and "/".
void appendValidString(std::string& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < size;) {
        i += plainRun<false>(bytes + i, size - i);
        if (i == size) break;
        const unsigned char c = bytes[i];
        if (c >= 0x80 || (c >= 0x20 && c != '"' && c != '\\' && c != '/')) {
            ++i;
            continue;
        }
        out.append(text.data() + start, i - start);
        appendEscape(out, c);
        start = ++i;
    }
    out.append(text.data() + start, size - start);
}

// Escapes what JSON needs plus "/", copies well-formed UTF-8 as it is and writes U+FFFD
// for each byte that does not start a well-formed sequence.
void appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t start = 0;
    bool checkedRest = false;
    for (std::size_t i = 0; i < size;) {
        i += plainRun<true>(bytes + i, size - i);
        if (i == size) break;
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
            // Past the first non-ASCII byte of a longer text, one check of the rest lets
            // well-formed UTF-8 be copied in long runs.
            if (!checkedRest && size - i >= 64) {
                checkedRest = true;
                if (simdjson::validate_utf8(text.data() + i, size - i)) {
                    out.append(text.data() + start, i - start);
                    appendValidString(out, text.substr(i));
                    out.push_back('"');
                    return;
                }
            }
            if (const std::size_t length = sequenceLength(bytes + i, size - i)) {
                i += length;
                continue;
            }
            out.append(text.data() + start, i - start);
            out.append("\xEF\xBF\xBD");
            start = ++i;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') {
            ++i;
            continue;
        }
        out.append(text.data() + start, i - start);
        appendEscape(out, c);
        start = ++i;
    }
    out.append(text.data() + start, size - start);
    out.push_back('"');
}

}  // namespace

namespace {

// Byte order, as std::string compares; most names already differ in their first byte.
bool isBefore(std::string_view earlier, std::string_view later) {
    if (!earlier.empty() && !later.empty() && earlier.front() != later.front())
        return static_cast<unsigned char>(earlier.front()) < static_cast<unsigned char>(later.front());
    return earlier < later;
}

}  // namespace

JsonWriter::JsonWriter(bool pretty) : pretty_(pretty) {}

void JsonWriter::newline() {
    if (!pretty_) return;
    out_.push_back('\n');
    out_.append(2 * depth_, ' ');
}

// Levels are kept when closed, so the names they hold keep their storage for the next.
void JsonWriter::push(bool isObject) {
    if (depth_ == levels_.size()) levels_.emplace_back();
    Level& level = levels_[depth_++];
    level.isObject = isObject;
    level.isEmpty = true;
    level.lastKey.clear();
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ == 0) return;
    Level& level = levels_[depth_ - 1];
    if (level.isObject) throw std::logic_error("JSON object member without a name");
    if (!level.isEmpty) out_.push_back(',');
    level.isEmpty = false;
    newline();
}

void JsonWriter::key(std::string_view name) {
    if (depth_ == 0 || !levels_[depth_ - 1].isObject || afterKey_)
        throw std::logic_error("JSON member name outside an object");
    Level& level = levels_[depth_ - 1];
    if (!level.isEmpty && !isBefore(level.lastKey, name))
        throw std::logic_error("JSON members must be written in ascending order of their names");
    const bool first = level.isEmpty;
    level.isEmpty = false;
    level.lastKey.assign(name);
    afterKey_ = true;
    // Our own names are short and plain: written in one piece.
    char piece[40];
    const auto plain = [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '/'; };
    if (!pretty_ && name.size() <= sizeof piece - 4 && std::all_of(name.begin(), name.end(), plain)) {
        char* next = piece;
        if (!first) *next++ = ',';
        *next++ = '"';
        std::memcpy(next, name.data(), name.size());
        next += name.size();
        *next++ = '"';
        *next++ = ':';
        out_.append(piece, std::size_t(next - piece));
        return;
    }
    if (!first) out_.push_back(',');
    newline();
    appendString(out_, name);
    out_.append(pretty_ ? " : " : ":");
}

void JsonWriter::beginObject() {
    beforeValue();
    out_.push_back('{');
    push(true);
}

void JsonWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    push(false);
}

void JsonWriter::endObject() {
    if (depth_ == 0 || !levels_[depth_ - 1].isObject || afterKey_) throw std::logic_error("unbalanced JSON object");
    const bool wasEmpty = levels_[--depth_].isEmpty;
    if (!wasEmpty) newline();
    out_.push_back('}');
}

void JsonWriter::endArray() {
    if (depth_ == 0 || levels_[depth_ - 1].isObject) throw std::logic_error("unbalanced JSON array");
    const bool wasEmpty = levels_[--depth_].isEmpty;
    if (!wasEmpty) newline();
    out_.push_back(']');
}

void JsonWriter::string(std::string_view value) {
    beforeValue();
    appendString(out_, value);
}

void JsonWriter::number(std::int64_t value) {
    beforeValue();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out_.append(buffer, result.ptr);
}

void JsonWriter::boolean(bool value) {
    beforeValue();
    out_.append(value ? "true" : "false");
}

void JsonWriter::null() {
    beforeValue();
    out_.append("null");
}

void JsonWriter::date(Date value) {
    beforeValue();
    char text[iso8601Length + 2];
    text[0] = '"';
    writeISO8601(text + 1, value);
    text[iso8601Length + 1] = '"';
    out_.append(text, sizeof text);
}

void JsonWriter::uuid(const UUID& value) {
    beforeValue();
    static constexpr char hex[] = "0123456789ABCDEF";  // upper case, as UUID::string()
    char text[38];
    char* next = text;
    *next++ = '"';
    for (std::size_t i = 0; i < value.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *next++ = '-';
        *next++ = hex[value.bytes[i] >> 4];
        *next++ = hex[value.bytes[i] & 0x0F];
    }
    *next++ = '"';
    out_.append(text, std::size_t(next - text));
}

void JsonWriter::stringArray(const std::vector<std::string>& values) {
    beginArray();
    for (const auto& value : values) string(value);
    endArray();
}

std::string JsonWriter::take() {
    if (depth_ != 0 || afterKey_) throw std::logic_error("unfinished JSON document");
    return std::move(out_);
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
// for the next one, as long as that document was of an everyday size.
constexpr std::size_t maxKeptParserBytes = std::size_t{16} << 20;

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
        if (impl->parser.allocate(bytes.size(), maxDepth)) throw DecodingError("Out of memory reading the document");
    }
    if (auto error = impl->parser.parse(bytes.data(), bytes.size(), copy).get(impl->root)) {
        keep(std::move(impl));
        throw DecodingError(std::string("The data is not valid JSON: ") + simdjson::error_message(error));
    }
    return JsonDocument(std::move(impl));
}

JsonValue JsonDocument::root() const { return JsonAccess::make(impl_->root); }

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
