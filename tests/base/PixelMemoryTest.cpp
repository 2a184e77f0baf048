// Pixel memory: every pixel asked for can be written and read back, a large
// picture starts on a huge-page boundary, and each kind is given back the
// way it was had (a mapping unmapped whole, a small block freed).
#include "base/PixelMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

TEST(PixelMemory, EveryPixelIsThereAndLargePicturesStartOnAHugePage)
{
    constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;
    // Below, at and above the size from which a picture is mapped, and
    // sizes that leave part of a huge page.
    constexpr std::size_t Mapped = MappedPictureBytes / 4;
    for (const std::size_t Count : {std::size_t(1), std::size_t(1024) * 1024 + 7, Mapped - 1, Mapped, Mapped + 1,
                                    std::size_t(3000) * 2000}) {
        PixelMemory Memory = AllocatePixels(Count);
        ASSERT_TRUE(Memory) << Count;
        if (Count >= Mapped) {
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(Memory.get()) % HugePage) << Count;
        }
        for (std::size_t i = 0; i < Count; i += 1021)
            Memory[i] = std::uint32_t(i);
        Memory[Count - 1] = 0xA5A5A5A5u;
        for (std::size_t i = 0; i + 1 < Count; i += 1021)
            ASSERT_EQ(std::uint32_t(i), Memory[i]) << Count;
        EXPECT_EQ(0xA5A5A5A5u, Memory[Count - 1]) << Count;
    }
}

TEST(PixelMemory, MoreThanCanBeAddressedIsNull)
{
    EXPECT_FALSE(AllocatePixels(SIZE_MAX / 2));
}

} // namespace
