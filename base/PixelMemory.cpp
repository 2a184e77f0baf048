/*
 * Hands out pixel buffers from one of two sources and records the source in the deleter. Small
 * requests come from malloc with Mapped left at 0; large ones are trimmed mappings whose byte
 * count the deleter passes to munmap.
 */
#include "base/PixelMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

void FreePixels::operator()(std::uint32_t* Pixels) const
{
    if (Mapped)
        munmap(Pixels, Mapped);
    else
        std::free(Pixels);
}

PixelMemory AllocatePixels(std::size_t Count)
{
    constexpr std::size_t HugePage = std::size_t(2) << 20;
    // The margin of two huge pages keeps the rounding and the extra page below from wrapping.
    if (Count > (SIZE_MAX - 2 * HugePage) / sizeof(std::uint32_t))
        return nullptr;
    const std::size_t Bytes = Count * sizeof(std::uint32_t);
    if (Bytes < MappedPictureBytes)
        return PixelMemory(static_cast<std::uint32_t*>(std::malloc(std::max<std::size_t>(Bytes, 1))));
    // A huge page more than needed, then the ends cut off so that what is
    // left starts and ends on huge-page boundaries.
    const std::size_t Rounded = (Bytes + HugePage - 1) / HugePage * HugePage;
    void* Mapping = mmap(nullptr, Rounded + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapping == MAP_FAILED)
        return nullptr;
    auto* Start = static_cast<std::uint8_t*>(Mapping);
    auto* Aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(Start) + HugePage - 1) /
                                                    HugePage * HugePage);
    if (Aligned > Start)
        munmap(Start, std::size_t(Aligned - Start));
    // For 9 MiB, Rounded is 10 and 12 are mapped; a Start 0.5 past a boundary loses 1.5 in front
    // and 0.5 here.
    if (const std::size_t After = HugePage - std::size_t(Aligned - Start); After > 0)
        munmap(Aligned + Rounded, After);
    madvise(Aligned, Rounded, MADV_HUGEPAGE);
    return PixelMemory(reinterpret_cast<std::uint32_t*>(Aligned), FreePixels{Rounded});
}
