// The JSON forms of the persisted documents: a small streaming writer with a fixed
// style, and a read-only view of a parsed document. Records give their own JSON
// through encodeJSON(JsonWriter&, const T&) and decodeJSON<T>(const JsonValue&).
#pragma once

#include "core/Models.h"

#include <cstddef>
#include <cstdint>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vellumor {

// A document or value that cannot be read as the record it should hold.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Dates in JSON: ISO 8601 in UTC with milliseconds (2024-03-05T14:07:09.250Z).
std::string iso8601String(Date date);
// Accepts that form and the same without fraction; anything else gives none.
std::optional<Date> parseISO8601(std::string_view text);
// The reference date of numeric dates: 2001-01-01T00:00:00Z.
Date referenceDate();

// A member name written in the program, as JsonWriter::key takes it. It is checked
// when the program is built to be short and to need no escape, so the writer copies it
// as it is and keeps only a view of it (a literal lives as long as the program) for the
// order check.
class JsonKey {
public:
    static constexpr std::size_t maxSize = 32;

    template <std::size_t N> consteval JsonKey(const char (&name)[N]) : name_(name, N - 1) {
        static_assert(N - 1 <= maxSize, "member names are short");
        for (const char c : name_)
            if (c < 0x20 || c > 0x7E || c == '"' || c == '\\' || c == '/') throw "member names need no escape";
        for (std::size_t i = 0; i < 8; ++i)
            start_ = start_ << 8 | (i < name_.size() ? std::uint8_t(name_[i]) : 0);
    }
    std::string_view name() const { return name_; }

    // Byte order, as std::string compares.
    bool isBefore(const JsonKey& later) const {
        if (start_ != later.start_) return start_ < later.start_;
        return rest() < later.rest();
    }

private:
    friend class JsonWriter;
    constexpr JsonKey() = default;
    std::string_view rest() const { return name_.substr(std::min<std::size_t>(8, name_.size())); }

    std::string_view name_;
    // The first eight bytes, the first one highest and zeros after a shorter name (names
    // hold no zero bytes), so that most names are ordered by one comparison.
    std::uint64_t start_ = 0;
};

// Writes one JSON document front to back. Object members must be given in ascending
// order of their names (byte order); the writer checks it. "/" is written as "\/",
// non-ASCII text as it is; ill-formed UTF-8 becomes U+FFFD so the document always
// reads back.
class JsonWriter {
public:
    explicit JsonWriter(bool pretty);

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(JsonKey name);

    void string(std::string_view value);
    void number(std::int64_t value);
    void boolean(bool value);
    void null();
    void date(Date value);
    void uuid(const UUID& value);
    void stringArray(const std::vector<std::string>& values);

    // Room for a document of about this many bytes, so a large one is not copied as it grows.
    void reserve(std::size_t bytes);
    // Room for this many more bytes; when there is too little, at least twice the room,
    // as a string grows.
    void reserveMore(std::size_t bytes);

    std::string take();
    // The bytes written since the last piece was taken, for a document written out in
    // pieces; the document goes on where it was. The room stays for the next piece.
    std::string takePiece();
    // Bytes written so far (since the last piece was taken).
    std::size_t size() const { return used_; }

private:
    struct Level {
        bool isObject = false;
        bool isEmpty = true;
        JsonKey lastKey;
    };
    void beforeValue();
    void newline();
    void push(bool isObject);
    void writeString(std::string_view text);

    // The document is out_[0, used_); out_ is sized ahead of it, so that the writing
    // stores through a pointer rather than appending byte by byte.
    char* room(std::size_t bytes) {  // at least `bytes` to write at the end of the document
        if (out_.size() - used_ < bytes) grow(bytes);
        return out_.data() + used_;
    }
    char* roomEnd() { return out_.data() + out_.size(); }
    void commit(const char* end) { used_ = std::size_t(end - out_.data()); }  // the document ends there now
    void grow(std::size_t bytes);
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(std::string_view text);

    bool pretty_;
    bool afterKey_ = false;
    std::string out_;
    std::size_t used_ = 0;
    std::vector<Level> levels_;  // the first depth_ are open
    std::size_t depth_ = 0;
};

class JsonDocument;
struct JsonAccess;

// A view of one value inside a JsonDocument; valid while the document lives.
class JsonValue {
public:
    enum class Type { null, boolean, number, string, array, object };

    Type type() const;
    bool isNull() const { return type() == Type::null; }

    // Typed reads; a value of another type throws DecodingError.
    std::string_view asString() const;
    std::int64_t asInt64() const;
    std::uint64_t asUInt64() const;
    double asDouble() const;
    bool asBool() const;
    Date asDate() const;  // the three accepted forms
    UUID asUUID() const;  // either case

    // Object members; a non-object throws DecodingError. Missing gives none.
    std::optional<JsonValue> member(std::string_view name) const;

