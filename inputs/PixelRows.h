// Decoded pixels as the image readers hand them on, a run of rows at a time,
// so that memory stays bounded by the decoder's own buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct PixelRows {
    const std::uint8_t* Samples = nullptr;  // the first row's first sample
    int Width = 0;                          // pixels a row
    int Count = 0;                          // rows in this run
    int Channels = 3;                       // 1: grey, 3: R, G, B, interleaved (alpha is dropped)
    int Bits = 8;                           // 8, or 16 in the machine's byte order
    std::size_t RowBytes = 0;               // from one row's start to the next

    const std::uint8_t* Row(int i) const { return Samples + std::size_t(i) * RowBytes; }
};

// Takes each run of rows in order, top row first. The samples are valid only
// during the call.
using RowSink = std::function<void(const PixelRows&)>;

// Room that a sink holds for a reader to decode its next run into: Count
// rows of RowBytes bytes, one after the other, or null where it has none (the
// reader then uses a buffer of its own). A run decoded there and handed on
// with its samples in that room is taken without a copy. Asking again
// without handing rows on gives the same room.
using RowRoom = std::function<std::uint8_t*(std::size_t RowBytes, int Count)>;
