// Memory for a picture's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct FreePixels {
    void operator()(std::uint32_t* Pixels) const;
};
using PixelMemory = std::unique_ptr<std::uint32_t[], FreePixels>;

// Memory for Count pixels, not cleared. A large picture (an export) lives in
// memory the kernel may back with huge pages, so that touching it takes a
// handful of page faults instead of one per 4 KiB. Null when the memory
// cannot be had.
PixelMemory AllocatePixels(std::size_t Count);
