// Photographs decoded from PNG, JPEG and TIFF files made at run time with
// libpng, libjpeg and libtiff: every sample of a known picture across the
// formats' depths and layouts, the header and its ICC profile (handed on as
// stored, damaged or not, by every format), an interlaced PNG pass by pass,
// the same files read from a pipe, and one message for each way a file or
// a stream can be refused or found damaged.
#include "inputs/ImageFile.h"

#include "colour/Displays.h"
#include "colour/Planes.h"
#include "common/TemporaryFolder.h"
#include "inputs/DeviceColour.h"
#include "inputs/ImageCounts.h"
#include "inputs/InputError.h"
#include "inputs/InputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#include <zlib.h>

// After <cstdio>: jpeglib.h uses FILE.
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
// The value of sample c of pixel (x, y), as stored in a test file.
using SampleFn = std::function<int(int x, int y, int c)>;

// Both sizes leave a partial tile or strip at the edge: 37 = 2 x 16 + 5 and 21 = 16 + 5, so a
// tiled TIFF has three tiles across and two down, cut on the right and below. At 1 bit a sample a
// row takes 5 bytes, with 3 bits of padding in the last.
constexpr int Width = 37;  // more than two 16-pixel tiles or runs, and odd
constexpr int Height = 21;

// A picture whose samples differ between neighbours, channels and rows, and
// whose 16-bit samples have different high and low bytes.
int Known(int x, int y, int c, int Bits)
{
    // Samples depend on position, channel and depth alone, so the encoders and the functions that
    // give the expected values can each call this on their own and agree without sharing a buffer.
    switch (Bits) {
    case 32:
    // For instance, pixel (1, 0), channel 0 is 4099 + 257 = 4356 = 0x1104; a reader that swapped
    // the bytes would hand on 0x0411 = 1041. The 32-bit case keeps to the same 16-bit range, which
    // a float holds exactly.
    case 16: return (x * 4099 + y * 9001 + c * 23456 + 257) & 0xFFFF;
    case 8: return (x * 37 + y * 91 + c * 53 + 7) & 0xFF;
    // The remainder keeps a value within the depth, as the PNG encoder ORs samples into shared
    // bytes and a larger one would spill into its neighbour. At 2 bits, (3, 1) in channel 0 gives
    // 5 % 4 = 1.
    default: return (x + 2 * y + 3 * c) % (1 << Bits);
    }
}

SampleFn KnownAt(int Bits)
{
    // The depth is captured by value, since the function returned outlives this call.
    return [Bits](int x, int y, int c) { return Known(x, y, c, Bits); };
}

// A smooth picture that JPEG keeps within a few levels.
int Smooth(int x, int y, int c) { return 10 + 2 * x + 3 * y + 50 * c; }

