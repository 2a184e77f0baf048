// ICC profiles made at run time with Little CMS, for the tests and
// benchmarks of the profile readers: matrix/TRC profiles of a display, and
// LUT profiles whose CLUT holds what a function of the device values gives.
#pragma once

#include "colour/ConversionMatrix.h"
#include "colour/Displays.h"

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace IccProfiles {

// The sRGB curve of IEC 61966-2-1:1999 as an ICC parametric curve of type 4:
// Y = (a X + b)^g for X >= d, else c X, with g = 2.4, a = 1/1.055,
// b = 0.055/1.055, c = 1/12.92, d = 0.04045.
inline const double SRGBCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};

// The profile's bytes; the profile is closed.
inline std::vector<std::uint8_t> Saved(cmsHPROFILE Profile)
{
    cmsUInt32Number Size = 0;
    cmsSaveProfileToMem(Profile, nullptr, &Size);
    std::vector<std::uint8_t> Bytes(Size);
    cmsSaveProfileToMem(Profile, Bytes.data(), &Size);
    cmsCloseProfile(Profile);
    return Bytes;
}

inline void Describe(cmsHPROFILE Profile, const char* Text)
{
    cmsMLU* Description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(Description, "en", "US", Text);
    cmsWriteTag(Profile, cmsSigProfileDescriptionTag, Description);
    cmsMLUfree(Description);
}

inline cmsCIExyY xyY(Chromaticity c)
{
    return {c.x, c.y, 1.0};
}

// A matrix/TRC profile with Display's primaries and white and the sRGB
// curve, described as Description (none when it is null).
inline std::vector<std::uint8_t> MatrixProfile(const DisplayColorimetry& Display, const char* Description)
{
    cmsToneCurve* Curve = cmsBuildParametricToneCurve(nullptr, 4, SRGBCurve);
    cmsToneCurve* Curves[3] = {Curve, Curve, Curve};
    const cmsCIExyY White = xyY(Display.White);
    const cmsCIExyYTRIPLE Primaries{xyY(Display.Red), xyY(Display.Green), xyY(Display.Blue)};
    cmsHPROFILE Profile = cmsCreateRGBProfile(&White, &Primaries, Curves);
    cmsFreeToneCurve(Curve);
    if (Description)
        Describe(Profile, Description);
    else
        cmsWriteTag(Profile, cmsSigProfileDescriptionTag, nullptr);
    return Saved(Profile);
}

// The linear sRGB colour of device values (Inputs of them, 0..1).
using LinearMap = std::function<std::array<double, 3>(const double* Values)>;

struct LutCargo {
    LinearMap Map;
    int Inputs;
    cmsHTRANSFORM ToXYZ;
};

inline cmsInt32Number SampleLut(const cmsUInt16Number In[], cmsUInt16Number Out[], void* Cargo)
{
    const LutCargo& C = *static_cast<const LutCargo*>(Cargo);
    double Values[4] = {};
    for (int k = 0; k < C.Inputs; ++k)
        Values[k] = In[k] / 65535.0;
    const std::array<double, 3> RGB = C.Map(Values);
    cmsCIEXYZ XYZ;
    cmsDoTransform(C.ToXYZ, RGB.data(), &XYZ, 1);
    cmsFloat2XYZEncoded(Out, &XYZ);
    return TRUE;
}

// A LUT-based (v4 input) profile whose A2B0 takes device values through
// per-channel curves (the sRGB curve, or none) and a Grid-point CLUT to PCS
// XYZ. The CLUT holds, at each grid point, the XYZ (D50, as Little CMS
// adapts it) of the linear sRGB colour that Map gives for the curves' values.
inline std::vector<std::uint8_t> LutProfile(cmsColorSpaceSignature Space, int Inputs, bool SRGBCurves, int Grid,
                                            const LinearMap& Map, const char* Description)
{
    const DisplayColorimetry& SRGB = Displays::SRGB;
    const cmsCIExyY White = xyY(SRGB.White);
    const cmsCIExyYTRIPLE Primaries{xyY(SRGB.Red), xyY(SRGB.Green), xyY(SRGB.Blue)};
    cmsToneCurve* Linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* Decode = cmsBuildParametricToneCurve(nullptr, 4, SRGBCurve);
    cmsToneCurve* LinearCurves[4] = {Linear, Linear, Linear, Linear};
    cmsHPROFILE LinearSRGB = cmsCreateRGBProfile(&White, &Primaries, LinearCurves);
    cmsHPROFILE PCS = cmsCreateXYZProfile();
    LutCargo Cargo{Map, Inputs,
                   cmsCreateTransform(LinearSRGB, TYPE_RGB_DBL, PCS, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0)};

    cmsHPROFILE Profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(Profile, 4.3);
    cmsSetDeviceClass(Profile, cmsSigInputClass);
    cmsSetColorSpace(Profile, Space);
    cmsSetPCS(Profile, cmsSigXYZData);
    cmsPipeline* Lut = cmsPipelineAlloc(nullptr, cmsUInt32Number(Inputs), 3);
    cmsToneCurve* DecodeCurves[4] = {Decode, Decode, Decode, Decode};
    cmsPipelineInsertStage(Lut, cmsAT_END,
                           cmsStageAllocToneCurves(nullptr, cmsUInt32Number(Inputs),
                                                   SRGBCurves ? DecodeCurves : LinearCurves));
    cmsStage* Clut = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(Grid), cmsUInt32Number(Inputs), 3, nullptr);
    cmsStageSampleCLut16bit(Clut, SampleLut, &Cargo, 0);
    cmsPipelineInsertStage(Lut, cmsAT_END, Clut);
    cmsPipelineInsertStage(Lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, LinearCurves));
    cmsWriteTag(Profile, cmsSigAToB0Tag, Lut);
    cmsWriteTag(Profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    Describe(Profile, Description);

    cmsPipelineFree(Lut);
    cmsDeleteTransform(Cargo.ToXYZ);
    cmsCloseProfile(PCS);
    cmsCloseProfile(LinearSRGB);
    cmsFreeToneCurve(Decode);
    cmsFreeToneCurve(Linear);
    return Saved(Profile);
}

} // namespace IccProfiles
