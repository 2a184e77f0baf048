// Decoded pixels as the image readers hand them on, a run of rows at a time,
// so that memory stays bounded by the decoder's own buffers.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

struct PixelRows {
    const std::uint8_t* Samples = nullptr;  // the first row's first sample
    int Width = 0;                          // pixels a row
    int Count = 0;                          // rows in this run
    int Channels = 3;                       // 1: grey, 3: R, G, B, interleaved (alpha is dropped)
    int Bits = 8;                           // 8, or 16 in the machine's byte order
    std::size_t RowBytes = 0;               // from one row's start to the next

    const std::uint8_t* Row(int i) const { return Samples + std::size_t(i) * RowBytes; }
};

// Takes each run of rows. The samples are valid only during the call.
//
// By default the rows are the image's, in order, top row first, each as
// wide as the image. A sink made with AnyOrder() needs every pixel exactly
// once and not its place (it counts pixels): a reader may then hand on rows
// of other widths in another order where that saves memory. An interlaced
// PNG is so handed on pass by pass, each of the seven reduced images of
// Adam7 in turn, its rows as wide as the pass (PixelRows::Width), instead of
// being held whole until its last pass completes the first row.
class RowSink {
public:
    RowSink() = default;
    template <class Take>
        requires(!std::same_as<std::remove_cvref_t<Take>, RowSink> &&
                 std::is_invocable_v<std::remove_cvref_t<Take>&, const PixelRows&>)
    RowSink(Take&& Function) : FTake(std::forward<Take>(Function))
    {
    }

    // A sink that takes the pixels in any order, as above.
    static RowSink AnyOrder(std::function<void(const PixelRows&)> Take)
    {
        RowSink Sink(std::move(Take));
        Sink.FAnyOrder = true;
        return Sink;
    }

    bool InAnyOrder() const noexcept { return FAnyOrder; }
    explicit operator bool() const noexcept { return bool(FTake); }
    void operator()(const PixelRows& Rows) const { FTake(Rows); }

private:
    std::function<void(const PixelRows&)> FTake;
    bool FAnyOrder = false;
};

// Room that a sink holds for a reader to decode its next run into: Count
// rows of RowBytes bytes, one after the other, or null where it has none (the
// reader then uses a buffer of its own). A run decoded there and handed on
// with its samples in that room is taken without a copy. Asking again
// without handing rows on gives the same room.
using RowRoom = std::function<std::uint8_t*(std::size_t RowBytes, int Count)>;