// An ICC profile that libpng's checks accept (a header of ICC.1:2001-04
// section 6.1 with no tags), padded with a pattern to Size bytes.
Bytes IccProfile(std::size_t Size, const char* ColourSpace = "RGB ")
{
    // Size must be at least 132: the 128 bytes of the header and the 4 of the tag count are
    // written whatever it is. Header fields not set below stay zero from the vector's
    // construction.
    Bytes p(Size);
    // ICC numbers are stored with the most significant byte first, whatever the host's order.
    const auto Put32 = [&](std::size_t At, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[At + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    };
    // The header states the full size, 532 for instance. Cutting the bytes afterwards leaves this
    // field as it was, which is what makes the "Truncated" profile further down disagree with
    // itself.
    Put32(0, std::uint32_t(Size));
    Put32(8, 0x02100000);  // version 2.1
    std::memcpy(&p[12], "mntr", 4);
    std::memcpy(&p[16], ColourSpace, 4);
    std::memcpy(&p[20], "XYZ ", 4);
    std::memcpy(&p[36], "acsp", 4);
    // s15Fixed16 is the value times 65536: 0xF6D6 = 63190, and 63190 / 65536 = 0.9642; 0xD32D =
    // 54061 gives 0.8249.
    Put32(68, 0x0000F6D6);  // PCS illuminant D50 (ICC.1 7.2.16): X 0.9642, Y 1, Z 0.8249 in s15Fixed16
    Put32(72, 0x00010000);
    Put32(76, 0x0000D32D);
    Put32(128, 0);  // no tags
    // The pattern repeats every 256 bytes. A full JPEG marker's 65519 bytes are no multiple of
    // that, so a profile put together from its markers in the wrong order would not compare equal.
    for (std::size_t i = 132; i < Size; ++i)
        p[i] = std::uint8_t(i * 31 + 7);
    return p;
}

// ---------------------------------------------------------------- encoders

[[noreturn]] void EncoderFailed(const char* Library, const char* Message)
{
    // Aborting, rather than failing one test, lets this serve as the error handler of libpng and
    // libjpeg, neither of which allows its handler to return. It also tells a file that could not
    // be made from one that was read wrongly.
    std::fprintf(stderr, "%s could not write the test file: %s\n", Library, Message);
    std::abort();
}

// What EncodePng writes and, through PngExpected, what the reader must hand on. Both take the same
// fixture, so a change to a field moves the file and the expectation together. The samples are
// those of Known at Depth.
struct PngFixture {
    int ColourType = PNG_COLOR_TYPE_RGB;
    int Depth = 8;
    bool Interlaced = false;
    bool Transparency = false;  // a tRNS chunk
    int W = Width, H = Height;
    Bytes Icc;
};

// Palette entry i, channel c.
int PaletteSample(int i, int c) { return (i * (7 + 6 * c) + 1 + 50 * c) & 0xFF; }

// Channels as the file stores them, not as they are handed on: an RGBA pixel has 4 here though the
// reader gives 3, and a palette pixel has 1, its index, though the reader gives the 3 of its
// colour.
int StoredChannels(int ColourType)
{
    switch (ColourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// libpng's output callback: the pointer given to png_set_write_fn is the vector that EncodePng
// returns, and it grows with each piece that libpng hands over.
void PngWriteBytes(png_structp Png, png_bytep Data, png_size_t Count)
{
    auto* Out = static_cast<Bytes*>(png_get_io_ptr(Png));
    Out->insert(Out->end(), Data, Data + Count);
}

// There is nothing to flush, but the function has to be given: with a null pointer libpng falls
// back on its own flush, which takes the output pointer for a FILE.
void PngFlush(png_structp) {}

// libpng must not get control back after an error. EncoderFailed ends the process, so EncodePng
// needs no setjmp and no clean-up path.
void PngWriteError(png_structp, png_const_charp Message) { EncoderFailed("libpng", Message); }

Bytes EncodePng(const PngFixture& s)
{
    // The order of calls is libpng's: the output function and IHDR first, then the optional
    // chunks, which png_write_info writes out, then the rows and the end. Out has to live until
    // the write structure is destroyed, which holds a pointer to it.
    Bytes Out;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, nullptr);
    png_infop Info = png_create_info_struct(Png);
    png_set_write_fn(Png, &Out, PngWriteBytes, PngFlush);
    png_set_IHDR(Png, Info, png_uint_32(s.W), png_uint_32(s.H), s.Depth, s.ColourType,
                 s.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> Palette;
    // The palette has an entry for every index that Known can give at this depth, 16 at 4 bits for
    // instance, so no pixel refers past its end.
    if (s.ColourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < (1 << s.Depth); ++i)
            Palette.push_back(png_color{png_byte(PaletteSample(i, 0)), png_byte(PaletteSample(i, 1)),
                                        png_byte(PaletteSample(i, 2))});
        png_set_PLTE(Png, Info, Palette.data(), int(Palette.size()));
    }
    if (s.Transparency) {
        // libpng writes the alphas for a palette image and the single colour for a grey or RGB
        // one, so both can be passed at once. In a grey picture the colour is pixel (0, 0)'s own
        // value, 7 at 8 bits, so that pixel is transparent, and PngExpected still wants it handed
        // on as 7.
        png_byte Alphas[4] = {0, 100, 200, 50};
        png_color_16 Colour{};
        Colour.gray = Colour.red = Colour.green = Colour.blue = png_uint_16(Known(0, 0, 0, s.Depth));
        png_set_tRNS(Png, Info, Alphas, 4, &Colour);
    }
    // libpng checks the profile before it accepts it, so what goes in here has to be well formed.
    // Tests with a damaged profile build the chunk themselves and put it in with
    // WithChunksAfterHeader.
    if (!s.Icc.empty())
        png_set_iCCP(Png, Info, "test", PNG_COMPRESSION_TYPE_BASE, s.Icc.data(), png_uint_32(s.Icc.size()));
    png_write_info(Png, Info);
    const int Channels = StoredChannels(s.ColourType);
    // Rounded up to whole bytes: 37 samples of 2 bits are 74 bits, and (74 + 7) / 8 = 10 bytes.
    const std::size_t RowBytes = (std::size_t(s.W) * std::size_t(Channels) * std::size_t(s.Depth) + 7) / 8;
    // The rows are kept together because png_write_image takes pointers to all of them. They start
    // at zero since samples below 8 bits are ORed in, and the outer vector gets its final size
    // here, so the pointers collected below stay valid.
    std::vector<Bytes> Rows(std::size_t(s.H), Bytes(RowBytes));
    std::vector<png_bytep> Pointers;
    for (int y = 0; y < s.H; ++y) {
        Bytes& Row = Rows[std::size_t(y)];
        for (int x = 0; x < s.W; ++x)
            for (int c = 0; c < Channels; ++c) {
                const int v = Known(x, y, c, s.Depth);
                const std::size_t i = std::size_t(x) * std::size_t(Channels) + std::size_t(c);
                if (s.Depth == 16) {
                    Row[2 * i] = std::uint8_t(v >> 8);  // PNG stores 16-bit samples most significant byte first
                    Row[2 * i + 1] = std::uint8_t(v);
                } else if (s.Depth == 8)
                    Row[i] = std::uint8_t(v);
                else {
                    // The leftmost sample sits in the highest bits of its byte. At 2 bits, sample
                    // 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4, so it fills bits
                    // 5 and 4.
                    const std::size_t Bit = i * std::size_t(s.Depth);
                    Row[Bit / 8] = std::uint8_t(Row[Bit / 8] | v << (8 - s.Depth - int(Bit % 8)));
                }
            }
        Pointers.push_back(Row.data());
    }
    // For an interlaced file libpng picks the pixels of the seven passes out of these full rows
    // itself, so the same rows serve both kinds of file.
    png_write_image(Png, Pointers.data());
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    return Out;
}

// What a PNG's sample c of pixel (x, y) is handed on as.
SampleFn PngExpected(const PngFixture& s)
{
    // The fixture is captured by value, as callers pass temporaries. Alpha needs no case here: the
    // checks ask only for the channels handed on, which come before the stored alpha.
    return [s](int x, int y, int c) {
        // A palette file stores a single sample a pixel, so the index is Known's channel 0, and c
        // selects the channel of the entry it refers to.
        if (s.ColourType == PNG_COLOR_TYPE_PALETTE)
            return PaletteSample(Known(x, y, 0, s.Depth), c);
        const int v = Known(x, y, c, s.Depth);
        // Grey below 8 bits is spread over the full range: at 2 bits the factor is 255 / 3 = 85,
        // so 0, 1, 2, 3 become 0, 85, 170, 255; at 4 bits it is 17 and at 1 bit 255.
        return s.Depth < 8 ? v * (255 / ((1 << s.Depth) - 1)) : v;
    };
}

// What EncodeJpeg writes. Input is the colour space of the values that Sample gives and Stored the
// one in the file; libjpeg converts from one to the other. Components counts the input's samples a
// pixel and has to match Input.
struct JpegFixture {
    int Components = 3;
    J_COLOR_SPACE Input = JCS_RGB;
    J_COLOR_SPACE Stored = JCS_YCbCr;
    bool Subsampled = false;  // 4:2:0 chroma, else 4:4:4
    bool Progressive = false;
    int Quality = 100;
    int W = Width, H = Height;
    SampleFn Sample = Smooth;
    Bytes Icc;
};

// Takes the place of libjpeg's error_exit, which must not return to the library. The message is
// formatted first, because libjpeg keeps errors as a code and parameters until it is asked for the
// text.
void JpegWriteError(j_common_ptr Common)
{
    char Message[JMSG_LENGTH_MAX];
    (*Common->err->format_message)(Common, Message);
    EncoderFailed("libjpeg", Message);
}

Bytes EncodeJpeg(const JpegFixture& s)
{
    jpeg_compress_struct c;
    jpeg_error_mgr Errors;
    // The error manager is set before jpeg_create_compress, since creating the compressor can
    // itself report an error through it.
    c.err = jpeg_std_error(&Errors);
    Errors.error_exit = JpegWriteError;
    jpeg_create_compress(&c);
    // A null buffer of size 0 makes libjpeg allocate the output and enlarge it as needed. The
    // final address and size are in these two variables once jpeg_finish_compress has run.
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    jpeg_mem_dest(&c, &Buffer, &Size);
    c.image_width = JDIMENSION(s.W);
    c.image_height = JDIMENSION(s.H);
    c.input_components = s.Components;
    c.in_color_space = s.Input;
    // Each of the calls below builds on the ones before. The defaults depend on in_color_space,
    // and jpeg_set_colorspace sets the components' sampling factors afresh, so the factors can be
    // changed only after it. The progressive script depends on the components too and comes last.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, s.Stored);
    jpeg_set_quality(&c, s.Quality, TRUE);
    // For YCbCr libjpeg samples luma at 2 x 2 by default, which is 4:2:0. Setting the factors of
    // all components to 1 keeps chroma at full resolution.
    if (!s.Subsampled)
        for (int i = 0; i < c.num_components; ++i)
            c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (s.Progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // The profile goes into APP2 markers, which belong between the start of compression and the
    // first scanline. libjpeg splits a profile that is too long for one marker.
    if (!s.Icc.empty())
        jpeg_write_icc_profile(&c, s.Icc.data(), unsigned(s.Icc.size()));
    Bytes Row(std::size_t(s.W) * std::size_t(s.Components));
    while (c.next_scanline < c.image_height) {
        // Smooth reaches 10 + 72 + 60 + 100 = 242 at the last pixel's third channel, so three
        // components fit a byte as they are. With four, 10 + 72 + 60 + 150 = 292 is clamped to 255
        // instead of wrapping round to 36.
        for (int x = 0; x < s.W; ++x)
            for (int k = 0; k < s.Components; ++k)
                Row[std::size_t(x) * std::size_t(s.Components) + std::size_t(k)] =
                    std::uint8_t(std::clamp(s.Sample(x, int(c.next_scanline), k), 0, 255));
        JSAMPROW Pointer = Row.data();
        jpeg_write_scanlines(&c, &Pointer, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // The bytes are copied only after jpeg_finish_compress has written the last of them. The
    // buffer came from malloc inside libjpeg and belongs to the caller: destroying the compressor
    // does not free it.
    Bytes Out(Buffer, Buffer + Size);
    std::free(Buffer);
    return Out;
}

// What EncodeTiff writes and TiffExpected expects. Separate stores each sample in a plane of its
// own, Tiled uses tiles of 16 x 16 in place of strips, and Format only labels the samples: the
// bytes written depend on Bits.
struct TiffFixture {
    std::uint16_t Photometric = PHOTOMETRIC_RGB;
    int Samples = 3;  // samples a pixel, extra ones included
    int Bits = 8;
    std::uint16_t Format = SAMPLEFORMAT_UINT;
    bool Separate = false;
    bool Tiled = false;
    std::uint16_t Compression = COMPRESSION_NONE;
    bool Predictor = false;
    bool BigEndian = false;
    int W = Width, H = Height;
    SampleFn Sample;  // default: Known at Bits
    Bytes Icc;
};

// Writes the TIFF into Folder with libtiff and returns its bytes.
Bytes EncodeTiff(const TemporaryFolder& Folder, const TiffFixture& s)
{
    const SampleFn Sample = s.Sample ? s.Sample : KnownAt(s.Bits);
    const std::string Path = Folder / "image.tif";
    // The mode fixes the byte order of the file, not of the samples passed in: they are given in
    // the host's order and libtiff swaps them where the two differ. That is why the code below has
    // no case for BigEndian.
    TIFF* t = TIFFOpen(Path.c_str(), s.BigEndian ? "wb" : "wl");
    if (!t)
        EncoderFailed("libtiff", Path.c_str());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(s.W));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(s.H));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(s.Bits));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(s.Samples));
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.Format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.Photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.Separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.Compression);
    // The samples that carry colour for this photometric; those beyond are declared as extra
    // samples. An RGB file with 5 samples a pixel thus declares 2. A palette or grey file has 1.
    const int Colours = s.Photometric == PHOTOMETRIC_RGB || s.Photometric == PHOTOMETRIC_YCBCR ? 3
                        : s.Photometric == PHOTOMETRIC_SEPARATED                               ? 4
                                                                                               : 1;
    if (s.Samples > Colours) {
        std::vector<std::uint16_t> Extra(std::size_t(s.Samples - Colours), EXTRASAMPLE_UNASSALPHA);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(Extra.size()), Extra.data());
    }
    // The predictor, like the JPEG settings below, is a tag that libtiff knows only once the
    // compression that uses it has been set, so these follow TIFFTAG_COMPRESSION.
    if (s.Predictor)
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (s.Compression == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // RGB in, YCbCr in the file
    }
    if (s.Photometric == PHOTOMETRIC_PALETTE) {
        // A palette file is made here only to be refused, so a map of zeros will do. It needs 2 to
        // the power of Bits entries for each colour: 256 at 8 bits.
        std::vector<std::uint16_t> Map(std::size_t(1) << s.Bits, 0);
        TIFFSetField(t, TIFFTAG_COLORMAP, Map.data(), Map.data(), Map.data());
    }
    if (!s.Icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(s.Icc.size()), s.Icc.data());
    // One byte for depths of 8 bits and below, 2 for 16 and 4 for 32.
    const std::size_t SampleBytes = std::size_t(std::max(s.Bits, 8) / 8);
    // Fills Out with Count pixels from (x0, y) of plane p (all samples: p < 0).
    const auto Fill = [&](std::uint8_t* Out, int x0, int y, int Count, int p) {
        for (int x = x0; x < x0 + Count; ++x)
            for (int c = p < 0 ? 0 : p; c < (p < 0 ? s.Samples : p + 1); ++c) {
                // Tiles reach past the picture's right and lower edges. The third tile starts at
                // column 32, so its columns 37 to 47 are written as 0, which the reader has to
                // leave out.
                const int v = x < s.W && y < s.H ? Sample(x, y, c) : 0;
                if (s.Bits == 32) {
                    const float f = float(v);
                    std::memcpy(Out, &f, 4);
                } else if (s.Bits == 16) {
                    // Copied in the host's byte order, through memcpy because Out is a plain byte
                    // pointer with no promise of alignment.
                    const std::uint16_t w = std::uint16_t(v);
                    std::memcpy(Out, &w, 2);
                } else
                    *Out = std::uint8_t(v);
                Out += SampleBytes;
            }
    };
    // In a separate file the same loops run once for each sample, and Fill then writes that one
    // alone; otherwise one round writes whole pixels, which p = -1 asks for.
    const int Planes = s.Separate ? s.Samples : 1;
    if (s.Tiled) {
        // TIFF wants tile sides that are multiples of 16. The 37 x 21 picture takes 3 x 2 tiles in
        // each plane.
        const int Tile = 16;
        TIFFSetField(t, TIFFTAG_TILEWIDTH, std::uint32_t(Tile));
        TIFFSetField(t, TIFFTAG_TILELENGTH, std::uint32_t(Tile));
        // TIFFTileSize works from the tags set so far, so the tile's sides, the depth and the
        // planar layout must be in place. For separate planes the size covers one sample a pixel.
        Bytes Buffer(std::size_t(TIFFTileSize(t)));
        for (int p = 0; p < Planes; ++p)
            for (int y0 = 0; y0 < s.H; y0 += Tile)
                for (int x0 = 0; x0 < s.W; x0 += Tile) {
                    const std::size_t RowBytes = Buffer.size() / Tile;
                    for (int y = 0; y < Tile; ++y)
                        Fill(Buffer.data() + std::size_t(y) * RowBytes, x0, y0 + y, Tile, s.Separate ? p : -1);
                    // libtiff returns a negative count when it fails. The plane's number matters
                    // only in a separate file; a contiguous one has plane 0 alone.
                    if (TIFFWriteTile(t, Buffer.data(), std::uint32_t(x0), std::uint32_t(y0), 0, std::uint16_t(p)) < 0)
                        EncoderFailed("libtiff", "TIFFWriteTile");
                }
    } else {
        // Strips of 4 rows divide 21 rows into six, the last with a single row, so the reader
        // meets a short strip. JPEG codes blocks of rows and gets strips of 16.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(s.Compression == COMPRESSION_JPEG ? 16 : 4));
        // Samples of less than 8 bits are written a byte each (the file is only refused).
        Bytes Row(std::max(std::size_t(TIFFScanlineSize(t)), std::size_t(s.W * s.Samples) * SampleBytes));
        // A plane's rows are written in order from top to bottom, one plane after the other,
        // because libtiff compresses a strip as its scanlines arrive.
        for (int p = 0; p < Planes; ++p)
            for (int y = 0; y < s.H; ++y) {
                Fill(Row.data(), 0, y, s.W, s.Separate ? p : -1);
                if (TIFFWriteScanline(t, Row.data(), std::uint32_t(y), std::uint16_t(p)) < 0)
                    EncoderFailed("libtiff", "TIFFWriteScanline");
            }
    }
    // Closing writes the directory, so the file can be read back only after this.
    TIFFClose(t);
    const auto Text = ReadFile(Path);
    if (!Text)
        EncoderFailed("libtiff", "the file cannot be read back");
    return Bytes(Text->begin(), Text->end());
}

// What a TIFF's sample c of pixel (x, y) is handed on as.
SampleFn TiffExpected(const TiffFixture& s)
{
    return [s](int x, int y, int c) {
        const int v = s.Sample ? s.Sample(x, y, c) : Known(x, y, c, s.Bits);
        // With MINISWHITE 0 is white, and the reader is expected to hand on grey with 0 as black.
        // Pixel (0, 0) stored as 7 at 8 bits is thus expected as 248, and 257 at 16 bits as 65278.
        return s.Photometric == PHOTOMETRIC_MINISWHITE ? (1 << s.Bits) - 1 - v : v;
    };
}

