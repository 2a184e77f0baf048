#include "inputs/DeviceColour.h"

#include "diagram/LcmsHandles.h"

#include "base/Utf8.h"
#include "base/WideVectors.h"
#include "colour/Displays.h"
#include "colour/TransferFunctions.h"
#include "inputs/InputError.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The reference frame: linear RGB with the sRGB primaries and the D65 white.
constexpr const DisplayColorimetry& Frame = Displays::SRGB;

constexpr std::size_t Entries8 = 256;
constexpr std::size_t Entries16 = 65536;

// A Little CMS context of its own for each profile, whose errors are kept
// here (never printed) to become the text of an InputError.
class LcmsContext {
public:
    LcmsContext()
    {
        FHandle = cmsCreateContext(nullptr, this);
        if (!FHandle)
            throw std::bad_alloc();
        cmsSetLogErrorHandlerTHR(FHandle, &Log);
    }
    ~LcmsContext() { cmsDeleteContext(FHandle); }
    LcmsContext(const LcmsContext&) = delete;
    LcmsContext& operator=(const LcmsContext&) = delete;

    cmsContext Handle() const noexcept { return FHandle; }

    // What Little CMS reported since the last call, on one line.
    std::string TakeMessages()
    {
        std::lock_guard<std::mutex> Hold(FLock);
        std::string Text;
        Text.swap(FMessages);
        return Text;
    }

private:
    static void Log(cmsContext Context, cmsUInt32Number, const char* Text)
    {
        auto* Self = static_cast<LcmsContext*>(cmsGetContextUserData(Context));
        if (!Self || !Text)
            return;
        std::lock_guard<std::mutex> Hold(Self->FLock);
        // Messages may quote a profile's own bytes (a tag's signature): only
        // printable ASCII is kept.
        std::string Line(Text);
        for (char& c : Line)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                c = '?';
        if (Self->FMessages.find(Line) != std::string::npos)
            return;
        if (!Self->FMessages.empty())
            Self->FMessages += "; ";
        Self->FMessages += Line;
    }

    cmsContext FHandle = nullptr;
    std::mutex FLock;
    std::string FMessages;
};

using lcms::Curve;
using lcms::Profile;
using lcms::Transform;

using Matrix3 = std::array<double, 9>;  // row by row

Matrix3 FrameToXYZ()
{
    const mat_double M = RGBToXYZFor(Frame);
    Matrix3 Out{};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            Out[r * 3 + c] = M(r, c);
    return Out;
}

Matrix3 Product(const Matrix3& A, const Matrix3& B)
{
    Matrix3 Out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                Out[r * 3 + c] += A[r * 3 + k] * B[k * 3 + c];
    return Out;
}

std::array<float, 9> ToFloat(const Matrix3& M)
{
    std::array<float, 9> Out{};
    for (std::size_t i = 0; i < 9; ++i)
        Out[i] = static_cast<float>(M[i]);
    return Out;
}

std::string LastPathComponent(std::string_view File)
{
    const std::size_t Slash = File.find_last_of('/');
    return std::string(Slash == std::string_view::npos ? File : File.substr(Slash + 1));
}

// The four characters of a colour space signature, trailing blanks dropped
// and anything unprintable shown as '?'.
std::string SignatureText(std::uint32_t Signature)
{
    std::string Text;
    for (int Shift = 24; Shift >= 0; Shift -= 8) {
        const char c = static_cast<char>((Signature >> Shift) & 0xFF);
        Text += c >= 0x20 && c < 0x7F ? c : '?';
    }
    while (!Text.empty() && Text.back() == ' ')
        Text.pop_back();
    return Text;
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

[[noreturn]] void Refuse(std::string_view File, std::string_view Why)
{
    throw InputError::In(File, "the ICC profile is refused: " + std::string(Why));
}

[[noreturn]] void RefusedByLcms(std::string_view File, LcmsContext& Context, std::string_view Otherwise)
{
    std::string Text = Context.TakeMessages();
    if (Text.empty())
        Text = Otherwise;
    throw InputError::In(File, "the ICC profile is refused by Little CMS: " + Text);
}

// ---------------------------------------------------------------- the description

std::uint32_t BigEndian16(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]);
}