    // Array elements in order; a non-array throws DecodingError.
    template <typename F> void forEachElement(F&& visit) const {
        forEachElementImpl(&visit, [](void* context, const JsonValue& element) {
            (*static_cast<std::remove_reference_t<F>*>(context))(element);
        });
    }
    std::vector<std::string> asStringArray() const;
    // The number of elements of an array (a non-array gives 0); exact for arrays of
    // fewer than 16 million elements, which is all it is used for: reserving room.
    std::size_t elementCountHint() const;

private:
    friend class JsonDocument;
    friend struct JsonAccess;
    void forEachElementImpl(void* context, void (*visit)(void*, const JsonValue&)) const;
    alignas(8) std::byte storage_[16];  // the parser's own element handle
};

// A parsed document. Input that is not one well-formed UTF-8 JSON value, nests deeper
// than any of our documents could, or is larger than maxBytes throws DecodingError.
class JsonDocument {
public:
    static constexpr std::size_t maxDepth = 64;
    static constexpr std::size_t defaultMaxBytes = std::size_t{1} << 30;

    static JsonDocument parse(std::string_view bytes, std::size_t maxBytes = defaultMaxBytes);
    // The same without copying the bytes first, for bytes followed in memory by at least
    // `padding` more that may be read (whatever they hold), such as a string's spare capacity.
    static constexpr std::size_t padding = 64;
    static JsonDocument parsePadded(std::string_view bytes, std::size_t maxBytes = defaultMaxBytes);
    JsonValue root() const;

    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    struct Impl;

private:
    explicit JsonDocument(std::unique_ptr<Impl> impl);
    static JsonDocument parseCopying(std::string_view bytes, std::size_t maxBytes, bool copy);
    static void keep(std::unique_ptr<Impl> impl) noexcept;
    std::unique_ptr<Impl> impl_;
};

// Finds where a JSON object or array ends in bytes that come piece by piece, so that
// it can be parsed on its own: only its strings and brackets are followed, and the
// parse checks the rest. Up to 15 bytes past the end of what it is given are read,
// whatever they hold.
class JsonValueEnd {
public:
    // `bytes` begin with the value's opening bracket and hold at least what the last
    // call was given. Gives the offset just past the closing bracket, or none while the
    // value goes on beyond `bytes`.
    std::optional<std::size_t> find(std::string_view bytes);

private:
    std::size_t scanned_ = 0;
    std::size_t depth_ = 0;
    bool inString_ = false;
};

// Reads the members of one record object with the tolerant rules of our documents:
// a missing or null member gives none, a present member of the wrong type throws.
class JsonObjectReader {
public:
    explicit JsonObjectReader(const JsonValue& value);

    std::optional<JsonValue> present(std::string_view name) const;  // missing or null: none
    JsonValue required(std::string_view name) const;                 // missing or null: throws

    std::optional<std::string> optionalString(std::string_view name) const;
    std::optional<std::int64_t> optionalInt64(std::string_view name) const;
    std::optional<bool> optionalBool(std::string_view name) const;
    std::optional<Date> optionalDate(std::string_view name) const;
    std::optional<std::vector<std::string>> optionalStringArray(std::string_view name) const;

    // What present() gives for each of the names, found in one pass over the object
    // rather than one search per name. Quickest when the names are in the order the
    // members are written in (ascending).
    template <std::size_t N>
    std::array<std::optional<JsonValue>, N> presentMembers(const std::array<std::string_view, N>& names) const {
        std::array<std::optional<JsonValue>, N> found;
        findPresent(names.data(), found.data(), N);
        return found;
    }
    // The value required(name) gives, from a value presentMembers found.
    static JsonValue required(const std::optional<JsonValue>& found, std::string_view name);

private:
    void findPresent(const std::string_view* names, std::optional<JsonValue>* found, std::size_t count) const;
    JsonValue object_;
};

// Writers and readers of whole documents, as the store makes them.
class JsonEncoder {
public:
    explicit JsonEncoder(bool pretty) : pretty_(pretty) {}
    bool isPretty() const { return pretty_; }

    template <typename T> std::string encode(const T& value) const {
        JsonWriter writer(pretty_);
        encodeJSON(writer, value);
        return writer.take();
    }

private:
    bool pretty_;
};

class JsonDecoder {
public:
    template <typename T> T decode(std::string_view bytes) const {
        JsonDocument document = JsonDocument::parse(bytes);
        return decodeJSON<T>(document.root());
    }
    // For a string with JsonDocument::padding bytes of spare capacity: read in place.
    template <typename T> T decodeInPlace(const std::string& bytes) const {
        JsonDocument document = bytes.capacity() - bytes.size() >= JsonDocument::padding
                                    ? JsonDocument::parsePadded(bytes)
                                    : JsonDocument::parse(bytes);
        return decodeJSON<T>(document.root());
    }
    // The same, letting the bytes go once they are parsed: the parsed document holds its
    // own copy of every text, so a large document is not held twice while it is decoded.
    template <typename T> T decodeTaking(std::string bytes) const {
        JsonDocument document = bytes.capacity() - bytes.size() >= JsonDocument::padding
                                    ? JsonDocument::parsePadded(bytes)
                                    : JsonDocument::parse(bytes);
        std::string().swap(bytes);
        return decodeJSON<T>(document.root());
    }
};

}  // namespace vellumor