// A TIFF made by hand with its directory before its pixels (libtiff writes
// the directory last): 8-bit RGB, uncompressed, one strip.
Bytes HandmadeTiff(std::uint32_t W, std::uint32_t H)
{
    Bytes b;
    const auto Put16 = [&](std::uint32_t v) {
        b.push_back(std::uint8_t(v));
        b.push_back(std::uint8_t(v >> 8));
    };
    // The low half goes first: with the "II" mark of the header the file is little-endian
    // throughout.
    const auto Put32 = [&](std::uint32_t v) {
        Put16(v & 0xFFFF);
        Put16(v >> 16);
    };
    const std::uint32_t Entries = 10;
    // The directory starts at 8 and takes 2 bytes for its count, 12 for each of 10 entries and 4
    // for the next directory's offset, so the bit depths lie at 134 and, 6 bytes on, the pixels at
    // 140. Adding an entry means changing Entries, or these offsets no longer match.
    const std::uint32_t BitsAt = 8 + 2 + 12 * Entries + 4;
    const std::uint32_t PixelsAt = BitsAt + 6;
    b.insert(b.end(), {'I', 'I', 42, 0});
    Put32(8);
    Put16(Entries);
    // A directory entry is 12 bytes. Its last four hold the value itself if it fits and otherwise
    // an offset: three 16-bit depths take 6 bytes, hence BitsAt. A single Short is read from the
    // first two of the four, which is where Put32 puts its low half.
    const auto Entry = [&](std::uint16_t Tag, std::uint16_t Type, std::uint32_t Count, std::uint32_t Value) {
        Put16(Tag);
        Put16(Type);
        Put32(Count);
        Put32(Value);
    };
    constexpr std::uint16_t Short = 3, Long = 4;
    // TIFF wants the entries in ascending order of their tags.
    Entry(256, Long, 1, W);
    Entry(257, Long, 1, H);
    Entry(258, Short, 3, BitsAt);
    Entry(259, Short, 1, 1);  // no compression
    Entry(262, Short, 1, 2);  // RGB
    Entry(273, Long, 1, PixelsAt);
    Entry(277, Short, 1, 3);
    Entry(278, Long, 1, H);
    Entry(279, Long, 1, W * H * 3);
    Entry(284, Short, 1, 1);  // contiguous
    Put32(0);                 // no next directory
    Put16(8);
    Put16(8);
    Put16(8);
    // One strip of W x H x 3 bytes, 2331 for the usual picture, which makes the file 2471 bytes
    // long. Cutting 100 from its end hits pixels only and leaves the directory readable.
    for (std::uint32_t i = 0; i < W * H * 3; ++i)
        b.push_back(std::uint8_t(i * 7));
    return b;
}

// ---------------------------------------------------------------- checks

std::span<const std::uint8_t> View(const Bytes& b) { return {b.data(), b.size()}; }

// Decodes Image as ExpectDecodes says, with a room or without.
void ExpectDecodesInto(const Bytes& Image, const ImageInfo& Want, const SampleFn& Expected, int Tolerance,
                       bool GivesRoom)
{
    SCOPED_TRACE(GivesRoom ? "into the sink's room" : "into the reader's buffer");
    // The header is also read on its own, so that the end of the function can check that
    // ReadImageInfo and the decoder's OnInfo tell the same.
    const ImageInfo Header = ReadImageInfo("test", View(Image));
    int InfoCalls = 0, NextRow = 0, Wrong = 0;
    ImageInfo Told;
    // The room: filled with a pattern that no decoded run may leave behind.
    std::vector<std::uint8_t> Room;
    std::size_t RoomRows = 0;
    // Gives the decoder the memory to write a run into. It is filled afresh at each request, so
    // samples left unwritten show up as 0xA5 rather than as correct values of an earlier run. The
    // pointer holds until the next request, as the vector may then move.
    const RowRoom Give = [&](std::size_t RowBytes, int Count) {
        Room.assign(RowBytes * std::size_t(Count), 0xA5);
        RoomRows = std::size_t(Count);
        return Room.data();
    };
    DecodeImage(
        "test", View(Image), 1u << 20,
        [&](const ImageInfo& i) {
            ++InfoCalls;
            // The sink may be asked to set itself up from the header, so OnInfo has to come before
            // the first row; NextRow is still 0 if it does.
            EXPECT_EQ(NextRow, 0) << "OnInfo after the first row";
            Told = i;
        },
        [&](const PixelRows& Run) {
            // An ASSERT in this lambda leaves only the lambda, and the decoder goes on with the
            // next run. The run's rows are then not counted, so NextRow falls short of the height
            // at the end as well.
            ASSERT_EQ(Run.Width, Want.Width);
            ASSERT_EQ(Run.Channels, Want.Channels);
            ASSERT_EQ(Run.Bits, Want.Bits);
            // A row may be longer than its samples, since decoders can leave padding after them;
            // Run.Row takes care of the stride.
            ASSERT_GE(Run.RowBytes, std::size_t(Want.Width * Want.Channels * Want.Bits / 8));
            ASSERT_GE(Run.Count, 1);
            ASSERT_LE(Run.Count, 16) << "rows are handed on a few at a time";
            // NextRow runs on from one run to the next, so each row is compared with the picture's
            // row of that number: rows out of order, repeated or left out give wrong samples or a
            // wrong total.
            for (int i = 0; i < Run.Count; ++i, ++NextRow) {
                ASSERT_LT(NextRow, Want.Height);
                for (int x = 0; x < Want.Width; ++x)
                    for (int c = 0; c < Want.Channels; ++c) {
                        int Got;
                        const std::size_t At = std::size_t(x) * std::size_t(Want.Channels) + std::size_t(c);
                        if (Want.Bits == 16) {
                            // A 16-bit sample is expected in the host's byte order, whatever the
                            // file's. It is copied out because a row need not start at an even
                            // address.
                            std::uint16_t v;
                            std::memcpy(&v, Run.Row(i) + 2 * At, 2);
                            Got = v;
                        } else
                            Got = Run.Row(i)[At];
                        const int Should = Expected(x, NextRow, c);
                        // Wrong counts each sample that is off by more than Tolerance, but only
                        // the first five are reported one by one, so a picture that is wrong
                        // throughout does not flood the log.
                        if (std::abs(Got - Should) > Tolerance && ++Wrong <= 5)
                            ADD_FAILURE() << "sample " << c << " of (" << x << ", " << NextRow << ") is " << Got
                                          << ", not " << Should;
                    }
            }
            // Concerns only runs that lie in the room; a run from a buffer of the reader's own
            // passes by. RowBytes times the rows asked for must give back the room's size, which
            // shows that the run uses the stride it asked for.
            if (Run.Samples == Room.data()) {
                EXPECT_EQ(Run.RowBytes * RoomRows, Room.size());
                EXPECT_EQ(std::size_t(Run.Count), RoomRows) << "a run in the room fills it";
            }
        },
        GivesRoom ? Give : RowRoom());
    EXPECT_EQ(InfoCalls, 1);
    EXPECT_EQ(NextRow, Want.Height);
    EXPECT_EQ(Wrong, 0);
    // Checked after decoding, once for the header read alone and once for the one told to OnInfo,
    // so a failure in either is seen.
    for (const ImageInfo* i : std::initializer_list<const ImageInfo*>{&Header, &Told}) {
        EXPECT_EQ(i->Format, Want.Format);
        EXPECT_EQ(i->Width, Want.Width);
        EXPECT_EQ(i->Height, Want.Height);
        EXPECT_EQ(i->Channels, Want.Channels);
        EXPECT_EQ(i->Bits, Want.Bits);
        EXPECT_EQ(i->IccProfile, Want.IccProfile);
    }
}

// Decodes Image and checks its header (against ReadImageInfo's too) and
// every sample, within Tolerance, and that rows come in order, in runs of a
// few, after the one call of OnInfo: into the reader's own buffer, and into
// room that the sink gives, each run of which must be filled whole.
void ExpectDecodes(const Bytes& Image, const ImageInfo& Want, const SampleFn& Expected, int Tolerance = 0)
{
    // The samples wanted are the same both ways, so the path through the sink's room is held to
    // the same results as the reader's own buffer.
    for (const bool GivesRoom : {false, true})
        ExpectDecodesInto(Image, Want, Expected, Tolerance, GivesRoom);
}

// The header expected of a fixture with the default size and no profile: IccProfile stays empty,
// and ExpectDecodes compares it too. A fixture with another size or a profile needs these fields
// set after the call.
ImageInfo InfoOf(ImageFormat Format, int Channels, int Bits)
{
    ImageInfo i;
    i.Format = Format;
    i.Width = Width;
    i.Height = Height;
    i.Channels = Channels;
    i.Bits = Bits;
    return i;
}

// ---------------------------------------------------------------- PNG samples

struct PngCase {
    // One stored layout and the layout it must come out as. Channels and Bits are written by hand
    // rather than worked out from the fixture, so they check the reader's choice independently.
    const char* Label;
    PngFixture Fixture;
    int Channels, Bits;  // as handed on
};

class PngSamples : public testing::TestWithParam<PngCase> {};

TEST_P(PngSamples, AreHandedOnExactly)
{
    const PngCase& p = GetParam();
    // One fixture feeds both the encoder and the expectation; the encoder packs the samples as PNG
    // stores them, the expectation says what they turn into.
    ExpectDecodes(EncodePng(p.Fixture), InfoOf(ImageFormat::Png, p.Channels, p.Bits), PngExpected(p.Fixture));
}

// Names a layout in one line for the tables below. Size, profile and the rest keep the fixture's
// defaults, which InfoOf relies on.
PngFixture Png(int ColourType, int Depth, bool Interlaced = false, bool Transparency = false)
{
    PngFixture s;
    s.ColourType = ColourType;
    s.Depth = Depth;
    s.Interlaced = Interlaced;
    s.Transparency = Transparency;
    return s;
}

// The layouts follow one rule: grey stays one channel and colour, palettes included, becomes
// three; 16 bits stay 16 and lower depths become 8; alpha and tRNS leave the colour samples
// unchanged. The interlaced cases go through the same check, so without an any-order sink their
// rows must arrive whole and from top to bottom.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PngSamples,
    testing::Values(PngCase{"Grey1", Png(PNG_COLOR_TYPE_GRAY, 1), 1, 8},
                    PngCase{"Grey2", Png(PNG_COLOR_TYPE_GRAY, 2), 1, 8},
                    PngCase{"Grey4", Png(PNG_COLOR_TYPE_GRAY, 4), 1, 8},
                    PngCase{"Grey8", Png(PNG_COLOR_TYPE_GRAY, 8), 1, 8},
                    PngCase{"Grey16", Png(PNG_COLOR_TYPE_GRAY, 16), 1, 16},
                    PngCase{"Grey8Transparent", Png(PNG_COLOR_TYPE_GRAY, 8, false, true), 1, 8},
                    PngCase{"GreyAlpha8", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 8), 1, 8},
                    PngCase{"GreyAlpha16", Png(PNG_COLOR_TYPE_GRAY_ALPHA, 16), 1, 16},
                    PngCase{"Rgb8", Png(PNG_COLOR_TYPE_RGB, 8), 3, 8},
                    PngCase{"Rgb16", Png(PNG_COLOR_TYPE_RGB, 16), 3, 16},
                    PngCase{"Rgb8Transparent", Png(PNG_COLOR_TYPE_RGB, 8, false, true), 3, 8},
                    PngCase{"Rgba8", Png(PNG_COLOR_TYPE_RGB_ALPHA, 8), 3, 8},
                    PngCase{"Rgba16", Png(PNG_COLOR_TYPE_RGB_ALPHA, 16), 3, 16},
                    PngCase{"Palette1", Png(PNG_COLOR_TYPE_PALETTE, 1), 3, 8},
                    PngCase{"Palette4", Png(PNG_COLOR_TYPE_PALETTE, 4), 3, 8},
                    PngCase{"Palette8", Png(PNG_COLOR_TYPE_PALETTE, 8), 3, 8},
                    PngCase{"Palette8Transparent", Png(PNG_COLOR_TYPE_PALETTE, 8, false, true), 3, 8},
                    PngCase{"InterlacedGrey2", Png(PNG_COLOR_TYPE_GRAY, 2, true), 1, 8},
                    PngCase{"InterlacedRgba16", Png(PNG_COLOR_TYPE_RGB_ALPHA, 16, true), 3, 16},
                    PngCase{"InterlacedPalette8Transparent", Png(PNG_COLOR_TYPE_PALETTE, 8, true, true), 3, 8}),
    [](const testing::TestParamInfo<PngCase>& i) { return std::string(i.param.Label); });

