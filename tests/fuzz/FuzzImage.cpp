// The photograph decoders (PNG, JPEG, TIFF) on any bytes.
//
// Input: the bytes of a file. Every input must either decode, with the
// header ReadImageInfo gives and every row of it handed on in order, or
// raise one InputError whose message names the file; anything else (another
// exception, a crash, a read outside a row) ends the run. Every sample handed
// on is read, so that AddressSanitizer checks the rows; the rows are decoded
// into room of exactly the size asked for, so that it checks the writes too.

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
    } catch (const InputError& Error) {
        Require(Named(Error), "a decoding error names the file on one line");
        Require(!Told || Header, "a header that decoded reads");
    }
    // The sum of the samples goes somewhere, so that reading them is not left out.
    Kept = Sum;
    return 0;
}
