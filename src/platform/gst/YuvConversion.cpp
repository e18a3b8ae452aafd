#include "platform/gst/YuvConversion.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#define STEPBACK_YUV_SSE2 1
#endif

namespace platform {

namespace {

// Full-range BT.601 in 15-bit fixed point; each row of three sums to 32768 (luma) or 0 (colour),
// so grey stays grey exactly.
constexpr int YR = 9798, YG = 19235, YB = 3735;
constexpr int UR = -5529, UG = -10855, UB = 16384;
constexpr int VR = 16384, VG = -13720, VB = -2664;
// The way back, for colour differences kept at sixteen times their value and multiplied by eight
// before a 16-bit multiply that keeps the high half: each factor is the BT.601 one times 8192.
constexpr int RV = 11485;  // 1.402
constexpr int GU = 2819;   // 0.344136
constexpr int GV = 5850;   // 0.714136
constexpr int BU = 14516;  // 1.772

std::uint8_t Clamp8(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

std::uint8_t Luma(const std::uint8_t* p) { return static_cast<std::uint8_t>((YR * p[0] + YG * p[1] + YB * p[2] + 16384) >> 15); }

// Colour of the sum of four pixels' channels.
std::uint8_t ColourOf4(int r, int g, int b, int kr, int kg, int kb) {
    return Clamp8((kr * r + kg * g + kb * b + (128 << 17) + (1 << 16)) >> 17);
}

std::uint8_t ColourOf1(const std::uint8_t* p, int kr, int kg, int kb) {
    return Clamp8((kr * p[0] + kg * p[1] + kb * p[2] + (128 << 15) + (1 << 14)) >> 15);
}

int MulHigh(int a, int b) { return (a * b) >> 16; }

// One pixel back to RGBA from its luma and its colour differences at sixteen times their value.
void PixelToRgba(int y, int u16, int v16, std::uint8_t* out) {
    const int y16 = y * 16;
    const int u = (u16 - 2048) * 8;
    const int v = (v16 - 2048) * 8;
    out[0] = Clamp8((y16 + MulHigh(v, RV) + 8) >> 4);
    out[1] = Clamp8((y16 - MulHigh(u, GU) - MulHigh(v, GV) + 8) >> 4);
    out[2] = Clamp8((y16 + MulHigh(u, BU) + 8) >> 4);
    out[3] = 255;
}

#if STEPBACK_YUV_SSE2

// Luma of four pixels (sixteen RGBA bytes) as four 32-bit sums before the shift.
inline __m128i LumaSums4(__m128i pixels, __m128i coefficients, __m128i zero) {
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(pixels, zero), coefficients);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(pixels, zero), coefficients);
    // Each pixel gave two sums (red and green, blue and nothing): add each pair.
    const __m128 a = _mm_castsi128_ps(lo);
    const __m128 b = _mm_castsi128_ps(hi);
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Sixteen pixels' values of one kind (luma, or a colour difference with its 128 offset) as
// bytes: `round` and `shift` finish the fixed point.
inline __m128i Values16(const std::uint8_t* rgba, __m128i coefficients, __m128i round, int shift, __m128i zero) {
    const __m128i* p = reinterpret_cast<const __m128i*>(rgba);
    __m128i s0 = LumaSums4(_mm_loadu_si128(p + 0), coefficients, zero);
    __m128i s1 = LumaSums4(_mm_loadu_si128(p + 1), coefficients, zero);
    __m128i s2 = LumaSums4(_mm_loadu_si128(p + 2), coefficients, zero);
    __m128i s3 = LumaSums4(_mm_loadu_si128(p + 3), coefficients, zero);
    const __m128i count = _mm_cvtsi32_si128(shift);
    s0 = _mm_sra_epi32(_mm_add_epi32(s0, round), count);
    s1 = _mm_sra_epi32(_mm_add_epi32(s1, round), count);
    s2 = _mm_sra_epi32(_mm_add_epi32(s2, round), count);
    s3 = _mm_sra_epi32(_mm_add_epi32(s3, round), count);
    return _mm_packus_epi16(_mm_packs_epi32(s0, s1), _mm_packs_epi32(s2, s3));
}

// The channel sums of the 2x2 blocks under four pixels of two rows: two blocks, as 16-bit
// R, G, B, A sums.
inline __m128i BlockSums2(__m128i top, __m128i bottom, __m128i zero) {
    const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero));
    const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero));
    return _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
}