// ---------------------------------------------------------------- TIFF samples

struct TiffCase {
    // There is no depth field, unlike in PngCase: a TIFF's samples are handed on at the depth they
    // are stored in, so the test takes it from the fixture.
    const char* Label;
    TiffFixture Fixture;
    int Channels;  // as handed on
};

class TiffSamples : public testing::TestWithParam<TiffCase> {
protected:
    // EncodeTiff writes a real file under a fixed name, so each test gets a folder of its own and
    // tests that run at the same time do not overwrite each other's image.
    TemporaryFolder FFolder;
};

TEST_P(TiffSamples, AreHandedOnExactly)
{
    const TiffCase& p = GetParam();
    ExpectDecodes(EncodeTiff(FFolder, p.Fixture), InfoOf(ImageFormat::Tiff, p.Channels, p.Fixture.Bits),
                  TiffExpected(p.Fixture));
}

// The parameters after Bits are in the order planes, then tiles, then compression. Both flags are
// plain bools, so swapping them would compile; the named constants below make the calls readable.
TiffFixture Tiff(std::uint16_t Photometric, int Samples, int Bits, bool Separate = false, bool Tiled = false,
              std::uint16_t Compression = COMPRESSION_NONE)
{
    TiffFixture s;
    s.Photometric = Photometric;
    s.Samples = Samples;
    s.Bits = Bits;
    s.Separate = Separate;
    s.Tiled = Tiled;
    s.Compression = Compression;
    return s;
}

// Takes the fixture by value and returns the changed copy, so that it can be wrapped round a call
// of Tiff inside a table.
TiffFixture BigEndian(TiffFixture s)
{
    s.BigEndian = true;
    return s;
}

// Meant for LZW and deflate, the compressions with which libtiff knows the predictor tag.
TiffFixture WithPredictor(TiffFixture s)
{
    s.Predictor = true;
    return s;
}

constexpr bool Strips = false, Tiles = true, Contiguous = false, Separate = true;

// The table crosses photometric, depth, byte order, extra samples, planes, tiles and compression
// where they can affect each other. In the big-endian cases the samples must come out in the
// host's order; in the separate ones the reader has to weave the planes back into pixels and leave
// out the alpha's.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffSamples,
    testing::Values(
        TiffCase{"Grey8", Tiff(PHOTOMETRIC_MINISBLACK, 1, 8), 1},
        TiffCase{"Grey16", Tiff(PHOTOMETRIC_MINISBLACK, 1, 16), 1},
        TiffCase{"Grey16BigEndian", BigEndian(Tiff(PHOTOMETRIC_MINISBLACK, 1, 16)), 1},
        TiffCase{"MinIsWhite8", Tiff(PHOTOMETRIC_MINISWHITE, 1, 8), 1},
        TiffCase{"MinIsWhite16Tiled", Tiff(PHOTOMETRIC_MINISWHITE, 1, 16, Contiguous, Tiles), 1},
        TiffCase{"GreyAlpha16", Tiff(PHOTOMETRIC_MINISBLACK, 2, 16), 1},
        TiffCase{"GreyAlpha8Separate", Tiff(PHOTOMETRIC_MINISBLACK, 2, 8, Separate), 1},
        TiffCase{"Rgb8", Tiff(PHOTOMETRIC_RGB, 3, 8), 3},
        TiffCase{"Rgb16", Tiff(PHOTOMETRIC_RGB, 3, 16), 3},
        TiffCase{"Rgb16BigEndian", BigEndian(Tiff(PHOTOMETRIC_RGB, 3, 16)), 3},
        TiffCase{"Rgba8", Tiff(PHOTOMETRIC_RGB, 4, 8), 3},
        TiffCase{"Rgb16TwoExtra", Tiff(PHOTOMETRIC_RGB, 5, 16), 3},
        TiffCase{"Rgb8Separate", Tiff(PHOTOMETRIC_RGB, 3, 8, Separate), 3},
        TiffCase{"Rgba16Separate", Tiff(PHOTOMETRIC_RGB, 4, 16, Separate), 3},
        TiffCase{"Rgb8Tiled", Tiff(PHOTOMETRIC_RGB, 3, 8, Contiguous, Tiles), 3},
        TiffCase{"Rgba16Tiled", Tiff(PHOTOMETRIC_RGB, 4, 16, Contiguous, Tiles), 3},
        TiffCase{"Rgb16SeparateTiled", Tiff(PHOTOMETRIC_RGB, 3, 16, Separate, Tiles), 3},
        TiffCase{"Rgb16SeparateTiledBigEndian", BigEndian(Tiff(PHOTOMETRIC_RGB, 3, 16, Separate, Tiles)), 3},
        TiffCase{"Rgb8Lzw", Tiff(PHOTOMETRIC_RGB, 3, 8, Contiguous, Strips, COMPRESSION_LZW), 3},
        TiffCase{"Rgb16DeflatePredictor",
                 WithPredictor(Tiff(PHOTOMETRIC_RGB, 3, 16, Contiguous, Strips, COMPRESSION_ADOBE_DEFLATE)), 3},
        TiffCase{"Rgb8PackBitsSeparateTiled",
                 Tiff(PHOTOMETRIC_RGB, 3, 8, Separate, Tiles, COMPRESSION_PACKBITS), 3}),
    [](const testing::TestParamInfo<TiffCase>& i) { return std::string(i.param.Label); });

// ---------------------------------------------------------------- lossy samples

struct LossyCase {
    // Make returns a whole file, as the cases come from two encoders; the folder is there for the
    // one that goes through libtiff. The depth is 8 bits throughout.
    const char* Label;
    std::function<Bytes(const TemporaryFolder&)> Make;
    ImageFormat Format;
    int Channels;
};

class LossySamples : public testing::TestWithParam<LossyCase> {
protected:
    TemporaryFolder FFolder;
};

// At quality 100 on a smooth picture, JPEG is off by the rounding of its
// colour conversion at most.
TEST_P(LossySamples, AreHandedOnWithinTheCodecsRounding)
{
    // Smooth has the same slope in each channel, so green is red + 50 and blue is red + 100 at
    // every pixel. The chroma is therefore constant, and even 4:2:0 subsampling loses nothing: a
    // tolerance of 1 holds for it too.
    const LossyCase& p = GetParam();
    ExpectDecodes(p.Make(FFolder), InfoOf(p.Format, p.Channels, 8), Smooth, 1);
}

// For 1 or 3 components, whose colour spaces it chooses. The four-component files among the faults
// set Input and Stored themselves.
JpegFixture Jpeg(int Components, bool Subsampled = false, bool Progressive = false)
{
    JpegFixture s;
    s.Components = Components;
    s.Input = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    s.Stored = Components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
    s.Subsampled = Subsampled;
    s.Progressive = Progressive;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, LossySamples,
    testing::Values(
        LossyCase{"JpegGrey", [](const TemporaryFolder&) { return EncodeJpeg(Jpeg(1)); }, ImageFormat::Jpeg, 1},
        LossyCase{"JpegRgb444", [](const TemporaryFolder&) { return EncodeJpeg(Jpeg(3)); }, ImageFormat::Jpeg, 3},
        LossyCase{"JpegRgb420", [](const TemporaryFolder&) { return EncodeJpeg(Jpeg(3, true)); }, ImageFormat::Jpeg, 3},
        LossyCase{"JpegRgbProgressive", [](const TemporaryFolder&) { return EncodeJpeg(Jpeg(3, false, true)); },
                  ImageFormat::Jpeg, 3},
        LossyCase{"JpegStoredAsRgb",
                  [](const TemporaryFolder&) {
                      JpegFixture s = Jpeg(3);
                      // With the same colour space in and out, libjpeg converts nothing, so the
                      // reader must go by what the file says and not assume YCbCr for three
                      // components.
                      s.Stored = JCS_RGB;
                      return EncodeJpeg(s);
                  },
                  ImageFormat::Jpeg, 3},
        LossyCase{"TiffJpegYCbCr",
                  [](const TemporaryFolder& Folder) {
                      TiffFixture s = Tiff(PHOTOMETRIC_YCBCR, 3, 8, Contiguous, Strips, COMPRESSION_JPEG);
                      // The default picture, Known, jumps between neighbours and would not survive
                      // JPEG within one level, so the smooth one is set here.
                      s.Sample = Smooth;
                      return EncodeTiff(Folder, s);
                  },
                  ImageFormat::Tiff, 3}),
    [](const testing::TestParamInfo<LossyCase>& i) { return std::string(i.param.Label); });

// ---------------------------------------------------------------- ICC profiles

struct IccCase {
    // Make puts the given profile into a file of its format; Size is the profile's length in
    // bytes, which decides how many markers a JPEG needs.
    const char* Label;
    std::function<Bytes(const TemporaryFolder&, const Bytes&)> Make;
    std::size_t Size;
};

class EmbeddedProfile : public testing::TestWithParam<IccCase> {
protected:
    TemporaryFolder FFolder;
};

TEST_P(EmbeddedProfile, ComesBackByteForByte)
{
    const Bytes Profile = IccProfile(GetParam().Size);
    const Bytes Image = GetParam().Make(FFolder, Profile);
    EXPECT_EQ(ReadImageInfo("test", View(Image)).IccProfile, Profile);
    Bytes Told;
    // The profile must also reach OnInfo during decoding, as ReadImageInfo is a separate call. An
    // empty row sink is passed because the pixels do not matter here.
    DecodeImage("test", View(Image), 1u << 20, [&](const ImageInfo& i) { Told = i.IccProfile; }, {});
    EXPECT_EQ(Told, Profile);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EmbeddedProfile,
    testing::Values(IccCase{"Png",
                            [](const TemporaryFolder&, const Bytes& Icc) {
                                PngFixture s;
                                s.Icc = Icc;
                                return EncodePng(s);
                            },
                            532},
                    IccCase{"Jpeg",
                            [](const TemporaryFolder&, const Bytes& Icc) {
                                JpegFixture s;
                                s.Icc = Icc;
                                return EncodeJpeg(s);
                            },
                            532},
                    // More than one APP2 marker holds (65519 bytes).
                    IccCase{"JpegInThreeMarkers",
                            [](const TemporaryFolder&, const Bytes& Icc) {
                                // 150000 bytes are two full markers of 65519 and a third with the
                                // remaining 18962, which the reader has to join in order.
                                JpegFixture s;
                                s.Icc = Icc;
                                return EncodeJpeg(s);
                            },
                            150000},
                    IccCase{"Tiff",
                            [](const TemporaryFolder& Folder, const Bytes& Icc) {
                                TiffFixture s;
                                s.Icc = Icc;
                                return EncodeTiff(Folder, s);
                            },
                            532}),
    [](const testing::TestParamInfo<IccCase>& i) { return std::string(i.param.Label); });

