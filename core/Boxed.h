// An optional value held behind a pointer: a record whose field is usually empty pays a
// pointer for it rather than the whole value. It reads like std::optional and copies
// like one (a copy copies the value).
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vellumor {

template <typename T> class Boxed {
public:
    Boxed() = default;
    Boxed(std::nullopt_t) {}
    template <typename U = T>
        requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>>)
    Boxed(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}
    Boxed(std::optional<T> value) {
        if (value) value_ = std::make_unique<T>(std::move(*value));
    }
    Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;

    void reset() { value_.reset(); }
    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return value_.get(); }
    T* operator->() { return value_.get(); }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
    }
    friend bool operator==(const Boxed& boxed, std::nullopt_t) { return !boxed.has_value(); }
    friend bool operator==(const Boxed& boxed, const std::optional<T>& value) {
        return boxed.has_value() == value.has_value() && (!value || *boxed == *value);
    }
    template <typename U>
        requires(!std::is_same_v<U, Boxed> && !std::is_same_v<U, std::optional<T>> &&
                 !std::is_same_v<U, std::nullopt_t> && requires(const T& held, const U& other) { held == other; })
    friend bool operator==(const Boxed& boxed, const U& value) {
        return boxed.has_value() && *boxed == value;
    }

private:
    std::unique_ptr<T> value_;
};

}  // namespace vellumor