// Four blocks' colour values (32-bit, before packing) from two BlockSums2 results.
inline __m128i BlockColour4(__m128i blocks01, __m128i blocks23, __m128i coefficients, __m128i round) {
    const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(blocks01, coefficients));
    const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(blocks23, coefficients));
    const __m128i sums = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    return _mm_srai_epi32(_mm_add_epi32(sums, round), 17);
}

inline __m128i Coefficients(int r, int g, int b) { return _mm_setr_epi16(r, g, b, 0, r, g, b, 0); }

// Eight pixels' red, green and blue (16-bit, rounded) from luma and colour differences at sixteen
// times their value.
struct Rgb8 {
    __m128i R, G, B;
};
inline Rgb8 ToRgb8(__m128i y, __m128i u16, __m128i v16) {
    const __m128i offset = _mm_set1_epi16(2048);
    const __m128i round = _mm_set1_epi16(8);
    const __m128i y16 = _mm_add_epi16(_mm_slli_epi16(y, 4), round);
    const __m128i u = _mm_slli_epi16(_mm_sub_epi16(u16, offset), 3);
    const __m128i v = _mm_slli_epi16(_mm_sub_epi16(v16, offset), 3);
    Rgb8 out;
    out.R = _mm_srai_epi16(_mm_add_epi16(y16, _mm_mulhi_epi16(v, _mm_set1_epi16(RV))), 4);
    out.G = _mm_srai_epi16(_mm_sub_epi16(_mm_sub_epi16(y16, _mm_mulhi_epi16(u, _mm_set1_epi16(GU))), _mm_mulhi_epi16(v, _mm_set1_epi16(GV))), 4);
    out.B = _mm_srai_epi16(_mm_add_epi16(y16, _mm_mulhi_epi16(u, _mm_set1_epi16(BU))), 4);
    return out;
}

// Sixteen RGBA pixels from sixteen luma bytes and sixteen colour values (16-bit, two registers
// each).
inline void Store16(std::uint8_t* out, __m128i y, const __m128i* u16, const __m128i* v16) {
    const __m128i zero = _mm_setzero_si128();
    const Rgb8 lo = ToRgb8(_mm_unpacklo_epi8(y, zero), u16[0], v16[0]);
    const Rgb8 hi = ToRgb8(_mm_unpackhi_epi8(y, zero), u16[1], v16[1]);
    const __m128i r = _mm_packus_epi16(lo.R, hi.R);
    const __m128i g = _mm_packus_epi16(lo.G, hi.G);
    const __m128i b = _mm_packus_epi16(lo.B, hi.B);
    const __m128i a = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
    const __m128i baLo = _mm_unpacklo_epi8(b, a), baHi = _mm_unpackhi_epi8(b, a);
    auto* p = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(p + 0, _mm_unpacklo_epi16(rgLo, baLo));
    _mm_storeu_si128(p + 1, _mm_unpackhi_epi16(rgLo, baLo));
    _mm_storeu_si128(p + 2, _mm_unpacklo_epi16(rgHi, baHi));
    _mm_storeu_si128(p + 3, _mm_unpackhi_epi16(rgHi, baHi));
}

#endif

// One row of a colour plane brought to full width at sixteen times its value, from the row's
// vertical blend (four times its value) with one sample of edge padding on each side.
void UpsampleRow(const std::int16_t* blend, int width, std::int16_t* out) {
    const int half = (width + 1) / 2;
    int j = 0;
#if STEPBACK_YUV_SSE2
    for (; j + 8 <= half && 2 * j + 16 <= width; j += 8) {
        const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blend + j));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blend + j - 1));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blend + j + 1));
        const __m128i triple = _mm_add_epi16(centre, _mm_add_epi16(centre, centre));
        const __m128i even = _mm_add_epi16(triple, left);
        const __m128i odd = _mm_add_epi16(triple, right);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j), _mm_unpacklo_epi16(even, odd));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * j + 8), _mm_unpackhi_epi16(even, odd));
    }
#endif
    for (; j < half; ++j) {
        out[2 * j] = static_cast<std::int16_t>(3 * blend[j] + blend[j - 1]);
        if (2 * j + 1 < width) out[2 * j + 1] = static_cast<std::int16_t>(3 * blend[j] + blend[j + 1]);
    }
}