// An image without a profile is reported with an empty one rather than with an error. It may share
// the name of the fixture above, because gtest runs the parameterised tests under the prefix
// Formats/.
TEST(EmbeddedProfile, IsEmptyWhenThereIsNone)
{
    TemporaryFolder Folder;
    for (const Bytes& Image : {EncodePng(PngFixture{}), EncodeJpeg(JpegFixture{}), EncodeTiff(Folder, TiffFixture{})})
        EXPECT_TRUE(ReadImageInfo("test", View(Image)).IccProfile.empty());
}

// ---------------------------------------------------------------- the pixel limit

// The chunks of a PNG: type and data, CRC made.
Bytes PngChunk(const char* Type, const Bytes& Data)
{
    // The length field counts the data only: the chunk takes 12 bytes more for length, type and
    // CRC. An empty chunk is thus 12 bytes long with a length of 0.
    const std::uint32_t n = std::uint32_t(Data.size());
    Bytes c(8 + Data.size() + 4);
    for (int i = 0; i < 4; ++i) {
        c[std::size_t(i)] = std::uint8_t(n >> (24 - 8 * i));
        c[std::size_t(4 + i)] = std::uint8_t(Type[i]);
    }
    std::copy(Data.begin(), Data.end(), c.begin() + 8);
    std::uint32_t Crc = 0xFFFFFFFFu;  // CRC-32 of ISO 3309 over type and data (PNG 1.2, 5.5)
    const std::size_t End = 8 + Data.size();
    // Starts at byte 4 because the CRC covers type and data but not the length.
    for (std::size_t i = 4; i < End; ++i) {
        // Works bit by bit from the lowest. 0u - (Crc & 1) is all ones if the bit about to be
        // shifted out is set and zero otherwise, so the polynomial is applied only in the first
        // case, without a branch.
        Crc ^= c[i];
        for (int k = 0; k < 8; ++k)
            Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1)));
    }
    Crc ^= 0xFFFFFFFFu;
    for (std::size_t i = 0; i < 4; ++i)
        c[End + i] = std::uint8_t(Crc >> (24 - 8 * i));
    return c;
}

// A PNG's signature, header and an empty IDAT: a size and no pixels.
Bytes PngWithoutPixels(std::uint32_t W, std::uint32_t H)
{
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes Ihdr;
    // Width, then height, each with the most significant byte first; the five bytes after them
    // complete the 13 of an IHDR.
    for (std::uint32_t v : {W, H})
        for (int i = 3; i >= 0; --i)
            Ihdr.push_back(std::uint8_t(v >> (8 * i)));
    Ihdr.insert(Ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, not interlaced
    // The checksums are right, so the size is what the reader meets first. The whole file is 8 +
    // 25 + 12 + 12 = 57 bytes, although its header promises 300 million pixels.
    for (const Bytes& Chunk : {PngChunk("IHDR", Ihdr), PngChunk("IDAT", {}), PngChunk("IEND", {})})
        b.insert(b.end(), Chunk.begin(), Chunk.end());
    return b;
}

TEST(PixelLimit, RefusesALargerImageNamingItsSize)
{
    try {
        // 20000 x 15000 is 300 million, over the 200 million allowed. Decoding would take 900 MB
        // for the samples alone, while the file holds none: the refusal has to come from the
        // header.
        DecodeImage("photo.png", View(PngWithoutPixels(20000, 15000)), 200'000'000, {}, {});
        FAIL() << "not refused";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), "photo.png: 20000 \u00d7 15000 pixels (300 megapixels) is more than the limit of "
                               "200 megapixels (--max-pixels)");
    }
}

class PixelLimit : public testing::TestWithParam<ImageFormat> {
protected:
    Bytes Make()
    {
        // TIFF leaves the switch and is handled after it, so the function ends in a return
        // whatever the parameter is.
        switch (GetParam()) {
        case ImageFormat::Png: return EncodePng(PngFixture{});
        case ImageFormat::Jpeg: return EncodeJpeg(JpegFixture{});
        case ImageFormat::Tiff: break;
        }
        return EncodeTiff(FFolder, TiffFixture{});
    }
    TemporaryFolder FFolder;
};

TEST_P(PixelLimit, HoldsAtTheLimitAndRefusesOneMoreBeforeAnyCall)
{
    const Bytes Image = Make();
    // The limit itself is allowed: an image of 777 pixels passes with a limit of 777 and is
    // refused with 776.
    constexpr std::uint64_t Pixels = std::uint64_t(Width) * Height;  // 777
    int Calls = 0, Rows = 0;
    DecodeImage("a.img", View(Image), Pixels, [&](const ImageInfo&) { ++Calls; },
                [&](const PixelRows& r) { Rows += r.Count; });
    EXPECT_EQ(Calls, 1);
    EXPECT_EQ(Rows, Height);
    Calls = 0;
    try {
        // Both callbacks now count into Calls, so a total of 0 shows that neither the header nor a
        // row was handed on before the refusal.
        DecodeImage("a.img", View(Image), Pixels - 1, [&](const ImageInfo&) { ++Calls; },
                    [&](const PixelRows&) { ++Calls; });
        ADD_FAILURE() << "not refused";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), "a.img: 37 \u00d7 21 pixels (0.000777 megapixels) is more than the limit of 0.000776 "
                               "megapixels (--max-pixels)");
    }
    EXPECT_EQ(Calls, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelLimit, testing::Values(ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff),
                         [](const testing::TestParamInfo<ImageFormat>& i) {
                             return std::string(i.param == ImageFormat::Png    ? "Png"
                                                : i.param == ImageFormat::Jpeg ? "Jpeg"
                                                                               : "Tiff");
                         });

// ---------------------------------------------------------------- faults

Bytes Cut(Bytes b, std::size_t Size)
{
    // Size is meant to be smaller than the file; a larger one would append zeros instead of
    // cutting.
    b.resize(Size);
    return b;
}

// Offset of the first chunk of Type in a PNG (at its length field).
std::size_t FindChunk(const Bytes& b, const char* Type)
{
    // Steps from chunk to chunk, starting after the 8-byte signature. IHDR at 8 with 13 bytes of
    // data leads to 8 + 12 + 13 = 33. The loop's condition keeps the length and type being read
    // within the file.
    for (std::size_t At = 8; At + 8 <= b.size();) {
        const std::size_t Length = std::size_t(b[At]) << 24 | std::size_t(b[At + 1]) << 16 |
                                   std::size_t(b[At + 2]) << 8 | b[At + 3];
        if (std::memcmp(&b[At + 4], Type, 4) == 0)
            return At;
        At += 12 + Length;
    }
    // The failure is recorded and 0 returned, so the caller carries on with the offset of the
    // signature; the test has failed by then.
    ADD_FAILURE() << "no " << Type << " chunk";
    return 0;
}

// The PNG with its header's width and height replaced, its CRC made anew.
Bytes WithPngSize(Bytes b, std::uint32_t W, std::uint32_t H)
{
    // Only the first 8 of the header's 13 data bytes change; depth and colour type are kept. The
    // new chunk is as long as the old one, so it can be copied over it in place. With its CRC
    // right, the reader gets as far as judging the size.
    const auto At = std::ptrdiff_t(FindChunk(b, "IHDR"));
    Bytes Data(b.begin() + At + 8, b.begin() + At + 8 + 13);
    for (int i = 0; i < 4; ++i) {
        Data[std::size_t(i)] = std::uint8_t(W >> (24 - 8 * i));
        Data[std::size_t(i) + 4] = std::uint8_t(H >> (24 - 8 * i));
    }
    const Bytes Chunk = PngChunk("IHDR", Data);
    std::copy(Chunk.begin(), Chunk.end(), b.begin() + At);
    return b;
}

// The PNG with the CRC of its first chunk of Type wrong.
Bytes WithCrcBroken(Bytes b, const char* Type)
{
    const std::size_t At = FindChunk(b, Type);
    const std::size_t Length = std::size_t(b[At]) << 24 | std::size_t(b[At + 1]) << 16 |
                               std::size_t(b[At + 2]) << 8 | b[At + 3];
    // The first CRC byte comes after the length, the type and the data. An XOR with a value other
    // than zero is certain to change it, whatever it was.
    b[At + 8 + Length] ^= 0x55;
    return b;
}

// An iCCP chunk's data (PNG 1.2, 4.2.2.4): the profile's name, a zero
// byte, the compression method and the profile deflated at Level (0: stored,
// so that the data's length is the profile's and 11 more).
Bytes IccpData(const Bytes& Profile, int Level = 9, int Method = 0)
{
    // Method goes only into the header byte: the profile is deflated all the same, so a method
    // other than 0 makes that byte the one thing wrong. These six bytes put the zlib stream at
    // offset 6 of the data.
    Bytes Data = {'t', 'e', 's', 't', 0, std::uint8_t(Method)};
    // compressBound gives the longest the result can be; compress2 then sets Size to the length
    // used, and only that much is copied below. At level 0 zlib adds 2 bytes of header, 5 for the
    // stored block and 4 of checksum, 11 in all.
    uLongf Size = compressBound(uLong(Profile.size()));
    Bytes Deflated(Size);
    if (compress2(Deflated.data(), &Size, Profile.data(), uLong(Profile.size()), Level) != Z_OK)
        EncoderFailed("zlib", "compress2");
    Data.insert(Data.end(), Deflated.begin(), Deflated.begin() + std::ptrdiff_t(Size));
    return Data;
}

// The PNG with Chunks put right after its header chunk (at byte 33).
Bytes WithChunksAfterHeader(const Bytes& Png, std::initializer_list<Bytes> Chunks)
{
    // The header chunk's own offset, then its length and type, 13 bytes of data and the CRC: 8 + 8
    // + 13 + 4 = 33. The spot is ahead of the image data, where an iCCP chunk has to be.
    const auto At = std::ptrdiff_t(FindChunk(Png, "IHDR") + 8 + 13 + 4);
    Bytes b(Png.begin(), Png.begin() + At);
    for (const Bytes& Chunk : Chunks)
        b.insert(b.end(), Chunk.begin(), Chunk.end());
    b.insert(b.end(), Png.begin() + At, Png.end());
    return b;
}

// Offset of the first JPEG marker 0xFF Code.
std::size_t FindMarker(const Bytes& b, std::uint8_t Code)
{
    // Compares byte pairs and does not follow the segments' lengths, so it finds the right place
    // only if the pair does not turn up earlier inside another segment.
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == Code)
            return i;
    ADD_FAILURE() << "no marker " << int(Code);
    return 0;
}

// One damaged or unsupported file and the error it must give. HeaderFails separates what the
// header alone shows from faults that are met only while the pixels are decoded.
struct FaultCase {
    const char* Label;
    std::function<Bytes(const TemporaryFolder&)> Make;
    const char* Reason;          // in the message, after "bad.img: "
    long Offset;                 // the "byte N" of the message; -1: none
    bool HeaderFails;            // ReadImageInfo fails too, and nothing is handed on
};

class Faults : public testing::TestWithParam<FaultCase> {
protected:
    TemporaryFolder FFolder;
};

