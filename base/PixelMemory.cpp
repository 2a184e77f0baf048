#include "base/PixelMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

void FreePixels::operator()(std::uint32_t* Pixels) const
{
    std::free(Pixels);
}

PixelMemory AllocatePixels(std::size_t Count)
{
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    if (Count > (SIZE_MAX - HugePage) / sizeof(std::uint32_t))
        return nullptr;
    const std::size_t Bytes = Count * sizeof(std::uint32_t);
    if (Bytes < HugePage / 2)
        return PixelMemory(static_cast<std::uint32_t*>(std::malloc(std::max<std::size_t>(Bytes, 1))));
    const std::size_t Rounded = (Bytes + HugePage - 1) / HugePage * HugePage;
    void* Memory = std::aligned_alloc(HugePage, Rounded);
    if (Memory)
        madvise(Memory, Rounded, MADV_HUGEPAGE);
    return PixelMemory(static_cast<std::uint32_t*>(Memory));
}