// Text of UTF-16 code units, big-endian (ICC.1 text is), up to the first
// zero unit: pairs of surrogates joined, a lone one as U+FFFD.
std::u32string FromUtf16(const std::uint8_t* Units, std::size_t Count)
{
    std::u32string Text;
    for (std::size_t i = 0; i < Count; ++i) {
        const char32_t Unit = BigEndian16(Units + 2 * i);
        if (Unit == 0)
            break;
        if (Unit >= 0xD800 && Unit < 0xDC00 && i + 1 < Count) {
            const char32_t Low = BigEndian16(Units + 2 * (i + 1));
            if (Low >= 0xDC00 && Low < 0xE000) {
                Text += char32_t(0x10000 + ((Unit - 0xD800) << 10) + (Low - 0xDC00));
                ++i;
                continue;
            }
        }
        Text += Unit >= 0xD800 && Unit < 0xE000 ? char32_t(0xFFFD) : Unit;
    }
    return Text;
}

// Text of bytes up to the first zero byte. The ICC calls these fields 7-bit
// ASCII, but profiles put the bytes of their makers' code pages there; a
// byte over 0x7F is taken as Latin-1 (ISO 8859-1: U+0080 to U+00FF), which
// Windows-1252 and most Western code pages agree with for letters.
std::u32string FromLatin1(const std::uint8_t* Bytes, std::size_t Count)
{
    std::u32string Text;
    for (std::size_t i = 0; i < Count && Bytes[i] != 0; ++i)
        Text += char32_t(Bytes[i]);
    return Text;
}

// The record of a multiLocalizedUnicodeType ('mluc', ICC.1:2010 10.15) in
// English for the United States, else in English, else the first; empty
// when the tag holds none that lies inside it.
std::u32string FromMultiLocalized(const std::uint8_t* Tag, std::size_t Size)
{
    if (Size < 16)
        return {};
    const std::uint32_t Records = BigEndian32(Tag + 8);
    const std::uint32_t RecordSize = BigEndian32(Tag + 12);
    if (RecordSize < 12)
        return {};
    const auto Record = [&](std::uint32_t i) { return Tag + 16 + std::size_t(i) * RecordSize; };
    // The records that lie inside the tag.
    const std::uint32_t Usable = std::uint32_t(std::min<std::uint64_t>(Records, (Size - 16) / RecordSize));
    if (Usable == 0)
        return {};
    std::uint32_t Chosen = 0;
    int Rank = 0;  // 2: en-US, 1: English, 0: the first
    for (std::uint32_t i = 0; i < Usable && Rank < 2; ++i)
        if (std::memcmp(Record(i), "en", 2) == 0) {
            const int Here = std::memcmp(Record(i) + 2, "US", 2) == 0 ? 2 : 1;
            if (Here > Rank) {
                Rank = Here;
                Chosen = i;
            }
        }
    const std::uint32_t Length = BigEndian32(Record(Chosen) + 4);
    const std::uint32_t Offset = BigEndian32(Record(Chosen) + 8);
    if (std::uint64_t(Offset) + Length > Size)
        return {};
    return FromUtf16(Tag + Offset, Length / 2);
}

// A textDescriptionType ('desc', ICC.1:2001-04 6.5.17): its Unicode record
// when it has one, else its ASCII record.
std::u32string FromTextDescription(const std::uint8_t* Tag, std::size_t Size)
{
    if (Size < 12)
        return {};
    const std::uint64_t AsciiCount = BigEndian32(Tag + 8);
    if (12 + AsciiCount > Size)
        return {};
    const std::u32string Ascii = FromLatin1(Tag + 12, std::size_t(AsciiCount));
    const std::uint64_t UnicodeAt = 12 + AsciiCount;  // language code, count of units, the units
    if (UnicodeAt + 8 <= Size) {
        const std::uint64_t Units = BigEndian32(Tag + UnicodeAt + 4);
        if (Units > 0 && UnicodeAt + 8 + 2 * Units <= Size) {
            std::u32string Unicode = FromUtf16(Tag + UnicodeAt + 8, std::size_t(Units));
            if (Unicode.find_first_not_of(U' ') != std::u32string::npos)
                return Unicode;
        }
    }
    return Ascii;
}

// Text as UTF-8 on one line: control characters (C0, DEL, C1) as blanks,
// trimmed.
std::string OneLineUtf8(const std::u32string& Text)
{
    std::u32string Line = Text;
    for (char32_t& c : Line)
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            c = U' ';
    const std::size_t First = Line.find_first_not_of(U' ');
    if (First == std::u32string::npos)
        return {};
    std::string Out;
    for (std::size_t i = First; i <= Line.find_last_not_of(U' '); ++i)
        AppendUtf8(Out, Line[i]);
    return Out;
}