TEST_P(Faults, AreOneMessageNamingTheFileAndTheReason)
{
    const FaultCase& p = GetParam();
    const Bytes Image = p.Make(FFolder);
    // Runs a call and returns its message as text, so a call that succeeds can be compared like
    // one that fails. Only InputError is caught: an exception of another type escapes and fails
    // the test.
    const auto Message = [&](const std::function<void()>& Run) -> std::string {
        try {
            Run();
        } catch (const InputError& e) {
            return e.what();
        }
        return "(no error)";
    };
    int Calls = 0;
    const std::string Decoding = Message([&] {
        DecodeImage("bad.img", View(Image), 1u << 20, [&](const ImageInfo&) { ++Calls; },
                    [&](const PixelRows&) { ++Calls; });
    });
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the file's name.
    EXPECT_EQ(Decoding.rfind("bad.img: ", 0), 0u) << Decoding;
    EXPECT_NE(Decoding.find(p.Reason), std::string::npos) << Decoding;
    EXPECT_EQ(Decoding.find('\n'), std::string::npos) << Decoding;
    if (p.Offset >= 0) {
        EXPECT_NE(Decoding.find("bad.img: byte " + std::to_string(p.Offset) + ": "), std::string::npos) << Decoding;
    }
    const std::string Reading = Message([&] { ReadImageInfo("bad.img", View(Image)); });
    if (p.HeaderFails) {
        // Reading the header alone and decoding must fail with the same words, and before a
        // callback has run. For the other faults Calls is left unchecked, since the header and
        // some rows may have gone out before the damage was reached.
        EXPECT_EQ(Reading, Decoding);
        EXPECT_EQ(Calls, 0);
    } else {
        EXPECT_EQ(Reading, "(no error)");
    }
}

// The folder is not used, but the parameter gives these the signature that FaultCase's Make has.
Bytes MakePng(const TemporaryFolder&) { return EncodePng(PngFixture{}); }
Bytes MakeJpeg(const TemporaryFolder&) { return EncodeJpeg(JpegFixture{}); }

INSTANTIATE_TEST_SUITE_P(
    Files, Faults,
    testing::Values(
        FaultCase{"Empty", [](const TemporaryFolder&) { return Bytes{}; }, "empty file", -1, true},
        FaultCase{"Gif", [](const TemporaryFolder&) { return Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}; },
                  "not a PNG, JPEG or TIFF file", -1, true},
        FaultCase{"Text", [](const TemporaryFolder&) { return Bytes{'x', ',', 'y', '\n'}; },
                  "not a PNG, JPEG or TIFF file", -1, true},
        FaultCase{"PngCutInSignature", [](const TemporaryFolder& f) { return Cut(MakePng(f), 5); },
                  "unexpected end of file", 5, true},
        FaultCase{"PngCutInHeader", [](const TemporaryFolder& f) { return Cut(MakePng(f), 20); },
                  "unexpected end of file", 20, true},
        FaultCase{"PngCutInImageData",
                  [](const TemporaryFolder& f) {
                      const Bytes b = MakePng(f);
                      // The cut leaves the chunk's length and type and 92 bytes of its data, so
                      // the header reads well and decoding runs out of input.
                      return Cut(b, FindChunk(b, "IDAT") + 100);
                  },
                  "unexpected end of file", -1, false},
        FaultCase{"PngCutBeforeEnd",
                  [](const TemporaryFolder& f) {
                      const Bytes b = MakePng(f);
                      // The closing IEND chunk is 12 bytes long, so half of it is lost. The pixels
                      // are all there, yet the file is still reported as cut short.
                      return Cut(b, b.size() - 6);
                  },
                  "unexpected end of file", -1, false},
        FaultCase{"PngImageDataCrc",
                  [](const TemporaryFolder& f) { return WithCrcBroken(MakePng(f), "IDAT"); },
                  "IDAT: CRC error", -1, false},
        FaultCase{"PngProfileCrc",
                  [](const TemporaryFolder&) {
                      PngFixture s;
                      s.Icc = IccProfile(532);
                      return WithCrcBroken(EncodePng(s), "iCCP");
                  },
                  "iCCP: CRC error", -1, true},
        // libpng drops a damaged iCCP chunk with a warning (the image would
        // be read as sRGB); the chunk is at byte 33, its data at 41 and the
        // zlib stream, after "test", a zero and the method, at 47.
        FaultCase{"PngProfileCutShort",
                  [](const TemporaryFolder& f) {
                      // Keeps the six bytes before the zlib stream and 10 of the stream. The chunk
                      // is then made from the shortened data, so its length and CRC are right and
                      // the fault lies in the stream alone; it is reported at the data's end, 41 +
                      // 16 = 57.
                      const Bytes Data = Cut(IccpData(IccProfile(532)), 6 + 10);
                      return WithChunksAfterHeader(MakePng(f), {PngChunk("iCCP", Data)});
                  },
                  "iCCP: the compressed profile is cut short after ", 41 + 16, true},
        FaultCase{"PngProfileDamaged",
                  [](const TemporaryFolder& f) {
                      Bytes Data = IccpData(IccProfile(532));
                      Data[6 + 2] = 0xFF;  // the first block: final, of the reserved type 3
                      return WithChunksAfterHeader(MakePng(f), {PngChunk("iCCP", Data)});
                  },
                  "iCCP: the compressed profile is damaged (invalid block type)", 47 + 2, true},
        FaultCase{"PngProfileNameUnended",
                  [](const TemporaryFolder& f) {
                      // 90 letters without a zero byte run past the 79 that a name may have, and
                      // the message points at the name's start, byte 41.
                      return WithChunksAfterHeader(MakePng(f), {PngChunk("iCCP", Bytes(90, 'a'))});
                  },
                  "iCCP: the profile's name is empty, unended or longer than 79 bytes", 41, true},
        FaultCase{"PngProfileUnknownCompression",
                  [](const TemporaryFolder& f) {
                      return WithChunksAfterHeader(MakePng(f), {PngChunk("iCCP", IccpData(IccProfile(532), 9, 1))});
                  },
                  "iCCP: compression method 1 is not zlib's deflate (0)", 46, true},
        FaultCase{"PngTwoProfiles",  // the first: 12 + 6 + 132 + 11 bytes
                  [](const TemporaryFolder& f) {
                      // Level 0 makes the chunk's length predictable: 12 + 149 = 161 bytes, so the
                      // second chunk, where the error is reported, starts at 33 + 161 = 194.
                      const Bytes Chunk = PngChunk("iCCP", IccpData(IccProfile(132), 0));
                      return WithChunksAfterHeader(MakePng(f), {Chunk, Chunk});
                  },
                  "iCCP: a second ICC profile (a PNG holds one at most)", 33 + 12 + 149, true},
        FaultCase{"PngProfileChunkTooLarge",
                  [](const TemporaryFolder& f) {
                      // One byte above the limit. The letters would also fail as a profile's name,
                      // so the message shows that the chunk's size is judged before its contents,
                      // and it points at the chunk's start.
                      return WithChunksAfterHeader(MakePng(f), {PngChunk("iCCP", Bytes(8'000'001, 'a'))});
                  },
                  "iCCP: the chunk's 8000001 bytes are more than the 8000000 read of one chunk", 33, true},
        FaultCase{"PngTooLittleImageData",
                  [](const TemporaryFolder& f) { return WithPngSize(MakePng(f), Width, Height + 5); },
                  "Not enough image data", -1, false},
        FaultCase{"PngZeroWidth", [](const TemporaryFolder& f) { return WithPngSize(MakePng(f), 0, Height); },
                  "Invalid IHDR data (Image width is zero in IHDR)", 33, true},
        FaultCase{"JpegCutInHeader", [](const TemporaryFolder& f) { return Cut(MakeJpeg(f), 100); },
                  "Premature end of JPEG file", 100, true},
        FaultCase{"JpegCutInScan",
                  [](const TemporaryFolder& f) {
                      const Bytes b = MakeJpeg(f);
                      return Cut(b, FindMarker(b, 0xDA) + 60);  // start of scan
                  },
                  "Premature end of JPEG file", -1, false},
        FaultCase{"JpegCutBeforeEnd",
                  [](const TemporaryFolder& f) {
                      const Bytes b = MakeJpeg(f);
                      // Takes away the two bytes of the end marker alone: a JPEG with complete
                      // scan data is still refused without it.
                      return Cut(b, b.size() - 2);
                  },
                  "Premature end of JPEG file", -1, false},
        FaultCase{"JpegCmyk",
                  [](const TemporaryFolder&) {
                      JpegFixture s;
                      s.Components = 4;
                      s.Input = s.Stored = JCS_CMYK;
                      return EncodeJpeg(s);
                  },
                  "CMYK JPEG is not supported", -1, true},
        FaultCase{"JpegYcck",
                  [](const TemporaryFolder&) {
                      JpegFixture s;
                      s.Components = 4;
                      s.Input = JCS_CMYK;
                      // libjpeg converts the CMYK input to YCCK, so the file carries a different
                      // colour space from the case above and has a message of its own.
                      s.Stored = JCS_YCCK;
                      return EncodeJpeg(s);
                  },
                  "YCCK (CMYK) JPEG is not supported", -1, true},
        FaultCase{"TiffWrittenByLibtiffCut",  // the directory, written last, is lost
                  [](const TemporaryFolder& f) { return Cut(EncodeTiff(f, TiffFixture{}), 2000); },
                  "directory", -1, true},
        FaultCase{"TiffCutInHeader", [](const TemporaryFolder&) { return Cut(HandmadeTiff(Width, Height), 6); },
                  "Cannot read TIFF header", -1, true},
        FaultCase{"TiffCutInPixels",
                  [](const TemporaryFolder&) {
                      const Bytes b = HandmadeTiff(Width, Height);
                      return Cut(b, b.size() - 100);
                  },
                  "Read error", -1, false},
        FaultCase{"TiffZeroWidth", [](const TemporaryFolder&) { return HandmadeTiff(0, Height); }, "zero", -1, true},
        FaultCase{"TiffFloat",
                  [](const TemporaryFolder& f) {
                      TiffFixture s = Tiff(PHOTOMETRIC_RGB, 3, 32);
                      // The helper labels samples as unsigned integers; this changes the label,
                      // while the 32 bits make EncodeTiff write real floats.
                      s.Format = SAMPLEFORMAT_IEEEFP;
                      return EncodeTiff(f, s);
                  },
                  "floating-point TIFF samples are not supported", -1, true},
        FaultCase{"TiffSigned",
                  [](const TemporaryFolder& f) {
                      TiffFixture s = Tiff(PHOTOMETRIC_MINISBLACK, 1, 16);
                      // The bytes are the same as those of an unsigned 16-bit file; only the tag
                      // says that they are signed, and the tag decides.
                      s.Format = SAMPLEFORMAT_INT;
                      return EncodeTiff(f, s);
                  },
                  "signed or complex TIFF samples are not supported", -1, true},
        FaultCase{"TiffOneBit",
                  [](const TemporaryFolder& f) { return EncodeTiff(f, Tiff(PHOTOMETRIC_MINISBLACK, 1, 1)); },
                  "1-bit TIFF samples are not supported", -1, true},
        FaultCase{"TiffPalette",
                  [](const TemporaryFolder& f) { return EncodeTiff(f, Tiff(PHOTOMETRIC_PALETTE, 1, 8)); },
                  "palette TIFF is not supported", -1, true},
        FaultCase{"TiffCmyk",
                  [](const TemporaryFolder& f) { return EncodeTiff(f, Tiff(PHOTOMETRIC_SEPARATED, 4, 8)); },
                  "separated (CMYK) TIFF is not supported", -1, true}),
    [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.Label); });


// ---------------------------------------------------------------- damaged profiles

// A profile's own faults are DeviceColour's to find: a PNG hands its profile
// on as stored, as a JPEG and a TIFF do (libpng checks a profile itself and
// drops one it finds damaged, and the image would be read as sRGB).
struct DamagedProfile {
    // Make takes no folder, unlike in the tables above: it returns the bare profile, and the test
    // puts it into a file of each format.
    const char* Label;
    std::function<Bytes()> Make;
};

