// String fields of the history's records, held in less room than a std::string each:
// a long history holds them once per entry, and most of them repeat or have one shape.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumor {

// An optional string shared by the records that hold the same one, as the applications
// entries come from are: a handful of names, repeated entry after entry. It reads like
// std::optional<std::string>; a copy shares the text, which is never changed.
class SharedString {
public:
    SharedString() = default;
    SharedString(std::nullopt_t) {}
    SharedString(std::string_view text);
    SharedString(const std::string& text) : SharedString(std::string_view(text)) {}
    SharedString(const char* text) : SharedString(std::string_view(text)) {}
    SharedString(const std::optional<std::string>& text);
    SharedString(const SharedString& other) noexcept;
    SharedString(SharedString&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
    SharedString& operator=(const SharedString& other) noexcept;
    SharedString& operator=(SharedString&& other) noexcept;
    ~SharedString() { release(); }

    bool has_value() const { return node_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const std::string& operator*() const { return node_->text; }
    const std::string* operator->() const { return &node_->text; }
    std::optional<std::string> optional() const;

    friend bool operator==(const SharedString& a, const SharedString& b) {
        return a.node_ == b.node_ || (a.node_ && b.node_ && a.node_->text == b.node_->text);
    }
    friend bool operator==(const SharedString& shared, std::nullopt_t) { return !shared.has_value(); }
    friend bool operator==(const SharedString& shared, const std::optional<std::string>& text) {
        return shared.has_value() == text.has_value() && (!text || *shared == *text);
    }
    friend bool operator==(const SharedString& shared, std::string_view text) {
        return shared.has_value() && *shared == text;
    }
    friend bool operator==(const SharedString& shared, const std::string& text) {
        return shared == std::string_view(text);
    }
    friend bool operator==(const SharedString& shared, const char* text) { return shared == std::string_view(text); }

private:
    struct Node {
        std::atomic<std::uint32_t> references{1};
        std::string text;
    };
    void release() noexcept;
    Node* node_ = nullptr;
};

// A content hash as an entry keeps it. The hashes this program makes, a letter, a colon
// and 64 lower-case hexadecimal digits, are packed into their 33 bytes in place; any
// other text (a history written elsewhere may hold one) is kept as it is, on the heap.
class PackedHash {
public:
    PackedHash() = default;
    PackedHash(std::string_view text);
    PackedHash(const std::string& text) : PackedHash(std::string_view(text)) {}
    PackedHash(const char* text) : PackedHash(std::string_view(text)) {}
    PackedHash(const PackedHash& other);
    PackedHash(PackedHash&& other) noexcept;
    PackedHash& operator=(const PackedHash& other);
    PackedHash& operator=(PackedHash&& other) noexcept;
    ~PackedHash() { clear(); }

    std::string string() const;
    // The same text, spelled into `buffer` unless it is held as it is: for writers that
    // copy it at once.
    using Spelling = std::array<char, 66>;
    std::string_view view(Spelling& buffer) const;
    bool empty() const { return form_ == Form::empty; }
    std::size_t size() const;
    // For hash tables; the same for equal hashes.
    std::size_t tableHash() const;

    friend bool operator==(const PackedHash& a, const PackedHash& b);
    friend bool operator==(const PackedHash& packed, std::string_view text);
    friend bool operator==(const PackedHash& packed, const std::string& text) {
        return packed == std::string_view(text);
    }
    friend bool operator==(const PackedHash& packed, const char* text) { return packed == std::string_view(text); }

private:
    enum class Form : std::uint8_t { empty, packed, other };
    static constexpr std::size_t digestBytes = 32;
    static constexpr std::size_t packedLength = 2 + 2 * digestBytes;
    static_assert(std::tuple_size_v<Spelling> == packedLength);

    // Whether `text` has the packed shape; if so and `digest` is given, its bytes.
    static bool unpacks(std::string_view text, unsigned char* digest);
    const std::string* other() const;
    void clear() noexcept;

    // The digest, or (the other form) the address of the heap string. Byte-aligned, so
    // that an entry can hold the hash without padding around it.
    std::array<unsigned char, digestBytes> bytes_{};
    char letter_ = 0;
    Form form_ = Form::empty;
};

}  // namespace vellumor