// The profile's description ('desc' tag) as UTF-8, read from the tag's
// bytes: Little CMS keeps only the ASCII record of a v2 description (and
// hands its bytes over 0x7F on as they are), and its ASCII getter turns
// every other character into a byte of its own. Empty without one.
std::string DescriptionOf(cmsHPROFILE Handle)
{
    const cmsUInt32Number Size = cmsReadRawTag(Handle, cmsSigProfileDescriptionTag, nullptr, 0);
    if (Size < 8)
        return {};
    std::vector<std::uint8_t> Tag(Size);
    if (cmsReadRawTag(Handle, cmsSigProfileDescriptionTag, Tag.data(), Size) != Size)
        return {};
    switch (BigEndian32(Tag.data())) {
    case cmsSigMultiLocalizedUnicodeType:
        return OneLineUtf8(FromMultiLocalized(Tag.data(), Tag.size()));
    case cmsSigTextDescriptionType:
        return OneLineUtf8(FromTextDescription(Tag.data(), Tag.size()));
    case cmsSigTextType:
        return OneLineUtf8(FromLatin1(Tag.data() + 8, Tag.size() - 8));
    default:
        return {};
    }
}

// The layout of a profile's bytes (ICC.1:2010 7.1 to 7.3): a header of 128
// bytes that begins with the profile's size, the tag count, 12 bytes a tag
// (signature, offset, size), and each tag's data inside the profile after
// the table. Little CMS skips a tag that lies outside the profile without a
// word, and the profile then seems to lack it (a matrix profile whose rXYZ
// runs past its end reads as output only); so these faults are named here,
// before Little CMS reads it. Several tags may share the very same data (the
// same offset and size); data that overlaps in any other way is a fault.
// Bytes that are no profile at all (shorter than a header, or without the
// 'acsp' signature) are left to Little CMS, whose message says so.
void CheckLayout(std::string_view File, std::span<const std::uint8_t> Bytes)
{
    constexpr std::size_t HeaderBytes = 128;
    constexpr std::uint64_t TableAt = HeaderBytes + 4;
    if (Bytes.size() < HeaderBytes || std::memcmp(Bytes.data() + 36, "acsp", 4) != 0)
        return;
    const std::uint32_t Declared = BigEndian32(Bytes.data());
    const std::string End = " the end of the profile (" + std::to_string(Declared) + " bytes)";
    if (Declared < TableAt)
        Refuse(File, "its declared size " + std::to_string(Declared) +
                         " is smaller than the header (128 bytes and the tag count)");
    if (Declared > Bytes.size())
        Refuse(File, "it is truncated: its header gives " + std::to_string(Declared) + " bytes, there are " +
                         std::to_string(Bytes.size()));
    const std::uint32_t Count = BigEndian32(Bytes.data() + HeaderBytes);
    const std::uint64_t TableEnd = TableAt + 12 * std::uint64_t(Count);
    if (TableEnd > Declared)
        Refuse(File, "its tag table of " + std::to_string(Count) + " tags runs past" + End);
    struct Tag {
        std::uint32_t Signature, Offset, Size;
        std::uint64_t Past() const { return std::uint64_t(Offset) + Size; }
    };
    const auto Named = [](const Tag& t) {
        std::string Text(1, '\'');
        Text += SignatureText(t.Signature);
        Text += '\'';
        return Text;
    };
    std::vector<Tag> Tags;
    Tags.reserve(Count);
    for (std::uint32_t i = 0; i < Count; ++i) {
        const std::uint8_t* Entry = Bytes.data() + TableAt + 12 * std::size_t(i);
        const Tag t{BigEndian32(Entry), BigEndian32(Entry + 4), BigEndian32(Entry + 8)};
        if (t.Past() > Declared)
            Refuse(File, "tag " + Named(t) + " at byte " + std::to_string(t.Offset) + " runs past" + End);
        if (t.Size > 0 && t.Offset < TableEnd)
            Refuse(File, "tag " + Named(t) + " at byte " + std::to_string(t.Offset) +
                             " lies in the header or the tag table (bytes 0 to " + std::to_string(TableEnd - 1) + ")");
        if (t.Size > 0)
            Tags.push_back(t);
    }
    // In the order of their offsets, each tag's data against the data that
    // reaches furthest of those before it.
    std::sort(Tags.begin(), Tags.end(),
              [](const Tag& a, const Tag& b) { return a.Offset != b.Offset ? a.Offset < b.Offset : a.Size < b.Size; });
    const Tag* Furthest = nullptr;
    for (const Tag& t : Tags) {
        if (Furthest && t.Offset < Furthest->Past() && (t.Offset != Furthest->Offset || t.Size != Furthest->Size)) {
            const auto Span = [](const Tag& x) {
                return "bytes " + std::to_string(x.Offset) + " to " + std::to_string(x.Past() - 1);
            };
            Refuse(File, "tags " + Named(*Furthest) + " (" + Span(*Furthest) + ") and " + Named(t) + " (" + Span(t) +
                             ") overlap");
        }
        if (!Furthest || t.Past() > Furthest->Past())
            Furthest = &t;
    }
}