const DamagedProfile DamagedProfileCases[] = {
    {"Truncated", [] { return Cut(IccProfile(532), 300); }},
    {"TagTableBeyondItsEnd",
     [] {
         Bytes p = IccProfile(532);
         p[131] = 200;  // 200 tags, 2400 bytes of table
         return p;
     }},
    {"GreyOnRgb", [] { return IccProfile(532, "GRAY"); }},
    {"NoSignature",
     [] {
         Bytes p = IccProfile(532);
         // Overwrites the "acsp" mark at byte 36, by which an ICC profile is recognised; the size
         // and the other fields stay as they were.
         std::memcpy(&p[36], "xxxx", 4);
         return p;
     }},
};

class DamagedProfiles : public testing::TestWithParam<std::tuple<ImageFormat, DamagedProfile>> {
protected:
    TemporaryFolder FFolder;
};

TEST_P(DamagedProfiles, AreHandedOnAsStoredInEveryFormat)
{
    const auto& [Format, Damaged] = GetParam();
    const Bytes Profile = Damaged.Make();
    Bytes Image;
    switch (Format) {
    case ImageFormat::Png:
        // Built by hand because png_set_iCCP checks a profile and would not take these. The chunk
        // and its zlib stream are sound, so the damage is within the profile itself.
        Image = WithChunksAfterHeader(EncodePng(PngFixture{}), {PngChunk("iCCP", IccpData(Profile))});
        break;
    case ImageFormat::Jpeg: {
        JpegFixture s;
        // The JPEG and TIFF writers store the profile as plain bytes, so the ordinary encoders can
        // be used for damaged ones.
        s.Icc = Profile;
        Image = EncodeJpeg(s);
        break;
    }
    case ImageFormat::Tiff: {
        TiffFixture s;
        s.Icc = Profile;
        Image = EncodeTiff(FFolder, s);
        break;
    }
    }
    // The two checks go together: the reader must hand on the damaged bytes without an error, and
    // DeviceColour must then refuse them. If the reader dropped the profile instead, the image
    // would be taken as untagged.
    const ImageInfo Info = ReadImageInfo("photo", View(Image));
    EXPECT_EQ(Info.IccProfile, Profile);
    EXPECT_THROW(DeviceColour::FromIcc("photo", Info.IccProfile), InputError);
}

std::string FormatName(ImageFormat Format)
{
    return Format == ImageFormat::Png ? "Png" : Format == ImageFormat::Jpeg ? "Jpeg" : "Tiff";
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedProfiles,
                         testing::Combine(testing::Values(ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff),
                                          testing::ValuesIn(DamagedProfileCases)),
                         [](const auto& i) {
                             return FormatName(std::get<0>(i.param)) + std::get<1>(i.param).Label;
                         });

// ---------------------------------------------------------------- interlaced passes

// A sink that takes pixels in any order gets an interlaced PNG pass by pass:
// every pixel once, so the counts (and the cells' mean colours) are those of
// the same pixels stored without interlacing.
struct PassLayout {
    // A stored layout for the comparison of interlaced and plain files. The values handed on are
    // not spelled out, since the plain file provides them.
    const char* Label;
    int ColourType, Depth;
    bool Transparency;
};