// Vertical blend of two colour rows (three parts `near`, one part `far`) into `blend`, which has
// one sample of padding before and after the row.
void BlendRows(const std::uint8_t* nearRow, const std::uint8_t* farRow, int half, std::int16_t* blend) {
    int j = 0;
#if STEPBACK_YUV_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; j + 8 <= half; j += 8) {
        const __m128i nearValues = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(nearRow + j)), zero);
        const __m128i farValues = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(farRow + j)), zero);
        const __m128i blended = _mm_add_epi16(_mm_add_epi16(nearValues, _mm_add_epi16(nearValues, nearValues)), farValues);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blend + j), blended);
    }
#endif
    for (; j < half; ++j) blend[j] = static_cast<std::int16_t>(3 * nearRow[j] + farRow[j]);
    blend[-1] = blend[0];
    blend[half] = blend[half - 1];
}

}  // namespace

void YuvConversion::RgbaToI420(const std::uint8_t* rgba, int width, int height, const YuvPlanes& out) {
    if (width <= 0 || height <= 0) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; y += 2) {
        const std::uint8_t* top = rgba + row * static_cast<std::size_t>(y);
        // An odd last row is its own pair.
        const std::uint8_t* bottom = y + 1 < height ? top + row : top;
        std::uint8_t* lumaTop = out.Y + static_cast<std::size_t>(out.StrideY) * y;
        std::uint8_t* lumaBottom = y + 1 < height ? lumaTop + out.StrideY : nullptr;
        std::uint8_t* u = out.U + static_cast<std::size_t>(out.StrideU) * (y / 2);
        std::uint8_t* v = out.V + static_cast<std::size_t>(out.StrideV) * (y / 2);
        int x = 0;
#if STEPBACK_YUV_SSE2
        const __m128i zero = _mm_setzero_si128();
        const __m128i luma = Coefficients(YR, YG, YB);
        const __m128i lumaRound = _mm_set1_epi32(16384);
        const __m128i cu = Coefficients(UR, UG, UB);
        const __m128i cv = Coefficients(VR, VG, VB);
        const __m128i colourRound = _mm_set1_epi32((128 << 17) + (1 << 16));
        for (; x + 16 <= width; x += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaTop + x), Values16(top + x * 4, luma, lumaRound, 15, zero));
            if (lumaBottom)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(lumaBottom + x), Values16(bottom + x * 4, luma, lumaRound, 15, zero));
            const __m128i* t = reinterpret_cast<const __m128i*>(top + x * 4);
            const __m128i* b = reinterpret_cast<const __m128i*>(bottom + x * 4);
            const __m128i b01 = BlockSums2(_mm_loadu_si128(t + 0), _mm_loadu_si128(b + 0), zero);
            const __m128i b23 = BlockSums2(_mm_loadu_si128(t + 1), _mm_loadu_si128(b + 1), zero);
            const __m128i b45 = BlockSums2(_mm_loadu_si128(t + 2), _mm_loadu_si128(b + 2), zero);
            const __m128i b67 = BlockSums2(_mm_loadu_si128(t + 3), _mm_loadu_si128(b + 3), zero);
            const __m128i us = _mm_packs_epi32(BlockColour4(b01, b23, cu, colourRound), BlockColour4(b45, b67, cu, colourRound));
            const __m128i vs = _mm_packs_epi32(BlockColour4(b01, b23, cv, colourRound), BlockColour4(b45, b67, cv, colourRound));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), _mm_packus_epi16(us, us));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_packus_epi16(vs, vs));
        }
#endif
        for (int i = x; i < width; ++i) {
            lumaTop[i] = Luma(top + i * 4);
            if (lumaBottom) lumaBottom[i] = Luma(bottom + i * 4);
        }
        for (; x < width; x += 2) {
            // An odd last column is its own pair.
            const int next = x + 1 < width ? x + 1 : x;
            const std::uint8_t* p[4] = {top + x * 4, top + next * 4, bottom + x * 4, bottom + next * 4};
            int r = 0, g = 0, b = 0;
            for (const std::uint8_t* q : p) {
                r += q[0];
                g += q[1];
                b += q[2];
            }
            u[x / 2] = ColourOf4(r, g, b, UR, UG, UB);
            v[x / 2] = ColourOf4(r, g, b, VR, VG, VB);
        }
    }
}