// The frame as Little CMS makes it: a matrix/TRC profile of the sRGB
// primaries and D65, its colorants adapted to the D50 PCS (Bradford).
// Relative colorimetric, the frame's RGB of a PCS colour is the inverse of
// its colorant matrix times the PCS XYZ. Every transform goes to PCS XYZ
// (floats, unbounded), and that inverse and the frame's RGB-to-XYZ matrix
// follow as one matrix: the frame's RGB without evaluating its curves (a
// power function of each value, most of the time of a transform).
// Empty when Little CMS cannot make it.
std::optional<Matrix3> PCSToFrameXYZ(cmsContext Context)
{
    const cmsCIExyY White{Frame.White.x, Frame.White.y, 1.0};
    const cmsCIExyYTRIPLE Primaries{{Frame.Red.x, Frame.Red.y, 1.0},
                                    {Frame.Green.x, Frame.Green.y, 1.0},
                                    {Frame.Blue.x, Frame.Blue.y, 1.0}};
    const Curve Linear(cmsBuildGamma(Context, 1.0));
    if (!Linear)
        return std::nullopt;
    cmsToneCurve* const Curves[3] = {Linear.get(), Linear.get(), Linear.get()};
    const Profile FrameProfile(cmsCreateRGBProfileTHR(Context, &White, &Primaries, Curves));
    if (!FrameProfile)
        return std::nullopt;
    mat_double Colorants;
    Colorants.SetSize(3, 3);
    const cmsTagSignature Tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
    for (unsigned c = 0; c < 3; ++c) {
        const auto* XYZ = static_cast<const cmsCIEXYZ*>(cmsReadTag(FrameProfile.get(), Tags[c]));
        if (!XYZ)
            return std::nullopt;
        Colorants(0, c) = XYZ->X;
        Colorants(1, c) = XYZ->Y;
        Colorants(2, c) = XYZ->Z;
    }
    const mat_double ToFrame = !Colorants;
    Matrix3 Inverse{};
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            Inverse[r * 3 + c] = ToFrame(r, c);
    return Product(FrameToXYZ(), Inverse);
}

// The device channels of the colour spaces an image's values can be in: 1,
// 3 or 4; 0 for any other.
int ChannelsOf(std::uint32_t Space)
{
    switch (Space) {
    case cmsSigGrayData:
        return 1;
    case cmsSigRgbData:
    case cmsSigCmyData:
    case cmsSigLabData:
    case cmsSigLuvData:
    case cmsSigXYZData:
    case cmsSigYCbCrData:
    case cmsSigYxyData:
    case cmsSigHsvData:
    case cmsSigHlsData:
    case cmsSig3colorData:
        return 3;
    case cmsSigCmykData:
    case cmsSig4colorData:
        return 4;
    default:
        return 0;
    }
}

bool HasLutFromDevice(cmsHPROFILE Handle)
{
    for (const cmsTagSignature Tag : {cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag, cmsSigDToB0Tag,
                                      cmsSigDToB1Tag, cmsSigDToB2Tag, cmsSigDToB3Tag})
        if (cmsIsTag(Handle, Tag))
            return true;
    return false;
}

} // namespace

// Per channel a table of the curve's value at every 8-bit and every 16-bit
// code, and the matrix from those linear values to XYZ.
struct DeviceColour::FastPath {
    std::vector<float> Table8;      // a block of 256 for each curve (1 or 3)
    std::vector<float> Table16;     // a block of 65536 for each curve
    std::array<float, 9> Matrix{};  // XYZ = Matrix (T0, T1, T2): RGB samples
    std::array<float, 3> Grey{};    // XYZ = Grey T0: grey samples (SRGB(): Matrix (1, 1, 1))
    std::array<double, 9> MatrixInDouble{};  // the same two in double, for ToXYZ in double
    std::array<double, 3> GreyInDouble{};
};

// Little CMS transforms from 8- and 16-bit device values to PCS XYZ
// (floats, unbounded), then the matrix to the frame's XYZ.
struct DeviceColour::SlowPath {
    std::shared_ptr<LcmsContext> Context;  // outlives the transforms
    Transform Transform8;
    Transform Transform16;
    std::array<float, 9> Matrix{};
    std::array<double, 9> MatrixInDouble{};  // the same in double, for ToXYZ in double
};