const PassLayout PassLayouts[] = {
    {"Grey1", PNG_COLOR_TYPE_GRAY, 1, false},
    {"Grey16", PNG_COLOR_TYPE_GRAY, 16, false},
    {"GreyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
    {"GreyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {"Rgb8", PNG_COLOR_TYPE_RGB, 8, false},
    {"Rgb16", PNG_COLOR_TYPE_RGB, 16, false},
    {"Rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
    {"Palette2", PNG_COLOR_TYPE_PALETTE, 2, false},
    {"Palette8Transparent", PNG_COLOR_TYPE_PALETTE, 8, true},
};

struct PassSize {
    int W, H;
};

// Below 8 x 8 some of the seven passes have no pixels; 1-wide and 1-high
// images have only the passes of the first column or row.
const PassSize PassSizes[] = {{1, 1}, {3, 2}, {2, 3}, {5, 7}, {8, 8}, {9, 9}, {13, 1}, {1, 13}, {37, 21}};

// Every pixel handed on (its bytes as handed on, at most 6, as one
// number), sorted; and the widths of the runs.
struct Handed {
    // Sorted pixels can be compared though two files hand them on in different orders: a pixel
    // left out or given twice changes the list. Positions are not part of it.
    std::vector<std::uint64_t> Pixels;
    std::vector<int> Widths;
};

Handed Hand(const Bytes& Image, bool AnyOrder)
{
    Handed Out;
    const auto Take = [&](const PixelRows& Run) {
        // At most 3 channels of 2 bytes, 6 in all, so a pixel fits into 64 bits. The pixels of one
        // image are equally long, so two different ones cannot give the same number.
        const std::size_t PixelBytes = std::size_t(Run.Channels) * std::size_t(Run.Bits / 8);
        Out.Widths.push_back(Run.Width);
        for (int r = 0; r < Run.Count; ++r)
            for (int x = 0; x < Run.Width; ++x) {
                const std::uint8_t* p = Run.Row(r) + std::size_t(x) * PixelBytes;
                std::uint64_t Pixel = 0;
                for (std::size_t k = 0; k < PixelBytes; ++k)
                    Pixel = Pixel << 8 | p[k];
                Out.Pixels.push_back(Pixel);
            }
    };
    // RowSink::AnyOrder marks the sink as one that takes pixels in whatever order they are
    // decoded; the plain RowSink stands for one that needs the image's rows in order.
    DecodeImage("passes.png", View(Image), 1u << 20, {}, AnyOrder ? RowSink::AnyOrder(Take) : RowSink(Take));
    std::sort(Out.Pixels.begin(), Out.Pixels.end());
    return Out;
}

struct CountedImage {
    diagram::DensityLayer Layer;
    ImageTotals Totals;
};

// The image counted as the program counts it: through the counter's own
// sink and room, with mean colours, on a 64 x 64 grid over the xy plane.
CountedImage CountImage(const Bytes& Image)
{
    // This local name hides the function View, which is why the image's span is written out in the
    // call below.
    const PlaneView View = DefaultView(PlaneId::XY);
    const diagram::CellGrid Grid{64, 64, View.HMin, View.VMin, 63 / (View.HMax - View.HMin),
                                 63 / (View.VMax - View.VMin)};
    // BT.2020 is named so that OutsideNamed has an entry to compare, and the last argument asks
    // for the cells' mean colours.
    ImageCounter Counter(DeviceColour::SRGB(), PlaneId::XY, Grid, Displays::SRGB, {Displays::BT2020}, true);
    DecodeImage("passes.png", std::span<const std::uint8_t>(Image.data(), Image.size()), 1u << 20, {}, Counter.Sink(),
                Counter.Room());
    CountedImage Out;
    Counter.Finish(Out.Layer, Out.Totals);
    return Out;
}

class InterlacedPasses : public testing::TestWithParam<std::tuple<PassLayout, PassSize>> {};

TEST_P(InterlacedPasses, HandOnEveryPixelOnceAndCountAsPlainRows)
{
    const auto& [Layout, Size] = GetParam();
    // The plain file is made first and the same fixture then switched to interlaced, so the two
    // differ in the order of storage alone.
    PngFixture s = Png(Layout.ColourType, Layout.Depth, false, Layout.Transparency);
    s.W = Size.W;
    s.H = Size.H;
    const Bytes Plain = EncodePng(s);
    s.Interlaced = true;
    const Bytes Interlaced = EncodePng(s);

    const Handed Rows = Hand(Plain, false);
    const Handed Passes = Hand(Interlaced, true);
    // Guards the comparison below: the plain file must itself have given W x H pixels, or two
    // equally short lists would pass as equal.
    ASSERT_EQ(Rows.Pixels.size(), std::size_t(Size.W) * std::size_t(Size.H));
    EXPECT_EQ(Passes.Pixels, Rows.Pixels);
    EXPECT_LE(*std::max_element(Passes.Widths.begin(), Passes.Widths.end()), Size.W);
    if (Size.W >= 5) {  // the first pass takes every eighth column
        // At 37 columns the first pass has 5 pixels a row, at columns 0, 8, 16, 24 and 32. A
        // narrower run than the image therefore shows that the passes came through as they were,
        // not put together into full rows first.
        EXPECT_LT(*std::min_element(Passes.Widths.begin(), Passes.Widths.end()), Size.W)
            << "the passes' rows are handed on as they come";
    }

    const CountedImage A = CountImage(Plain), B = CountImage(Interlaced);
    EXPECT_EQ(A.Layer.Counts, B.Layer.Counts);
    EXPECT_EQ(A.Layer.Colours, B.Layer.Colours);
    // The plain file's count is checked against the size and the interlaced one's against the
    // plain, so both are tied to W x H.
    EXPECT_EQ(A.Totals.Pixels, std::uint64_t(Size.W) * std::uint64_t(Size.H));
    EXPECT_EQ(A.Totals.Pixels, B.Totals.Pixels);
    EXPECT_EQ(A.Totals.Excluded, B.Totals.Excluded);
    EXPECT_EQ(A.Totals.OutsideGrid, B.Totals.OutsideGrid);
    EXPECT_EQ(A.Totals.OutsideDisplay, B.Totals.OutsideDisplay);
    EXPECT_EQ(A.Totals.OutsideNamed, B.Totals.OutsideNamed);
}

// 9 layouts by 9 sizes make 81 tests, so the pictures are kept small.
INSTANTIATE_TEST_SUITE_P(LayoutsAndSizes, InterlacedPasses,
                         testing::Combine(testing::ValuesIn(PassLayouts), testing::ValuesIn(PassSizes)),
                         [](const auto& i) {
                             const PassSize& Size = std::get<1>(i.param);
                             return std::string(std::get<0>(i.param).Label) + "_" + std::to_string(Size.W) + "x" +
                                    std::to_string(Size.H);
                         });

// ---------------------------------------------------------------- streams

// A pipe whose far end a thread writes: Head, then Tail over and over until
// the reading end is closed (with no Tail, the pipe ends after Head); read
// as an InputFile through /proc/self/fd, as --image /dev/stdin is.
class Pipe {
public:
    // The writer runs on its own thread because a pipe holds only a limited amount: writing a
    // larger image before anyone reads would block for good. The bytes are moved into members
    // first, since the thread goes on reading them after the constructor has returned.
    Pipe(Bytes Head, Bytes Tail = {}, std::size_t MostHeld = InputFile::DefaultMostHeld)
        : FHead(std::move(Head)), FTail(std::move(Tail))
    {
        std::signal(SIGPIPE, SIG_IGN);  // a write to a closed pipe fails with EPIPE instead
        if (pipe(FEnds) != 0)
            ADD_FAILURE() << "no pipe";
        FWriter = std::thread([this] {
            // If the reading end closes while Head is being written, the thread returns with its
            // own end still open, and the destructor closes it.
            if (!Write(FHead))
                return;
            // The loop's body is empty because Write does the work. Without a Tail it ends at
            // once; with one it ends when a write fails, after the last reading end is closed.
            while (!FTail.empty() && Write(FTail)) {
            }
            // Closing is what gives the reader its end of file. The -1 tells the destructor that
            // this end is done with; it looks at it only after join, so the two threads do not
            // touch it at the same time.
            close(FEnds[1]);
            FEnds[1] = -1;
        });
        FFile.emplace(InputFile::Open("/proc/self/fd/" + std::to_string(FEnds[0]), MostHeld));
    }
    ~Pipe()
    {
        // Both reading ends must be closed before the join: the file opened through /proc and the
        // pipe's own descriptor. As long as either is open, a writer with an endless Tail blocks
        // on a full pipe and the join would not return.
        FFile.reset();
        close(FEnds[0]);
        FWriter.join();
        if (FEnds[1] >= 0)
            close(FEnds[1]);
    }
    // The thread holds a pointer to this object, so a copy or a move would leave it working on the
    // wrong one.
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    // The reference is good for as long as the Pipe lives; its destructor closes the file.
    const InputFile& File() const { return *FFile; }

private:
    bool Write(const Bytes& b)
    {
        for (std::size_t Done = 0; Done < b.size();) {
            // A write to a pipe may take fewer bytes than it is offered, so the loop goes on from
            // where it stopped. An error, such as EPIPE once the reader is gone, ends it with
            // false.
            const ssize_t n = write(FEnds[1], b.data() + Done, b.size() - Done);
            if (n <= 0)
                return false;
            Done += std::size_t(n);
        }
        return true;
    }

    // The writer thread reads both vectors while the test runs. They outlive it because the
    // destructor joins the thread before the members are destroyed.
    Bytes FHead, FTail;
    int FEnds[2] = {-1, -1};
    std::thread FWriter;
    std::optional<InputFile> FFile;
};

struct Decoded {
    // Header comes from ReadImageInfo and Told from the decoder's OnInfo; Rows holds the samples
    // of each row without padding, so that two decodings with different strides compare equal.
    ImageInfo Header, Told;
    std::vector<Bytes> Rows;
};

// The header, and the image decoded after it from the same bytes, as the
// program reads an --image.
Decoded DecodeAfterHeader(const char* Name, InputBytes Input, const RowSink& Sink = {})
{
    Decoded Out;
    // The two calls share one Input. A pipe cannot be read twice, so the bytes taken for the
    // header must still be at hand when decoding starts again from the beginning.
    Out.Header = ReadImageInfo(Name, Input);
    const auto Take = [&](const PixelRows& Run) {
        for (int r = 0; r < Run.Count; ++r)
            Out.Rows.emplace_back(Run.Row(r),
                                  Run.Row(r) + std::size_t(Run.Width) * std::size_t(Run.Channels * Run.Bits / 8));
    };
    // A sink given by the caller takes the place of Take, and Rows then stays empty.
    DecodeImage(Name, Input, 1u << 20, [&](const ImageInfo& i) { Out.Told = i; },
                Sink ? Sink : RowSink(Take));
    return Out;
}

struct StreamCase {
    const char* Label;
    std::function<Bytes(const TemporaryFolder&)> Make;
};

class StreamedImages : public testing::TestWithParam<StreamCase> {
protected:
    TemporaryFolder FFolder;
};

// Read from a pipe, the header and then the image come out as from the
// same bytes in memory.
TEST_P(StreamedImages, DecodeAsFromMemory)
{
    const Bytes Image = GetParam().Make(FFolder);
    const Decoded FromMemory = DecodeAfterHeader("photo", View(Image));
    // No Tail: the pipe ends after the image, as a file sent through it would.
    Pipe Stream(Image);
    const Decoded FromPipe = DecodeAfterHeader("photo", Stream.File().Bytes());
    // Checked first and fatally, so a wrong number of rows is reported as two numbers rather than
    // as a dump of the whole picture.
    ASSERT_EQ(FromPipe.Rows.size(), FromMemory.Rows.size());
    EXPECT_EQ(FromPipe.Rows, FromMemory.Rows);
    for (const ImageInfo* i : {&FromPipe.Header, &FromPipe.Told}) {
        EXPECT_EQ(i->Width, FromMemory.Header.Width);
        EXPECT_EQ(i->Height, FromMemory.Header.Height);
        EXPECT_EQ(i->Channels, FromMemory.Header.Channels);
        EXPECT_EQ(i->Bits, FromMemory.Header.Bits);
        EXPECT_EQ(i->IccProfile, FromMemory.Header.IccProfile);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StreamedImages,
    testing::Values(StreamCase{"Png",
                               [](const TemporaryFolder&) {
                                   PngFixture s;
                                   s.Icc = IccProfile(532);
                                   return EncodePng(s);
                               }},
                    StreamCase{"InterlacedPng",
                               [](const TemporaryFolder&) { return EncodePng(Png(PNG_COLOR_TYPE_RGB, 16, true)); }},
                    StreamCase{"ProgressiveJpegWithProfile",
                               [](const TemporaryFolder&) {
                                   JpegFixture s = Jpeg(3, false, true);
                                   // Longer than the 64 KiB that a Linux pipe holds by default, so
                                   // the header alone takes several reads with the writer waiting
                                   // in between.
                                   s.Icc = IccProfile(150000);
                                   return EncodeJpeg(s);
                               }},
                    StreamCase{"Tiff",
                               [](const TemporaryFolder& f) { return EncodeTiff(f, Tiff(PHOTOMETRIC_RGB, 3, 16)); }}),
    [](const testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.Label); });

// A stream is read only as far as it needs to be: what is no image is
// refused after its first bytes, and one that goes on (a device, a pipe
// fed without end) is refused once it passes what its image can take, none
// of it held beyond the header.
struct StreamFault {
    // What the stream begins with, what then follows without end, and the error expected. An
    // Offset of 0 has two meanings: if HeaderFails, the message names no byte; otherwise the test
    // works the offset out, as it depends on the encoded file.
    const char* Label;
    std::function<Bytes()> Head;
    std::function<Bytes()> Tail;  // written over and over after Head
    bool HeaderFails;
    std::uint64_t Offset;
    const char* Reason;
};

// An ancillary chunk of 64 KiB that libpng skips.
Bytes SkippedChunk() { return PngChunk("abCd", Bytes(65536, 7)); }

// A JPEG comment segment of 64 KiB.
Bytes JpegComment()
{
    // The segment's length counts its own two bytes but not the marker's, so a length of 65535
    // makes 65537 bytes in the stream.
    Bytes b(2 + 65535, 'c');
    b[0] = 0xFF;  // COM, then its length: 65535
    b[1] = 0xFE;
    b[2] = b[3] = 0xFF;
    return b;
}

constexpr std::uint64_t MiB64 = std::uint64_t(64) << 20;

const StreamFault StreamFaultCases[] = {
    {"Zeros", [] { return Bytes(); }, [] { return Bytes(65536, 0); }, true, 0, "not a PNG, JPEG or TIFF file"},
    {"PngWithoutImageData",
     [] {
         const Bytes b = EncodePng(PngFixture{});
         // Everything ahead of the image data, so the chunks that follow are skipped one after
         // another in search of an IDAT that does not come.
         return Bytes(b.begin(), b.begin() + std::ptrdiff_t(FindChunk(b, "IDAT")));
     },
     SkippedChunk, true, MiB64, "no image data in the first 64 MiB from the pipe or device"},
    // The header ends with the IDAT chunk's length and type.
    {"PngGoingOnAfterItsPixels",
     [] {
         const Bytes b = EncodePng(PngFixture{});
         // The image data is complete and only the end chunk is left off, so all pixels can be
         // decoded before the stream runs on.
         return Bytes(b.begin(), b.begin() + std::ptrdiff_t(FindChunk(b, "IEND")));
     },
     SkippedChunk, false, 0 /* see below */, "the pipe or device goes on past what a 37 \u00d7 21 image can take"},
    {"JpegWithoutImageData", [] { return Bytes{0xFF, 0xD8}; }, JpegComment, true, MiB64,
     "no image data in the first 64 MiB from the pipe or device"},
};

class StreamFaults : public testing::TestWithParam<StreamFault> {};

TEST_P(StreamFaults, AreRefusedWhereTheStreamPassesWhatItsImageCanTake)
{
    const StreamFault& p = GetParam();
    std::uint64_t Offset = p.Offset;
    if (Offset == 0 && !p.HeaderFails) {
        const Bytes b = EncodePng(PngFixture{});
        // The stream may go on for 64 MiB and 32 bytes a pixel after the IDAT's length and type.
        // With IDAT at byte 33 and 777 pixels that is 41 + 67108864 + 24864 = 67133769.
        Offset = FindChunk(b, "IDAT") + 8 + MiB64 + 32 * std::uint64_t(Width * Height);
    }
    const std::string Expected = p.HeaderFails && Offset == 0
                                     ? std::string("stream.img: ") + p.Reason
                                     : "stream.img: byte " + std::to_string(Offset) + ": " + p.Reason;
    const auto Message = [](const std::function<void()>& Run) -> std::string {
        try {
            Run();
        } catch (const InputError& e) {
            return e.what();
        }
        return "(no error)";
    };
    // Tail is written for as long as someone reads, so a reader that waited for the end of the
    // stream would hang here instead of failing.
    Pipe Stream(p.Head(), p.Tail());
    const InputBytes Input = Stream.File().Bytes();
    const std::string Header = Message([&] { ReadImageInfo("stream.img", Input); });
    if (p.HeaderFails) {
        EXPECT_EQ(Header, Expected);
        // Leaving here destroys Stream, whose destructor closes the reading ends and so stops the
        // writer.
        return;
    }
    EXPECT_EQ(Header, "(no error)");
    EXPECT_EQ(Message([&] { DecodeImage("stream.img", Input, 1u << 20, {}, {}); }), Expected);
}

INSTANTIATE_TEST_SUITE_P(Pipes, StreamFaults, testing::ValuesIn(StreamFaultCases),
                         [](const testing::TestParamInfo<StreamFault>& i) { return std::string(i.param.Label); });

TEST(StreamFaults, ADeviceThatIsNoImageIsRefusedAtOnce)
{
    // The device has no end and the file is opened with its usual limit, so the refusal has to
    // come from the first bytes. No Pipe is needed, as the device supplies the bytes itself.
    const InputFile Zero = InputFile::Open("/dev/zero");
    try {
        ReadImageInfo("/dev/zero", Zero.Bytes());
        FAIL() << "read";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), "/dev/zero: not a PNG, JPEG or TIFF file");
    }
}

// A TIFF, whose directory may lie at its end, is held whole: no more than
// the file's limit.
TEST(StreamFaults, ATiffLongerThanAStreamIsHeldIsRefused)
{
    TemporaryFolder Folder;
    const Bytes Image = EncodeTiff(Folder, TiffFixture{});
    // Makes sure that the limit of 1000 is really passed; the pixels alone take 2331 bytes.
    ASSERT_GT(Image.size(), 1000u);
    Pipe Stream(Image, {}, 1000);
    try {
        ReadImageInfo("stream.tif", Stream.File().Bytes());
        FAIL() << "read";
    } catch (const InputError& e) {
        // The message starts with the path the file was opened by, not with the name given to
        // ReadImageInfo, because it is the InputFile that reaches its limit.
        EXPECT_EQ(std::string(e.what()), Stream.File().Path() +
                                             ": byte 1000: more than 1000 bytes from a pipe or device, which is held "
                                             "in memory to be read (a regular file is read in place)");
    }
    // A limit equal to the image's length is enough: it is exceeded only by a byte more, and
    // reaching the end exactly is no error.
    Pipe Whole(Image, {}, Image.size());
    EXPECT_EQ(ReadImageInfo("stream.tif", Whole.File().Bytes()).Width, Width);
}

}  // namespace
