// An optional value held behind a pointer: a record whose field is usually empty pays a
// pointer for it rather than the whole value. It reads like std::optional and copies
// like one (a copy copies the value).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellumor {

// Two owning wrappers keep rarely filled fields down to a pointer, which is null while there is
// nothing to hold. Boxed puts a single value on the heap and BoxedList a whole vector; copying
// either allocates a separate copy, while moving hands over the pointer and leaves the source
// empty. Comparisons look through the pointer at the contents, so separately allocated equals
// compare equal. Reading a Boxed needs a check first, whereas an empty BoxedList can still be
// iterated, because it then lends out a shared empty vector.
template <typename T> class Boxed {
public:
    Boxed() = default;
    Boxed(std::nullopt_t) {}
    // The excluded types have constructors of their own. Without the Boxed exclusion, copying from
    // a non-const Boxed could bind here as a better match than the copy constructor's const
    // reference.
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
    // The new value is allocated before the old one is freed, so a copy that throws leaves this
    // object as it was.
    Boxed& operator=(const Boxed& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;

    void reset() { value_.reset(); }
    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    // The dereferencing operators check nothing, so the caller must know that a value is held.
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
    // A plain value equals only a box that holds an equal one: an empty Boxed<int> differs from 0.
    template <typename U>
        requires(!std::is_same_v<U, Boxed> && !std::is_same_v<U, std::optional<T>> &&
                 !std::is_same_v<U, std::nullopt_t> && requires(const T& held, const U& other) { held == other; })
    friend bool operator==(const Boxed& boxed, const U& value) {
        return boxed.has_value() && *boxed == value;
    }

private:
    std::unique_ptr<T> value_;
};

// A list held behind a pointer, and no list at all while empty: for the lists most
// records leave empty. It reads like a std::vector and copies like one.
template <typename T> class BoxedList {
public:
    BoxedList() = default;
    // An empty vector is dropped rather than stored, which lets empty() test the pointer alone.
    BoxedList(std::vector<T> items) {
        if (!items.empty()) items_ = std::make_unique<std::vector<T>>(std::move(items));
    }
    BoxedList(std::initializer_list<T> items) : BoxedList(std::vector<T>(items)) {}
    BoxedList(const BoxedList& other) : BoxedList(other.vector()) {}
    BoxedList(BoxedList&&) noexcept = default;
    BoxedList& operator=(const BoxedList& other) {
        if (this != &other) *this = BoxedList(other);
        return *this;
    }
    BoxedList& operator=(BoxedList&&) noexcept = default;

    const std::vector<T>& vector() const { return items_ ? *items_ : none(); }
    operator const std::vector<T>&() const { return vector(); }

    bool empty() const { return !items_; }
    std::size_t size() const { return vector().size(); }
    auto begin() const { return vector().begin(); }
    auto end() const { return vector().end(); }
    // Unlike size() and the iterators, this and the two below go straight through the pointer, so
    // the list must not be empty.
    const T& operator[](std::size_t at) const { return (*items_)[at]; }
    const T& front() const { return items_->front(); }
    const T& back() const { return items_->back(); }

    template <typename... Arguments> T& emplace_back(Arguments&&... arguments) {
        if (!items_) items_ = std::make_unique<std::vector<T>>();
        return items_->emplace_back(std::forward<Arguments>(arguments)...);
    }
    void push_back(T item) { emplace_back(std::move(item)); }
    void clear() { items_.reset(); }

    friend bool operator==(const BoxedList& a, const BoxedList& b) { return a.vector() == b.vector(); }
    friend bool operator==(const BoxedList& list, const std::vector<T>& items) { return list.vector() == items; }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> empty;
        return empty;
    }
    std::unique_ptr<std::vector<T>> items_;
};

}  // namespace vellumor
