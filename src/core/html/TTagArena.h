// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Memory for the tags of one parse: tags are made in large blocks and destroyed together,
// first to last, which is much cheaper than one heap block per tag.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class THtmlTag;

class TTagArena
{
public:
    TTagArena() = default;
    ~TTagArena();
    TTagArena(const TTagArena&) = delete;
    TTagArena& operator=(const TTagArena&) = delete;

    /// A new T made from AArgs; it lives until Clear or the arena's end.
    template <class T, class... Args> T* Make(Args&&... AArgs)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t) && sizeof(T) <= kBlockSize);
        MakeRoom(m_Made); // so that recording the tag cannot fail once it is made
        T* tag = ::new (Allocate(sizeof(T))) T(std::forward<Args>(AArgs)...);
        m_Made.push_back(tag);
        return tag;
    }

    /// Destroys every tag made, in the order they were made, and releases the memory.
    void Clear();

    /// Grows AList geometrically when it is full, so that one more entry fits.
    template <class List> static void MakeRoom(List& AList)
    {
        if (AList.size() == AList.capacity()) {
            AList.reserve(AList.capacity() < 16 ? 16 : AList.capacity() * 2);
        }
    }

private:
    void* Allocate(std::size_t ASize);

    // Below the size whose release makes the C library sweep all its small free blocks.
    static constexpr std::size_t kBlockSize = 32 * 1024 - 64;
    std::vector<std::unique_ptr<std::byte[]>> m_Blocks;
    std::size_t m_Used = kBlockSize;
    std::vector<THtmlTag*> m_Made;
};
