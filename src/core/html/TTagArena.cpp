// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/TTagArena.h"

#include "core/html/THtmlTag.h"

TTagArena::~TTagArena()
{
    Clear();
}

void TTagArena::Clear()
{
    // Only the destructors run here. The memory goes afterwards, when the blocks are dropped.
    for (THtmlTag* tag : m_Made) {
        tag->~THtmlTag();
    }
    m_Made.clear();
    m_Blocks.clear();
    // Setting m_Used to the full block size makes the next Allocate start a fresh block.
    m_Used = kBlockSize;
}

void* TTagArena::Allocate(std::size_t ASize)
{
    constexpr std::size_t align = alignof(std::max_align_t);
    // Rounds up to the alignment. With an alignment of 16, a size of 40 takes 48 bytes.
    const std::size_t size = (ASize + align - 1) / align * align;
    // The unused tail of the current block is left behind.
    if (m_Used + size > kBlockSize) {
        m_Blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize));
        m_Used = 0;
    }
    void* memory = m_Blocks.back().get() + m_Used;
    m_Used += size;
    return memory;
}