namespace {

// Little CMS's PCS XYZ a run at a time, then the matrix M into X, Y and Z,
// Step apart, in M's precision.
template <typename Out>
void SlowToXYZ(void* Lcms, const std::array<Out, 9>& M, const std::uint8_t* Samples, std::size_t PixelBytes,
               std::size_t Count, Out* X, Out* Y, Out* Z, std::size_t Step)
{
    constexpr std::size_t Run = 512;
    float PCS[3 * Run];
    for (std::size_t Done = 0; Done < Count; Done += Run) {
        const std::size_t n = std::min(Run, Count - Done);
        cmsDoTransform(Lcms, Samples + Done * PixelBytes, PCS, static_cast<cmsUInt32Number>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const Out a = PCS[3 * i], b = PCS[3 * i + 1], c = PCS[3 * i + 2];
            const std::size_t At = Step * (Done + i);
            X[At] = M[0] * a + M[1] * b + M[2] * c;
            Y[At] = M[3] * a + M[4] * b + M[5] * c;
            Z[At] = M[6] * a + M[7] * b + M[8] * c;
        }
    }
}

template <class Sample>
Sample Load(const std::uint8_t* p)
{
    Sample s;
    std::memcpy(&s, p, sizeof s);
    return s;
}

// Where converted pixels go: X, Y and Z of pixel i at X[Step i], Y[Step i]
// and Z[Step i] (interleaved: Step 3; three arrays: Step 1).
struct Output {
    float* X;
    float* Y;
    float* Z;
    std::size_t Step;
};

template <class Sample>
WIDE_VECTORS void FastRGB(const DeviceColour::FastPath& F, const std::uint8_t* Samples, std::size_t Count,
                          Output Out)
{
    constexpr std::size_t Entries = sizeof(Sample) == 1 ? Entries8 : Entries16;
    const float* const T0 = (sizeof(Sample) == 1 ? F.Table8 : F.Table16).data();
    const float* const T1 = T0 + Entries;
    const float* const T2 = T1 + Entries;
    const std::array<float, 9> M = F.Matrix;
    for (std::size_t i = 0; i < Count; ++i) {
        const std::uint8_t* const p = Samples + 3 * sizeof(Sample) * i;
        const float r = T0[Load<Sample>(p)];
        const float g = T1[Load<Sample>(p + sizeof(Sample))];
        const float b = T2[Load<Sample>(p + 2 * sizeof(Sample))];
        Out.X[Out.Step * i] = M[0] * r + M[1] * g + M[2] * b;
        Out.Y[Out.Step * i] = M[3] * r + M[4] * g + M[5] * b;
        Out.Z[Out.Step * i] = M[6] * r + M[7] * g + M[8] * b;
    }
}

template <class Sample>
void FastGrey(const DeviceColour::FastPath& F, const std::uint8_t* Samples, std::size_t Count, Output Out)
{
    const float* const T = (sizeof(Sample) == 1 ? F.Table8 : F.Table16).data();
    const std::array<float, 3> G = F.Grey;
    for (std::size_t i = 0; i < Count; ++i) {
        const float t = T[Load<Sample>(Samples + sizeof(Sample) * i)];
        Out.X[Out.Step * i] = G[0] * t;
        Out.Y[Out.Step * i] = G[1] * t;
        Out.Z[Out.Step * i] = G[2] * t;
    }
}

// FastRGB and FastGrey with the matrix in double, into doubles.
template <class Sample, int Channels>
void FastInDouble(const DeviceColour::FastPath& F, const std::uint8_t* Samples, std::size_t Count, double* X,
                  double* Y, double* Z)
{
    constexpr std::size_t Entries = sizeof(Sample) == 1 ? Entries8 : Entries16;
    const float* const T = (sizeof(Sample) == 1 ? F.Table8 : F.Table16).data();
    const std::array<double, 9> M = F.MatrixInDouble;
    const std::array<double, 3> G = F.GreyInDouble;
    for (std::size_t i = 0; i < Count; ++i) {
        const std::uint8_t* const p = Samples + Channels * sizeof(Sample) * i;
        if constexpr (Channels == 1) {
            const double t = T[Load<Sample>(p)];
            X[i] = G[0] * t;
            Y[i] = G[1] * t;
            Z[i] = G[2] * t;
        } else {
            const double r = T[Load<Sample>(p)];
            const double g = T[Entries + Load<Sample>(p + sizeof(Sample))];
            const double b = T[2 * Entries + Load<Sample>(p + 2 * sizeof(Sample))];
            X[i] = M[0] * r + M[1] * g + M[2] * b;
            Y[i] = M[3] * r + M[4] * g + M[5] * b;
            Z[i] = M[6] * r + M[7] * g + M[8] * b;
        }
    }
}

// The fast path of a matrix/TRC profile (RGB or grey), or nullptr when
// Little CMS's own transform of it turns out not to be linear in the curves'
// values (then the slow path serves it). Refuses the profile when Little CMS
// cannot link it.
std::shared_ptr<DeviceColour::FastPath> MatrixShaperPath(std::string_view File, LcmsContext& Context,
                                                         cmsHPROFILE Handle, cmsHPROFILE PCS,
                                                         const Matrix3& PCSToXYZ, int Channels)
{
    const cmsTagSignature Tags[3] = {Channels == 1 ? cmsSigGrayTRCTag : cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                     cmsSigBlueTRCTag};
    const cmsToneCurve* Curves[3] = {};
    for (int c = 0; c < Channels; ++c) {
        Curves[c] = static_cast<const cmsToneCurve*>(cmsReadTag(Handle, Tags[c]));
        if (!Curves[c])
            RefusedByLcms(File, Context, "a curve cannot be read");
    }
    const Transform Float(cmsCreateTransformTHR(Context.Handle(), Handle, Channels == 1 ? TYPE_GRAY_FLT : TYPE_RGB_FLT,
                                                PCS, TYPE_XYZ_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
    if (!Float)
        RefusedByLcms(File, Context, "the profile cannot be linked");

    // Little CMS's transform to PCS XYZ is out = A t, t the curves' values:
    // A's column c from device values 0 and 1 in channel c, checked on one
    // mixed value.
    const auto Transformed = [&](const std::array<float, 3>& In) {
        std::array<float, 3> Out{};
        cmsDoTransform(Float.get(), In.data(), Out.data(), 1);
        return Out;
    };
    const auto CurveAt = [&](int c, float v) { return double(cmsEvalToneCurveFloat(Curves[c], v)); };
    const std::array<float, 3> Zero = Transformed({0.0f, 0.0f, 0.0f});
    Matrix3 A{};
    for (int c = 0; c < Channels; ++c) {
        std::array<float, 3> Unit{0.0f, 0.0f, 0.0f};
        Unit[std::size_t(c)] = 1.0f;
        const std::array<float, 3> Out = Transformed(Unit);
        const double Rise = CurveAt(c, 1.0f) - CurveAt(c, 0.0f);
        if (!(std::fabs(Rise) > 1e-6))
            return nullptr;
        for (int r = 0; r < 3; ++r)
            A[std::size_t(r * 3 + c)] = (double(Out[std::size_t(r)]) - double(Zero[std::size_t(r)])) / Rise;
    }
    const auto Predicted = [&](const std::array<float, 3>& In) {
        std::array<double, 3> Out{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < Channels; ++c)
                Out[std::size_t(r)] += A[std::size_t(r * 3 + c)] * CurveAt(c, In[std::size_t(c)]);
        return Out;
    };
    for (const std::array<float, 3>& In : {std::array<float, 3>{0.0f, 0.0f, 0.0f}, {0.25f, 0.5f, 0.75f}}) {
        const std::array<float, 3> Out = Transformed(In);
        const std::array<double, 3> Expected = Predicted(In);
        for (std::size_t r = 0; r < 3; ++r)
            if (!(std::fabs(Out[r] - Expected[r]) <= 1e-5 + 1e-5 * std::fabs(Expected[r])))
                return nullptr;
    }

    auto Fast = std::make_shared<DeviceColour::FastPath>();
    Fast->Table8.resize(std::size_t(Channels) * Entries8);
    Fast->Table16.resize(std::size_t(Channels) * Entries16);
    for (int c = 0; c < Channels; ++c) {
        for (std::size_t v = 0; v < Entries8; ++v)
            Fast->Table8[std::size_t(c) * Entries8 + v] = cmsEvalToneCurveFloat(Curves[c], float(double(v) / 255.0));
        for (std::size_t v = 0; v < Entries16; ++v)
            Fast->Table16[std::size_t(c) * Entries16 + v] =
                cmsEvalToneCurveFloat(Curves[c], float(double(v) / 65535.0));
    }
    const Matrix3 M = Product(PCSToXYZ, A);
    Fast->Matrix = ToFloat(M);
    Fast->MatrixInDouble = M;
    for (std::size_t r = 0; r < 3; ++r) {
        Fast->Grey[r] = static_cast<float>(M[r * 3]);
        Fast->GreyInDouble[r] = M[r * 3];
    }
    return Fast;
}

std::shared_ptr<const DeviceColour::FastPath> MakeSRGBPath()
{
    auto Fast = std::make_shared<DeviceColour::FastPath>();
    Fast->Table8.resize(3 * Entries8);
    Fast->Table16.resize(3 * Entries16);
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::size_t v = 0; v < Entries8; ++v)
            Fast->Table8[c * Entries8 + v] = static_cast<float>(DisplayEncoding::SRGBTable::Decoded(double(v) / 255.0));
        for (std::size_t v = 0; v < Entries16; ++v)
            Fast->Table16[c * Entries16 + v] =
                static_cast<float>(DisplayEncoding::SRGBTable::Decoded(double(v) / 65535.0));
    }
    const Matrix3 M = FrameToXYZ();
    Fast->Matrix = ToFloat(M);
    Fast->MatrixInDouble = M;
    for (std::size_t r = 0; r < 3; ++r) {
        Fast->GreyInDouble[r] = M[r * 3] + M[r * 3 + 1] + M[r * 3 + 2];
        Fast->Grey[r] = static_cast<float>(Fast->GreyInDouble[r]);
    }
    return Fast;
}

} // namespace

