// The photograph decoders (PNG, JPEG, TIFF) on any bytes.
//
// Input: the bytes of a file. Every input must either decode, with the
// header ReadImageInfo gives and every row of it handed on in order, or
// raise one InputError whose message names the file; anything else (another
// exception, a crash, a read outside a row) ends the run. Every sample handed
// on is read, so that AddressSanitizer checks the rows; the rows are decoded
// into room of exactly the size asked for, so that it checks the writes too.
// Each input is then decoded for a sink that takes pixels in any order (an
// interlaced PNG pass by pass), which must agree with the first decoding.

#include "FuzzChecks.h"
#include "inputs/ImageFile.h"
#include "inputs/InputError.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace {

// Where the sum of the samples read goes.
volatile unsigned Kept;

// A limit that keeps any one input's memory and time small.
constexpr std::uint64_t MaxPixels = 1 << 22;

using FuzzChecks::Require;

bool Named(const InputError& Error)
{
    return FuzzChecks::OneLineNaming(Error.what(), "fuzz.img");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::span<const std::uint8_t> Bytes(Data, Size);
    std::optional<ImageInfo> Header;
    try {
        Header = ReadImageInfo("fuzz.img", Bytes);
        Require(Header->Width > 0 && Header->Height > 0, "a header has pixels");
        Require(Header->Channels == 1 || Header->Channels == 3, "1 or 3 channels");
        Require(Header->Bits == 8 || Header->Bits == 16, "8 or 16 bits");
    } catch (const InputError& Error) {
        Require(Named(Error), "a header's error names the file on one line");
    }
    std::optional<ImageInfo> Told;
    std::unique_ptr<std::uint8_t[]> Room;
    int Rows = 0;
    unsigned Sum = 0;
    bool InOrder = false;  // decoded whole in order
    try {
        DecodeImage(
            "fuzz.img", Bytes, MaxPixels,
            [&](const ImageInfo& Info) {
                Require(!Told, "OnInfo is called once");
                Told = Info;
            },
            [&](const PixelRows& Run) {
                Require(Told.has_value(), "OnInfo comes before the rows");
                Require(Run.Width == Told->Width && Run.Channels == Told->Channels && Run.Bits == Told->Bits,
                        "the rows are as the header says");
                Require(Run.Count > 0 && Rows + Run.Count <= Told->Height, "no more rows than the height");
                const std::size_t RowBytes =
                    std::size_t(Run.Width) * std::size_t(Run.Channels) * std::size_t(Run.Bits / 8);
                Require(Run.RowBytes >= RowBytes, "rows do not overlap");
                for (int i = 0; i < Run.Count; ++i)
                    for (std::size_t k = 0; k < RowBytes; ++k)
                        Sum += Run.Row(i)[k];
                Rows += Run.Count;
            },
            [&](std::size_t RowBytes, int Count) {
                Room = std::make_unique<std::uint8_t[]>(RowBytes * std::size_t(Count));
                return Room.get();
            });
        Require(Told.has_value() && Rows == Told->Height, "a decoded image hands on every row");
        Require(Header.has_value(), "a decoded image has a header ReadImageInfo reads");
        Require(Header->Format == Told->Format && Header->Width == Told->Width && Header->Height == Told->Height &&
                    Header->Channels == Told->Channels && Header->Bits == Told->Bits &&
                    Header->IccProfile == Told->IccProfile,
                "ReadImageInfo and DecodeImage agree");
        InOrder = true;
    } catch (const InputError& Error) {
        Require(Named(Error), "a decoding error names the file on one line");
        Require(!Told || Header, "a header that decoded reads");
    }
    // Again with a sink that takes the pixels in any order (as the image
    // counter does): an interlaced PNG then comes pass by pass. The same
    // input decodes or fails as above, and hands on every pixel once: as
    // many pixels, and the same samples, whatever their order.
    std::uint64_t Pixels = 0;
    unsigned AnySum = 0;
    bool Decoded = false;
    try {
        std::optional<ImageInfo> Again;
        DecodeImage(
            "fuzz.img", Bytes, MaxPixels, [&](const ImageInfo& Info) { Again = Info; },
            RowSink::AnyOrder([&](const PixelRows& Run) {
                Require(Again.has_value(), "OnInfo comes before the rows in any order too");
                Require(Run.Width > 0 && Run.Width <= Again->Width && Run.Channels == Again->Channels &&
                            Run.Bits == Again->Bits,
                        "a pass's rows are no wider than the image");
                const std::size_t RowBytes =
                    std::size_t(Run.Width) * std::size_t(Run.Channels) * std::size_t(Run.Bits / 8);
                Require(Run.RowBytes >= RowBytes, "rows in any order do not overlap");
                for (int i = 0; i < Run.Count; ++i)
                    for (std::size_t k = 0; k < RowBytes; ++k)
                        AnySum += Run.Row(i)[k];
                Pixels += std::uint64_t(Run.Width) * std::uint64_t(Run.Count);
                Require(Pixels <= std::uint64_t(Again->Width) * std::uint64_t(Again->Height),
                        "no more pixels than the image has");
            }),
            {});
        Decoded = true;
        Require(Again.has_value() && Pixels == std::uint64_t(Again->Width) * std::uint64_t(Again->Height),
                "every pixel is handed on once in any order");
    } catch (const InputError& Error) {
        Require(Named(Error), "a decoding error in any order names the file on one line");
    }
    Require(Decoded == InOrder, "both orders decode the same inputs");
    Require(!Decoded || AnySum == Sum, "both orders hand on the same samples");
    // The sums of the samples go somewhere, so that reading them is not left out.
    Kept = Sum + AnySum;
    return 0;
}
