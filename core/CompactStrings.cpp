/*
 * Implements two compact string holders. SharedString points at a reference-counted node, so equal
 * texts made close together on one thread can share an allocation, and the last holder to let go
 * deletes it. PackedHash keeps a letter, a colon and lower-case hex digits as raw digest bytes,
 * and uses those same bytes for a pointer to a heap string when the text has another shape. Its
 * form tag tells which reading applies, so the tag is consulted before the bytes.
 */
#include "core/CompactStrings.h"

#include "core/Hex.h"

#include <cstring>
#include <functional>
#include <utility>

namespace vellumor {

// ---- SharedString

SharedString::SharedString(std::string_view text) {
    // The strings this thread made last, so that the next entry naming the same
    // application shares its text: a handful covers a history's runs of entries from the
    // same few places.
    thread_local std::array<SharedString, 8> recent;
    // Counts the texts this thread has stored; modulo eight it picks the slot, so the ninth new
    // text replaces the first. That drops only the cache's reference, and entries still holding
    // the node keep it alive.
    thread_local std::size_t next = 0;
    for (const SharedString& held : recent)
        if (held.node_ != nullptr && held.node_->text == text) {
            *this = held;
            return;
        }
    node_ = new Node{{1}, std::string(text)};
    recent[next++ % recent.size()] = *this;
}

// No value leaves the node null, while an empty string gets a node, so optional() can tell the two
// apart.
SharedString::SharedString(const std::optional<std::string>& text) {
    if (text) *this = SharedString(std::string_view(*text));
}

SharedString::SharedString(const SharedString& other) noexcept : node_(other.node_) {
    if (node_ != nullptr) node_->references.fetch_add(1, std::memory_order_relaxed);
}

SharedString& SharedString::operator=(const SharedString& other) noexcept {
    // Counting up before release() makes self-assignment work: a sole holder goes from 1 to 2 and
    // back to 1, where the other order would reach 0 and delete the node.
    if (other.node_ != nullptr) other.node_->references.fetch_add(1, std::memory_order_relaxed);
    release();
    node_ = other.node_;
    return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
    if (this != &other) {
        release();
        node_ = std::exchange(other.node_, nullptr);
    }
    return *this;
}

std::optional<std::string> SharedString::optional() const {
    if (node_ == nullptr) return std::nullopt;
    return node_->text;
}

void SharedString::release() noexcept {
    // fetch_sub returns the count before the drop, so 1 means this was the last holder.
    // Acquire-release order makes the other holders' earlier use of the node happen before the
    // delete.
    if (node_ != nullptr && node_->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node_;
    node_ = nullptr;
}

// ---- PackedHash

bool PackedHash::unpacks(std::string_view text, unsigned char* digest) {
    if (text.size() != packedLength || text[1] != ':') return false;
    for (std::size_t i = 0; i < digestBytes; ++i) {
        // Upper-case digits are refused because the packed form does not record case and could not
        // give them back. The pair "af" becomes 10 << 4 | 15 = 175.
        const int high = Hex::value(text[2 + 2 * i], Hex::Case::lower);
        const int low = Hex::value(text[3 + 2 * i], Hex::Case::lower);
        if (high < 0 || low < 0) return false;
        if (digest != nullptr) digest[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return true;
}

PackedHash::PackedHash(std::string_view text) {
    if (text.empty()) return;
    if (unpacks(text, bytes_.data())) {
        letter_ = text[0];
        form_ = Form::packed;
        return;
    }
    // The pointer goes into the digest's own bytes, over anything unpacks() wrote before it gave
    // up.
    const auto* held = new std::string(text);
    std::memcpy(bytes_.data(), &held, sizeof held);
    form_ = Form::other;
}

const std::string* PackedHash::other() const {
    const std::string* held = nullptr;
    std::memcpy(&held, bytes_.data(), sizeof held);
    return held;
}

void PackedHash::clear() noexcept {
    if (form_ == Form::other) delete other();
    form_ = Form::empty;
}

PackedHash::PackedHash(const PackedHash& other) : bytes_(other.bytes_), letter_(other.letter_), form_(other.form_) {
    if (form_ == Form::other) {
        // The initialiser copied only the pointer; without a string of its own, both objects would
        // delete the same one.
        const auto* held = new std::string(*other.other());
        std::memcpy(bytes_.data(), &held, sizeof held);
    }
}

// The source's bytes still hold any pointer, but once marked empty it no longer owns the string.
PackedHash::PackedHash(PackedHash&& other) noexcept
    : bytes_(other.bytes_), letter_(other.letter_), form_(std::exchange(other.form_, Form::empty)) {}

PackedHash& PackedHash::operator=(const PackedHash& other) {
    if (this != &other) *this = PackedHash(other);
    return *this;
}

PackedHash& PackedHash::operator=(PackedHash&& other) noexcept {
    if (this != &other) {
        clear();
        bytes_ = other.bytes_;
        letter_ = other.letter_;
        form_ = std::exchange(other.form_, Form::empty);
    }
    return *this;
}

// The result points into the caller's buffer for a packed hash and into the held string for the
// other form, so it must not outlive either.
std::string_view PackedHash::view(Spelling& buffer) const {
    switch (form_) {
    case Form::empty: return {};
    case Form::other: return *other();
    case Form::packed: break;
    }
    buffer[0] = letter_;
    buffer[1] = ':';
    Hex::write(bytes_, buffer.data() + 2);
    return {buffer.data(), buffer.size()};
}

std::string PackedHash::string() const {
    Spelling buffer;
    return std::string(view(buffer));
}

std::size_t PackedHash::size() const {
    switch (form_) {
    case Form::empty: return 0;
    case Form::other: return other()->size();
    case Form::packed: break;
    }
    return packedLength;
}

std::size_t PackedHash::tableHash() const {
    switch (form_) {
    case Form::empty: return 0;
    case Form::other: return std::hash<std::string>{}(*other());
    case Form::packed: break;
    }
    // Every word of the digest is mixed in: a history made to hold digests alike in part
    // costs no more time than any other.
    std::uint64_t hash = 0x9E3779B97F4A7C15u ^ static_cast<unsigned char>(letter_);
    for (std::size_t at = 0; at < digestBytes; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes_.data() + at, sizeof word);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDu;
        hash ^= hash >> 32;
    }
    // A last mix, so that the low bits a table uses depend on every bit.
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53u;
    hash ^= hash >> 33;
    return static_cast<std::size_t>(hash);
}

// Forms can be compared first because the constructor packs every text that fits, so one text does
// not occur in two forms.
bool operator==(const PackedHash& a, const PackedHash& b) {
    if (a.form_ != b.form_) return false;
    switch (a.form_) {
    case PackedHash::Form::empty: return true;
    case PackedHash::Form::other: return std::string_view(*a.other()) == std::string_view(*b.other());
    case PackedHash::Form::packed: return a.letter_ == b.letter_ && a.bytes_ == b.bytes_;
    }
    return false;
}

bool operator==(const PackedHash& packed, std::string_view text) {
    switch (packed.form_) {
    case PackedHash::Form::empty: return text.empty();
    case PackedHash::Form::other: return std::string_view(*packed.other()) == text;
    case PackedHash::Form::packed: break;
    }
    std::array<unsigned char, PackedHash::digestBytes> digest;
    // unpacks() checks the length first, so text[0] is read only when it exists.
    return PackedHash::unpacks(text, digest.data()) && text[0] == packed.letter_ && digest == packed.bytes_;
}

}  // namespace vellumor