DeviceColour DeviceColour::SRGB()
{
    static const std::shared_ptr<const FastPath> Path = MakeSRGBPath();
    DeviceColour Colour;
    Colour.FDescription = "sRGB";
    Colour.FSpace = "RGB";
    Colour.FChannels = 3;
    Colour.FGreyAsRGB = true;
    Colour.FFast = Path;
    return Colour;
}

DeviceColour DeviceColour::FromIcc(std::string_view File, std::span<const std::uint8_t> Bytes)
{
    if (Bytes.empty())
        Refuse(File, "it is empty");
    if (Bytes.size() > std::numeric_limits<cmsUInt32Number>::max())
        Refuse(File, "it is larger than 4 GiB");

    CheckLayout(File, Bytes);

    auto Context = std::make_shared<LcmsContext>();
    const Profile Opened(
        cmsOpenProfileFromMemTHR(Context->Handle(), Bytes.data(), static_cast<cmsUInt32Number>(Bytes.size())));
    if (!Opened)
        RefusedByLcms(File, *Context, "it cannot be read");
    cmsHPROFILE const Handle = Opened.get();

    // Signatures as numbers: a profile may hold any, and the enumerations
    // of Little CMS do not.
    switch (static_cast<std::uint32_t>(cmsGetDeviceClass(Handle))) {
    case cmsSigLinkClass:
        Refuse(File, "a device link joins two devices and describes no image's colours");
    case cmsSigAbstractClass:
        Refuse(File, "an abstract profile changes colours and describes no image's colours");
    case cmsSigNamedColorClass:
        Refuse(File, "a named colour profile describes no image's colours");
    default:
        break;
    }
    const std::uint32_t Space = static_cast<std::uint32_t>(cmsGetColorSpace(Handle));
    const int Channels = ChannelsOf(Space);
    if (Channels == 0)
        Refuse(File, "its colour space '" + SignatureText(Space) + "' is not one of 1, 3 or 4 channels");
    // Little CMS takes A2B0 where the relative colorimetric A2B1 is missing,
    // so any table from device values, or a matrix and curves, will do.
    if (!HasLutFromDevice(Handle) && !cmsIsMatrixShaper(Handle))
        Refuse(File, "it converts only from colours to device values (an output-only profile)");

    DeviceColour Colour;
    Colour.FDescription = DescriptionOf(Handle);
    if (Colour.FDescription.empty())
        Colour.FDescription = RepairedUtf8(LastPathComponent(File));
    Colour.FSpace = SignatureText(Space);
    Colour.FChannels = Channels;

    const std::optional<Matrix3> PCSToXYZ = PCSToFrameXYZ(Context->Handle());
    const Profile PCS(cmsCreateXYZProfileTHR(Context->Handle()));
    if (!PCSToXYZ || !PCS)
        RefusedByLcms(File, *Context, "the reference frame cannot be made");

    if ((Space == cmsSigRgbData || Space == cmsSigGrayData) && cmsIsMatrixShaper(Handle) &&
        !HasLutFromDevice(Handle)) {
        Colour.FFast = MatrixShaperPath(File, *Context, Handle, PCS.get(), *PCSToXYZ, Channels);
        if (Colour.FFast)
            return Colour;
    }

    auto Slow = std::make_shared<SlowPath>();
    Slow->Context = Context;
    for (const cmsUInt32Number SampleBytes : {1u, 2u}) {
        Transform Made(cmsCreateTransformTHR(Context->Handle(), Handle,
                                             cmsFormatterForColorspaceOfProfile(Handle, SampleBytes, FALSE),
                                             PCS.get(), TYPE_XYZ_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOCACHE));
        if (!Made)
            RefusedByLcms(File, *Context, "the profile cannot be linked");
        (SampleBytes == 1 ? Slow->Transform8 : Slow->Transform16) = std::move(Made);
    }
    Slow->Matrix = ToFloat(*PCSToXYZ);
    Slow->MatrixInDouble = *PCSToXYZ;
    Colour.FSlow = std::move(Slow);
    return Colour;
}

