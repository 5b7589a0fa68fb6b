#include "core/Json.h"

#include <simdjson.h>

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

bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

int digits(std::string_view text) {
    int value = 0;
    for (char c : text) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

Date referenceDate() { return Date{seconds{referenceUnixSeconds}}; }

std::string iso8601String(Date date) {
    const auto ms = floor<milliseconds>(date);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> time{ms - day};
    std::string text = "0000-00-00T00:00:00.000Z";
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
    const std::string_view parts[] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                      text.substr(11, 2), text.substr(14, 2), text.substr(17, 2)};
    for (auto part : parts)
        if (!allDigits(part)) return std::nullopt;
    int millis = 0;
    if (withFraction) {
        if (!allDigits(text.substr(20, 3))) return std::nullopt;
        millis = digits(text.substr(20, 3));
    }
    const year_month_day ymd{year{digits(parts[0])}, month{unsigned(digits(parts[1]))},
                             day{unsigned(digits(parts[2]))}};
    const int hour = digits(parts[3]), minute = digits(parts[4]), second = digits(parts[5]);
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const std::int64_t secondsSinceEpoch =
        std::int64_t(sys_days{ymd}.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second;
    if (secondsSinceEpoch > maxDateSeconds || secondsSinceEpoch < -maxDateSeconds) return std::nullopt;
    return Date{seconds{secondsSinceEpoch}} + milliseconds{millis};
}

// ---- writing

namespace {

constexpr std::array<const char*, 128> escapes = [] {
    std::array<const char*, 128> table{};
    table['"'] = "\\\"";
    table['\\'] = "\\\\";
    table['/'] = "\\/";
    table['\b'] = "\\b";
    table['\f'] = "\\f";
    table['\n'] = "\\n";
    table['\r'] = "\\r";
    table['\t'] = "\\t";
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

// One pass: escapes what JSON needs plus "/", copies well-formed UTF-8 as it is and
// writes U+FFFD for each byte that does not start a well-formed sequence.
void appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t start = 0;
    for (std::size_t i = 0; i < size;) {
        if (i + 8 <= size && plainEight(bytes + i)) {
            i += 8;
            continue;
        }
        const unsigned char c = bytes[i];
        if (c >= 0x80) {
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
        if (const char* escape = escapes[c]) {
            out.append(escape);
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            const char unicode[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(unicode, sizeof unicode);
        }
        start = ++i;
    }
    out.append(text.data() + start, size - start);
    out.push_back('"');
}

}  // namespace

JsonWriter::JsonWriter(bool pretty) : pretty_(pretty) {}

void JsonWriter::newline() {
    if (!pretty_) return;
    out_.push_back('\n');
    out_.append(2 * levels_.size(), ' ');
}

void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    if (level.isObject) throw std::logic_error("JSON object member without a name");
    if (!level.isEmpty) out_.push_back(',');
    level.isEmpty = false;
    newline();
}

void JsonWriter::key(std::string_view name) {
    if (levels_.empty() || !levels_.back().isObject || afterKey_)
        throw std::logic_error("JSON member name outside an object");
    Level& level = levels_.back();
    if (!level.isEmpty && !(level.lastKey < name))
        throw std::logic_error("JSON members must be written in ascending order of their names");
    if (!level.isEmpty) out_.push_back(',');
    level.isEmpty = false;
    level.lastKey.assign(name);
    newline();
    appendString(out_, name);
    out_.append(pretty_ ? " : " : ":");
    afterKey_ = true;
}

void JsonWriter::beginObject() {
    beforeValue();
    out_.push_back('{');
    levels_.push_back({true, true, {}});
}

void JsonWriter::beginArray() {
    beforeValue();
    out_.push_back('[');
    levels_.push_back({false, true, {}});
}

void JsonWriter::endObject() {
    if (levels_.empty() || !levels_.back().isObject || afterKey_) throw std::logic_error("unbalanced JSON object");
    const bool wasEmpty = levels_.back().isEmpty;
    levels_.pop_back();
    if (!wasEmpty) newline();
    out_.push_back('}');
}

void JsonWriter::endArray() {
    if (levels_.empty() || levels_.back().isObject) throw std::logic_error("unbalanced JSON array");
    const bool wasEmpty = levels_.back().isEmpty;
    levels_.pop_back();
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
    out_.push_back('"');
    out_.append(iso8601String(value));
    out_.push_back('"');
}

void JsonWriter::uuid(const UUID& value) {
    beforeValue();
    out_.push_back('"');
    out_.append(value.string());
    out_.push_back('"');
}

void JsonWriter::stringArray(const std::vector<std::string>& values) {
    beginArray();
    for (const auto& value : values) string(value);
    endArray();
}

std::string JsonWriter::take() {
    if (!levels_.empty() || afterKey_) throw std::logic_error("unfinished JSON document");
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

std::vector<std::string> JsonValue::asStringArray() const {
    std::vector<std::string> strings;
    forEachElement([&](const JsonValue& element) { strings.emplace_back(element.asString()); });
    return strings;
}

struct JsonDocument::Impl {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
};

JsonDocument::JsonDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonDocument JsonDocument::parse(std::string_view bytes, std::size_t maxBytes) {
    if (bytes.size() > maxBytes) throw DecodingError("The document is too large to read");
    auto impl = std::make_unique<Impl>();
    if (impl->parser.allocate(bytes.size(), maxDepth)) throw DecodingError("Out of memory reading the document");
    if (auto error = impl->parser.parse(bytes.data(), bytes.size()).get(impl->root))
        throw DecodingError(std::string("The data is not valid JSON: ") + simdjson::error_message(error));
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

JsonValue JsonObjectReader::required(std::string_view name) const {
    if (auto value = present(name)) return *value;
    throw DecodingError("No value for the required member " + std::string(name));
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
