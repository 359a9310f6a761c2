// Program text: up to 255 single-byte code page 437 characters, length-prefixed.
// The capacity is fixed so that records holding text stay plain values, and every
// way of building text cuts at 255, so no caller has to remember the limit.
#pragma once

#include <cstdint>
#include <string_view>

struct Text
{
    static constexpr int capacity = 255;

    std::uint8_t length = 0;
    char chars[capacity] = {};

    constexpr Text() = default;
    constexpr Text(const char* text) : Text(std::string_view(text)) {}
    constexpr Text(std::string_view text)
    {
        const int count = text.size() > capacity ? capacity : static_cast<int>(text.size());
        for (int i = 0; i < count; ++i)
            chars[i] = text[i];
        length = static_cast<std::uint8_t>(count);
    }

    static constexpr Text Of(char c)
    {
        Text t;
        t.chars[0] = c;
        t.length = 1;
        return t;
    }

    constexpr int Length() const { return length; }
    constexpr bool IsEmpty() const { return length == 0; }
    constexpr std::string_view View() const { return std::string_view(chars, length); }

    // Characters are numbered from 1, as everywhere in the program.
    constexpr std::uint8_t At(int position) const { return static_cast<std::uint8_t>(chars[position - 1]); }
    constexpr void SetAt(int position, char c) { chars[position - 1] = c; }

    constexpr void Append(char c)
    {
        if (length < capacity)
            chars[length++] = c;
    }
    constexpr void Append(std::string_view text)
    {
        for (char c : text)
            Append(c);
    }
    constexpr void Append(const char* text) { Append(std::string_view(text)); }
    constexpr void Append(const Text& text) { Append(text.View()); }

    // Inserts before position (1..length + 1); a full text loses its last character.
    constexpr void Insert(int position, char c)
    {
        if (position < 1 || position > length + 1)
            return;
        int last = length < capacity ? length : capacity - 1;
        for (int i = last; i > position - 1; --i)
            chars[i] = chars[i - 1];
        chars[position - 1] = c;
        if (length < capacity)
            ++length;
    }

    // Deletes count characters from position on; positions behind the end delete nothing.
    constexpr void Delete(int position, int count = 1)
    {
        if (position < 1 || position > length || count <= 0)
            return;
        if (count > length - position + 1)
            count = length - position + 1;
        for (int i = position - 1; i + count < length; ++i)
            chars[i] = chars[i + count];
        length = static_cast<std::uint8_t>(length - count);
    }

    constexpr void Truncate(int newLength)
    {
        if (newLength >= 0 && newLength < length)
            length = static_cast<std::uint8_t>(newLength);
    }

    // Characters from..to (1-based, inclusive) that exist; empty when none do.
    constexpr Text Slice(int from, int to) const
    {
        Text t;
        if (from < 1)
            from = 1;
        for (int i = from; i <= to && i <= length; ++i)
            t.Append(chars[i - 1]);
        return t;
    }

    friend constexpr bool operator==(const Text& a, const Text& b) { return a.View() == b.View(); }
    friend constexpr Text operator+(Text a, const Text& b)
    {
        a.Append(b);
        return a;
    }
    friend constexpr Text operator+(Text a, char c)
    {
        a.Append(c);
        return a;
    }
};

static_assert(sizeof(Text) == 256);
