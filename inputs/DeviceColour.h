// How an image's device values become CIE XYZ: untagged values as sRGB, and
// tagged ones through their ICC profile (Little CMS).
//
// Every value goes first to the linear RGB of a reference frame with the
// sRGB primaries and the D65 white (Displays::SRGB), by the relative
// colorimetric intent, and then to XYZ by that frame's matrix (RGBToXYZFor).
// So a profile's white lands on D65 and its primaries where the profile puts
// them relative to its white: the red of a Display P3 profile at (0.680,
// 0.320). The transform is unbounded: colours outside the frame's triangle
// keep their negative components.
//
// Matrix/TRC profiles (and untagged sRGB) take a fast path: each channel's
// curve read from a table, then one 3x3 matrix. Every other profile (LUT
// based, CMYK, Lab or other device spaces) goes through Little CMS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

class DeviceColour {
public:
    // Untagged images: the sRGB curve, primaries and white of IEC
    // 61966-2-1:1999, for RGB samples and for grey ones (R = G = B).
    static DeviceColour SRGB();

    // The ICC profile Profile, read from File (which only names it in
    // messages). Throws InputError, "FILE: the ICC profile is refused by
    // Little CMS: <its message>" when Little CMS cannot read or link it, and
    // "FILE: the ICC profile is refused: <why>" for a profile whose layout
    // is damaged, read before Little CMS reads it (truncated, a declared
    // size smaller than the header, a tag table or a tag that runs past the
    // end, a tag in the header or the table, two tags whose data overlaps
    // other than by being the very same: "tag 'rXYZ' at byte 300 runs past
    // the end of the profile (312 bytes)"), or that cannot describe an
    // image's colours (device link, abstract, named colour, output only, a
    // colour space of other than 1, 3 or 4 channels).
    static DeviceColour FromIcc(std::string_view File, std::span<const std::uint8_t> Profile);

    // The profile's description as UTF-8 text on one line (in English where
    // it has several), else the name of the file it came from; "sRGB" for
    // SRGB().
    const std::string& Description() const noexcept { return FDescription; }

    // Device channels a pixel: 1 (grey), 3 (RGB, Lab, ...) or 4 (CMYK).
    int Channels() const noexcept { return FChannels; }

    // Whether the fast path serves it (a matrix/TRC profile, or SRGB()).
    bool IsMatrixShaper() const noexcept { return FFast != nullptr; }

    // Whether pixels of ImageChannels channels can be converted: the
    // profile's own count, or for SRGB() 1 or 3.
    bool Accepts(int ImageChannels) const noexcept;

    // Throws InputError ("FILE: the ICC profile is for 3-channel data (RGB),
    // the image has 1 channel"; for SRGB() "FILE: an image without an ICC
    // profile is read as sRGB, grey or RGB; the image has 4 channels") unless
    // Accepts(ImageChannels).
    void CheckImage(std::string_view File, int ImageChannels) const;

    // XYZ, with Y = 1 for the frame's white, of Count pixels of Channels
    // interleaved samples each (Accepts(Channels)), Bits 8 or 16 (in the
    // machine's byte order, any alignment). XYZ receives 3 * Count floats,
    // X, Y, Z a pixel. Safe to call from several threads at once.
    void ToXYZ(const std::uint8_t* Samples, int Channels, int Bits, std::size_t Count, float* XYZ) const;

    // The same into three arrays of Count floats, X, Y and Z apart.
    void ToXYZ(const std::uint8_t* Samples, int Channels, int Bits, std::size_t Count, float* X, float* Y,
               float* Z) const;

    // The same in double: the curves' values (the fast path's tables) or
    // Little CMS's PCS XYZ, as the float conversion has them, times the
    // matrix in double. A pixel with a channel at 0 (a side of the frame's
    // triangle, a primary) then lies on that side to double rounding, not to
    // float rounding.
    void ToXYZ(const std::uint8_t* Samples, int Channels, int Bits, std::size_t Count, double* X, double* Y,
               double* Z) const;

    // The two ways of converting, defined in DeviceColour.cpp.
    struct FastPath;
    struct SlowPath;

private:
    DeviceColour() = default;

    // Pixel i's X, Y and Z to X[Step i], Y[Step i] and Z[Step i].
    void Convert(const std::uint8_t* Samples, int Channels, int Bits, std::size_t Count, float* X, float* Y, float* Z,
                 std::size_t Step) const;

    std::string FDescription;
    std::string FSpace;  // the device colour space as the profile names it: "RGB", "GRAY", "CMYK", ...
    int FChannels = 3;
    bool FGreyAsRGB = false;  // SRGB(): grey samples too
    // Exactly one of the two is set; both are immutable once made, so
    // copies share them.
    std::shared_ptr<const FastPath> FFast;
    std::shared_ptr<const SlowPath> FSlow;
};