void YuvConversion::RgbaToY444(const std::uint8_t* rgba, int width, int height, const YuvPlanes& out) {
    if (width <= 0 || height <= 0) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgba + row * static_cast<std::size_t>(y);
        std::uint8_t* luma = out.Y + static_cast<std::size_t>(out.StrideY) * y;
        std::uint8_t* u = out.U + static_cast<std::size_t>(out.StrideU) * y;
        std::uint8_t* v = out.V + static_cast<std::size_t>(out.StrideV) * y;
        int x = 0;
#if STEPBACK_YUV_SSE2
        const __m128i zero = _mm_setzero_si128();
        const __m128i cy = Coefficients(YR, YG, YB);
        const __m128i cu = Coefficients(UR, UG, UB);
        const __m128i cv = Coefficients(VR, VG, VB);
        const __m128i lumaRound = _mm_set1_epi32(16384);
        const __m128i colourRound = _mm_set1_epi32((128 << 15) + (1 << 14));
        for (; x + 16 <= width; x += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + x), Values16(in + x * 4, cy, lumaRound, 15, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x), Values16(in + x * 4, cu, colourRound, 15, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x), Values16(in + x * 4, cv, colourRound, 15, zero));
        }
#endif
        for (; x < width; ++x) {
            luma[x] = Luma(in + x * 4);
            u[x] = ColourOf1(in + x * 4, UR, UG, UB);
            v[x] = ColourOf1(in + x * 4, VR, VG, VB);
        }
    }
}

void YuvConversion::I420ToRgba(const ConstYuvPlanes& in, int width, int height, std::uint8_t* rgba) {
    if (width <= 0 || height <= 0) return;
    const int half = (width + 1) / 2;
    const int halfHeight = (height + 1) / 2;
    // Blends with one sample of padding on each side, and the full-width rows, with room for the
    // last sixteen-pixel step.
    std::vector<std::int16_t> blendU(static_cast<std::size_t>(half) + 2), blendV(blendU.size());
    std::vector<std::int16_t> fullU(static_cast<std::size_t>(width) + 16), fullV(fullU.size());
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        // Row y lies a quarter of a sample from its own colour row and three quarters from the
        // one above (even rows) or below (odd rows).
        const int nearRow = y / 2;
        const int farRow = (y & 1) ? std::min(nearRow + 1, halfHeight - 1) : std::max(nearRow - 1, 0);
        BlendRows(in.U + static_cast<std::size_t>(in.StrideU) * nearRow, in.U + static_cast<std::size_t>(in.StrideU) * farRow, half,
                  blendU.data() + 1);
        BlendRows(in.V + static_cast<std::size_t>(in.StrideV) * nearRow, in.V + static_cast<std::size_t>(in.StrideV) * farRow, half,
                  blendV.data() + 1);
        UpsampleRow(blendU.data() + 1, width, fullU.data());
        UpsampleRow(blendV.data() + 1, width, fullV.data());
        const std::uint8_t* luma = in.Y + static_cast<std::size_t>(in.StrideY) * y;
        std::uint8_t* out = rgba + row * static_cast<std::size_t>(y);
        int x = 0;
#if STEPBACK_YUV_SSE2
        for (; x + 16 <= width; x += 16) {
            const __m128i u[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(fullU.data() + x)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(fullU.data() + x + 8))};
            const __m128i v[2] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(fullV.data() + x)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(fullV.data() + x + 8))};
            Store16(out + x * 4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x)), u, v);
        }
#endif
        for (; x < width; ++x) PixelToRgba(luma[x], fullU[x], fullV[x], out + x * 4);
    }
}

void YuvConversion::Y444ToRgba(const ConstYuvPlanes& in, int width, int height, std::uint8_t* rgba) {
    if (width <= 0 || height <= 0) return;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* luma = in.Y + static_cast<std::size_t>(in.StrideY) * y;
        const std::uint8_t* u = in.U + static_cast<std::size_t>(in.StrideU) * y;
        const std::uint8_t* v = in.V + static_cast<std::size_t>(in.StrideV) * y;
        std::uint8_t* out = rgba + row * static_cast<std::size_t>(y);
        int x = 0;
#if STEPBACK_YUV_SSE2
        const __m128i zero = _mm_setzero_si128();
        for (; x + 16 <= width; x += 16) {
            const __m128i ub = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
            const __m128i u16[2] = {_mm_slli_epi16(_mm_unpacklo_epi8(ub, zero), 4), _mm_slli_epi16(_mm_unpackhi_epi8(ub, zero), 4)};
            const __m128i v16[2] = {_mm_slli_epi16(_mm_unpacklo_epi8(vb, zero), 4), _mm_slli_epi16(_mm_unpackhi_epi8(vb, zero), 4)};
            Store16(out + x * 4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + x)), u16, v16);
        }
#endif
        for (; x < width; ++x) PixelToRgba(luma[x], u[x] * 16, v[x] * 16, out + x * 4);
    }
}

}  // namespace platform
