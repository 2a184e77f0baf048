// Memory for a picture's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Frees pixels from malloc, or unmaps a mapping of Mapped bytes.
struct FreePixels {
    std::size_t Mapped = 0;
    void operator()(std::uint32_t* Pixels) const;
};
using PixelMemory = std::unique_ptr<std::uint32_t[], FreePixels>;

// Memory for Count pixels, not cleared. A picture of MappedPictureBytes or
// more is a mapping of its own, aligned to and asked to be backed by huge
// pages, so that touching it takes a handful of page faults instead of one
// per 4 KiB. (From malloc it could land in the heap, whose pages are mostly
// small.) Smaller ones come from malloc: a huge page can stall its first
// touch while the kernel compacts memory to find one, which for a picture of
// a few MiB (1024 x 1024 is 4 MiB) costs more than the faults it saves.
// Null when the memory cannot be had.
inline constexpr std::size_t MappedPictureBytes = std::size_t(8) << 20;
PixelMemory AllocatePixels(std::size_t Count);