bool DeviceColour::Accepts(int ImageChannels) const noexcept
{
    return ImageChannels == FChannels || (FGreyAsRGB && ImageChannels == 1);
}

void DeviceColour::CheckImage(std::string_view File, int ImageChannels) const
{
    if (Accepts(ImageChannels))
        return;
    const std::string Has =
        "the image has " + std::to_string(ImageChannels) + (ImageChannels == 1 ? " channel" : " channels");
    if (FGreyAsRGB)
        throw InputError::In(File, "an image without an ICC profile is read as sRGB, grey or RGB; " + Has);
    throw InputError::In(File, "the ICC profile is for " + std::to_string(FChannels) + "-channel data (" + FSpace +
                                   "), " + Has);
}

void DeviceColour::ToXYZ(const std::uint8_t* Samples, int Channels, int Bits, std::size_t Count, float* XYZ) const
{
    Convert(Samples, Channels, Bits, Count, XYZ, XYZ + 1, XYZ + 2, 3);
}

void DeviceColour::ToXYZ(const std::uint8_t* Samples, int Channels, int Bits, std::size_t Count, float* X, float* Y,
                         float* Z) const
{
    Convert(Samples, Channels, Bits, Count, X, Y, Z, 1);
}

void DeviceColour::ToXYZ(const std::uint8_t* Samples, int Channels, int Bits, std::size_t Count, double* X,
                         double* Y, double* Z) const
{
    if (!Accepts(Channels) || (Bits != 8 && Bits != 16))
        throw std::invalid_argument("DeviceColour::ToXYZ: samples of " + std::to_string(Channels) + " channels and " +
                                    std::to_string(Bits) + " bits");
    const std::size_t SampleBytes = std::size_t(Bits / 8);
    const std::size_t PixelBytes = std::size_t(Channels) * SampleBytes;
    if (FFast) {
        if (Channels == 1)
            (Bits == 8 ? FastInDouble<std::uint8_t, 1> : FastInDouble<std::uint16_t, 1>)(*FFast, Samples, Count, X, Y, Z);
        else
            (Bits == 8 ? FastInDouble<std::uint8_t, 3> : FastInDouble<std::uint16_t, 3>)(*FFast, Samples, Count, X, Y, Z);
        return;
    }
    SlowToXYZ((Bits == 8 ? FSlow->Transform8 : FSlow->Transform16).get(), FSlow->MatrixInDouble, Samples,
              PixelBytes, Count, X, Y, Z, 1);
}

void DeviceColour::Convert(const std::uint8_t* Samples, int Channels, int Bits, std::size_t Count, float* X, float* Y,
                           float* Z, std::size_t Step) const
{
    if (!Accepts(Channels) || (Bits != 8 && Bits != 16))
        throw std::invalid_argument("DeviceColour::ToXYZ: samples of " + std::to_string(Channels) + " channels and " +
                                    std::to_string(Bits) + " bits");
    const Output Out{X, Y, Z, Step};
    if (FFast) {
        if (Channels == 1)
            (Bits == 8 ? FastGrey<std::uint8_t> : FastGrey<std::uint16_t>)(*FFast, Samples, Count, Out);
        else
            (Bits == 8 ? FastRGB<std::uint8_t> : FastRGB<std::uint16_t>)(*FFast, Samples, Count, Out);
        return;
    }
    const std::size_t PixelBytes = std::size_t(Channels) * std::size_t(Bits / 8);
    SlowToXYZ((Bits == 8 ? FSlow->Transform8 : FSlow->Transform16).get(), FSlow->Matrix, Samples, PixelBytes, Count,
              X, Y, Z, Step);
}
